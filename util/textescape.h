#pragma once

#include <QString>

namespace util {

// The body of a single-quoted JavaScript string literal that evaluates to exactly `text`:
// backslash, both quotes, line feed, carriage return, U+2028 and U+2029 are escaped.
// Every text pasted into a script goes through this function.
QString jsStringBody(const QString& text);

// `text` percent-encoded as a URL query value: its UTF-8 bytes, with only A-Z, a-z, 0-9,
// "-", ".", "_" and "~" left as they are and every other byte written as "%" and two
// upper-case hex digits. Every text put into a URL query goes through this function.
QString percentEncodeQueryValue(const QString& text);

} // namespace util
