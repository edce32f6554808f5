/*
 * Decodes the header and data of a received message body and reads its data as text.
 */
#include "result.h"

#include "byteorder.h"

#include <algorithm>
#include <cstdint>

namespace wsdk {

result::result(const unsigned char* body, int size)
    : type(std::int16_t(readInt16(body, 0)))
    , status(std::int8_t(readInt8(body, 2)))
    , length(readInt32(body, 3))
{
    // A length of 100 in a 50-byte body gives 43 bytes of data; a negative length gives none.
    const int present = std::min(length, size - resultHeaderSize);
    if (present > 0)
        data.assign(reinterpret_cast<const char*>(body) + resultHeaderSize, std::size_t(present));
}

QString resultText(const result& r)
{
    const std::size_t nul = r.data.find('\0');
    const std::size_t size = nul == std::string::npos ? r.data.size() : nul;
    return QString::fromUtf8(r.data.data(), int(size));
}

} // namespace wsdk
