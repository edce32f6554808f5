/*
 * Splits one raw client frame into the ClientFrame fields its type uses. parseClientFrame reads
 * the uint16 type at offset 4 and hands the frame to the parser for that layout; each parser sets
 * wellFormed only when the total size matches the layout exactly. A frame shorter than 6 bytes
 * keeps type -1. A parser that finds the frame too short for its length fields returns without
 * setting wellFormed, so it stays false.
 */
#include "clientframe.h"

#include "byteorder.h"
#include "msgtype.h"

namespace {

const unsigned char* bytesOf(const QByteArray& frame)
{
    return reinterpret_cast<const unsigned char*>(frame.constData());
}

void parseLogin(ClientFrame& f)
{
    // A login is exactly 35 bytes with the identifier field at offsets 7..30. An identifier that
    // fills all 24 bytes has no NUL and is kept whole.
    f.wellFormed = f.bytes.size() == 35;
    if (!f.wellFormed)
        return;
    const QByteArray field = f.bytes.mid(7, 24);
    const int nul = field.indexOf('\0');
    f.iden = nul < 0 ? field : field.left(nul);
}

void parseArea(ClientFrame& f, int extra)
{
    const int size = f.bytes.size();
    if (size < 8)
        return;
    const int n = readInt16(bytesOf(f.bytes), 6);
    // The layout is a 2-byte length n at offset 6, then n id bytes, then two 8-byte doubles, then
    // `extra` bytes. For n = 9 and extra = 0 the frame must be 8 + 9 + 16 = 33 bytes.
    f.wellFormed = size == n + 24 + extra;
    if (!f.wellFormed)
        return;
    f.areaId = f.bytes.mid(8, n);
    f.lat = readDouble(bytesOf(f.bytes), 8 + n);
    f.lng = readDouble(bytesOf(f.bytes), 16 + n);
    if (extra == 2) {
        f.currSK = readInt8(bytesOf(f.bytes), 24 + n);
        f.debugSK = readInt8(bytesOf(f.bytes), 25 + n);
    }
}

void parseSubscribeEmergency(ClientFrame& f)
{
    const qint64 size = f.bytes.size();
    if (size < 14)
        return;
    const qint64 na = readInt32(bytesOf(f.bytes), 6);
    // The first length is checked against the size before the second length is read at 10 + na, so
    // that read stays inside the frame. Using qint64 keeps 14 + na from overflowing.
    if (na < 0 || 14 + na > size)
        return;
    const qint64 ne = readInt32(bytesOf(f.bytes), 10 + int(na));
    // The 14 is the 6-byte prefix plus two 4-byte lengths. For na = 3 and ne = 5 the frame must be
    // 22 bytes.
    f.wellFormed = ne >= 0 && size == na + ne + 14;
    if (!f.wellFormed)
        return;
    f.areaArray = f.bytes.mid(10, int(na));
    f.emergencyArray = f.bytes.mid(14 + int(na), int(ne));
}

void parseGeneric(ClientFrame& f)
{
    const int size = f.bytes.size();
    if (size < 11)
        return;
    f.status = qint8(readInt8(bytesOf(f.bytes), 6));
    f.dataLength = readInt32(bytesOf(f.bytes), 7);
    // data is taken even when the size disagrees with the layout. mid clips it to the bytes
    // present, and a negative length takes no bytes.
    f.wellFormed = f.dataLength >= 0 && qint64(size) == qint64(f.dataLength) + 11;
    f.data = f.bytes.mid(11, qMax(0, f.dataLength));
}

} // namespace

ClientFrame parseClientFrame(const QByteArray& frame)
{
    ClientFrame f;
    f.bytes = frame;
    if (frame.size() < 6)
        return f;
    f.type = readInt16(bytesOf(frame), 4);
    switch (f.type) {
    case wsdk::MSG_LOGIN:
        parseLogin(f);
        break;
    case wsdk::MSG_WEATHER:
    case wsdk::MSG_SUBSCRIBE:
    case wsdk::MSG_DESUBSCRIBE:
        parseArea(f, 0);
        break;
    case wsdk::MSG_WEATHER_DEBUG:
        parseArea(f, 2);
        break;
    case wsdk::MSG_SUBSCRIBE_EMERGENCY:
        parseSubscribeEmergency(f);
        break;
    default:
        parseGeneric(f);
        break;
    }
    return f;
}
