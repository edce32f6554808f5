#pragma once

#include <QString>

#include <string>

namespace wsdk {

// One message received from the push server. A plain value, copied freely and passed by value
// through handlers and (direct) signal connections; it is deliberately not a Qt meta type.
struct result
{
    // Empty data; whoever builds a result this way sets the three integers before use.
    result() = default;

    // Reads one complete message body of `size` bytes (at least the 7-byte header): the signed
    // type at 0, the signed status at 2, the data length at 3 and as much data from 7 on as the
    // length says and the body holds (none when the length is negative).
    result(const unsigned char* body, int size);

    int type = 0;
    int status = 0;
    int length = 0;
    std::string data;
};

// The text of a message: its data up to the first zero byte (all of it when there is none),
// read as UTF-8.
QString resultText(const result& r);

// The smallest body that carries a message: type, status and data length.
constexpr int resultHeaderSize = 7;

} // namespace wsdk
