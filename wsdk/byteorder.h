#pragma once

#include <cstdint>

// Big-endian byte order of the push protocol. Each conversion works in both directions: applying
// it twice gives the argument back. On a big-endian host they change nothing.

int bigEndian32(int v);
unsigned short bigEndian16(unsigned short v);

// Takes the eight bytes of a double as one 64-bit pattern, so that the reordered bytes are never
// handled as a floating-point value (every bit pattern, signalling NaNs included, survives).
std::uint64_t bigEndianDouble(std::uint64_t bytesOfDouble);

// Readers: the caller guarantees that pos .. pos + width - 1 lies inside buf.
int readInt8(const unsigned char* buf, int pos);
int readInt16(const unsigned char* buf, int pos);
int readInt32(const unsigned char* buf, int pos);
double readDouble(const unsigned char* buf, int pos);

// Writers: the caller has sized buf.
void writeInt8(char* buf, int pos, int v);
void writeInt16(char* buf, int pos, short v);
void writeInt32(char* buf, int pos, int v);
void writeDouble(char* buf, int pos, double v);
// Copies n bytes of src to buf + pos; returns n, or 0 when n <= 0.
int writeBytes(char* buf, int pos, const char* src, int n);
// Reverses the first len bytes of buf in place.
void reverseBytes(char* buf, int len);
