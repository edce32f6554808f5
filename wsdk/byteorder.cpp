/*
 * Converts values between host order and big-endian order, and reads and writes bytes, 16- and
 * 32-bit integers and doubles at byte offsets in a buffer. A swap is its own inverse, so one
 * function per width serves both directions; it swaps only when the host is not reported
 * big-endian.
 */
#include "byteorder.h"

#include <algorithm>
#include <cstring>

namespace {

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
// Without __BYTE_ORDER__ the #else takes the host as little-endian.
constexpr bool hostIsBigEndian = true;
#else
constexpr bool hostIsBigEndian = false;
#endif

std::uint16_t swap16(std::uint16_t v)
{
    return std::uint16_t((v >> 8) | (v << 8));
}

std::uint32_t swap32(std::uint32_t v)
{
    // 0x11223344 becomes 0x44332211; the masks keep each middle byte from carrying its neighbours
    // along.
    return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}

std::uint64_t swap64(std::uint64_t v)
{
    // Swaps each 32-bit half and exchanges the halves.
    return (std::uint64_t(swap32(std::uint32_t(v))) << 32) | swap32(std::uint32_t(v >> 32));
}

} // namespace

int bigEndian32(int v)
{
    if (hostIsBigEndian)
        return v;
    return std::int32_t(swap32(std::uint32_t(v)));
}

unsigned short bigEndian16(unsigned short v)
{
    if (hostIsBigEndian)
        return v;
    return swap16(v);
}

std::uint64_t bigEndianDouble(std::uint64_t bytesOfDouble)
{
    if (hostIsBigEndian)
        return bytesOfDouble;
    return swap64(bytesOfDouble);
}

int readInt8(const unsigned char* buf, int pos)
{
    // Bytes read unsigned, so 0xFF gives 255, not -1.
    return buf[pos];
}

int readInt16(const unsigned char* buf, int pos)
{
    std::uint16_t raw;
    // memcpy loads from any pos without alignment; pos through pos + 1 must lie inside buf.
    std::memcpy(&raw, buf + pos, sizeof raw);
    return bigEndian16(raw);
}

int readInt32(const unsigned char* buf, int pos)
{
    std::int32_t raw;
    std::memcpy(&raw, buf + pos, sizeof raw);
    // The result is signed: bytes FF FF FF FF read as -1.
    return bigEndian32(raw);
}

double readDouble(const unsigned char* buf, int pos)
{
    std::uint64_t raw;
    std::memcpy(&raw, buf + pos, sizeof raw);
    const std::uint64_t bits = bigEndianDouble(raw);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void writeInt8(char* buf, int pos, int v)
{
    // Only the low 8 bits are written, so 256 writes 0 and -1 writes 0xFF.
    buf[pos] = char(v & 0xFF);
}

void writeInt16(char* buf, int pos, short v)
{
    const std::uint16_t raw = bigEndian16(std::uint16_t(v));
    std::memcpy(buf + pos, &raw, sizeof raw);
}

void writeInt32(char* buf, int pos, int v)
{
    const std::int32_t raw = bigEndian32(v);
    std::memcpy(buf + pos, &raw, sizeof raw);
}

void writeDouble(char* buf, int pos, double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const std::uint64_t raw = bigEndianDouble(bits);
    std::memcpy(buf + pos, &raw, sizeof raw);
}

int writeBytes(char* buf, int pos, const char* src, int n)
{
    // A zero or negative count writes nothing; the return is the number of bytes written.
    if (n <= 0)
        return 0;
    std::memcpy(buf + pos, src, std::size_t(n));
    return n;
}

void reverseBytes(char* buf, int len)
{
    if (len > 1)
        std::reverse(buf, buf + len);
}
