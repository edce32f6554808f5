#include "byteorder.h"
#include "msgtype.h"
#include "protocol.h"
#include "result.h"

#include <QtTest>

#include <cstdint>
#include <cstring>

namespace {

QByteArray bytes(const std::vector<char>& frame)
{
    return QByteArray(frame.data(), int(frame.size()));
}

// Spaces and line breaks in the hex text are skipped.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

std::string utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

double doubleFromBits(std::uint64_t bits)
{
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

wsdk::result makeResult(int type, int status, int length, const std::string& data)
{
    wsdk::result r;
    r.type = type;
    r.status = status;
    r.length = length;
    r.data = data;
    return r;
}

} // namespace

class TestProtocol : public QObject
{
    Q_OBJECT

private slots:
    void byteOrderConversions();
    void readers_data();
    void readers();
    void writers();
    void goldenFrames_data();
    void goldenFrames();
    void resultFromBody_data();
    void resultFromBody();
};

void TestProtocol::byteOrderConversions()
{
    QCOMPARE(bigEndian32(0x01020304), 0x04030201);
    QCOMPARE(bigEndian32(bigEndian32(-2)), -2);
    QCOMPARE(bigEndian16(0x0102), (unsigned short)0x0201);
    QCOMPARE(bigEndian16(0xFF00), (unsigned short)0x00FF);
    QCOMPARE(bigEndianDouble(0x0102030405060708ull), 0x0807060504030201ull);
    QCOMPARE(bigEndianDouble(bigEndianDouble(0x7FF0000000000001ull)), 0x7FF0000000000001ull);
}

void TestProtocol::readers_data()
{
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<int>("pos");
    QTest::addColumn<int>("int8");
    QTest::addColumn<int>("int16");
    QTest::addColumn<int>("int32");

    QTest::newRow("ascending") << hex("00 01 02 03 04") << 1 << 0x01 << 0x0102 << 0x01020304;
    QTest::newRow("high bits are unsigned in 8 and 16, negative in 32")
        << hex("FF FF FF FF") << 0 << 255 << 65535 << -1;
    QTest::newRow("frame length 31") << hex("00 00 00 1F") << 0 << 0 << 0 << 31;
    QTest::newRow("most negative") << hex("80 00 00 00") << 0 << 128 << 32768 << int(0x80000000u);
}

void TestProtocol::readers()
{
    QFETCH(QByteArray, buffer);
    QFETCH(int, pos);
    const auto* buf = reinterpret_cast<const unsigned char*>(buffer.constData());
    QTEST(readInt8(buf, pos), "int8");
    QTEST(readInt16(buf, pos), "int16");
    QTEST(readInt32(buf, pos), "int32");
}

void TestProtocol::writers()
{
    char buf[16] = {};
    writeInt8(buf, 0, 0x1FF);
    writeInt16(buf, 1, short(-2));
    writeInt32(buf, 3, 0x0A0B0C0D);
    QCOMPARE(QByteArray(buf, 7), hex("FF FF FE 0A 0B 0C 0D"));

    writeDouble(buf, 0, -2.5);
    QCOMPARE(QByteArray(buf, 8), hex("C0 04 00 00 00 00 00 00"));
    QCOMPARE(readDouble(reinterpret_cast<const unsigned char*>(buf), 0), -2.5);

    char out[4] = {'x', 'x', 'x', 'x'};
    QCOMPARE(writeBytes(out, 1, "ab", 2), 2);
    QCOMPARE(QByteArray(out, 4), QByteArray("xabx"));
    QCOMPARE(writeBytes(out, 0, "zz", 0), 0);
    QCOMPARE(writeBytes(out, 0, "zz", -5), 0);
    QCOMPARE(QByteArray(out, 4), QByteArray("xabx"));

    char word[] = "abcde";
    reverseBytes(word, 4);
    QCOMPARE(QByteArray(word), QByteArray("dcbae"));
}

void TestProtocol::goldenFrames_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("expected");

    wsdk::protocol p;

    QTest::newRow("INITCLIENT") << bytes(p.packResult(makeResult(wsdk::MSG_INITCLIENT, 0, 0, "")))
                                << hex("00 00 00 07 00 05 00 00 00 00 00");

    QTest::newRow("LOGIN, empty identifier")
        << bytes(p.packLogin("")) << hex("00 00 00 1F 00 FF") + QByteArray(29, '\0');
    QTest::newRow("LOGIN, short identifier")
        << bytes(p.packLogin("id1")) << hex("00 00 00 1F 00 FF 00 69 64 31") + QByteArray(25, '\0');
    QTest::newRow("LOGIN, 24-byte identifier fills the field")
        << bytes(p.packLogin("abcdefghijklmnopqrstuvwx"))
        << hex("00 00 00 1F 00 FF 00") + QByteArray("abcdefghijklmnopqrstuvwx") + hex("00 00 00 00");
    QTest::newRow("LOGIN, 30-byte identifier is cut to 24")
        << bytes(p.packLogin("abcdefghijklmnopqrstuvwxyz0123"))
        << hex("00 00 00 1F 00 FF 00") + QByteArray("abcdefghijklmnopqrstuvwx") + hex("00 00 00 00");

    QTest::newRow("SUBSCRIBE abc") << bytes(p.packSubscribe("abc", 1.0, -2.5))
                                   << hex("00 00 00 17 00 02 00 03 61 62 63 3F F0 00 00 00 00 00 00"
                                          "C0 04 00 00 00 00 00 00");
    QTest::newRow("WEATHER abc") << bytes(p.packWeather("abc", 1.0, -2.5))
                                 << hex("00 00 00 17 00 01 00 03 61 62 63 3F F0 00 00 00 00 00 00"
                                        "C0 04 00 00 00 00 00 00");
    QTest::newRow("DESUBSCRIBE abc") << bytes(p.packDesubscribe("abc", 1.0, -2.5))
                                     << hex("00 00 00 17 00 03 00 03 61 62 63 3F F0 00 00 00 00 00 00"
                                            "C0 04 00 00 00 00 00 00");
    QTest::newRow("SUBSCRIBE, empty area id")
        << bytes(p.packSubscribe("", 0.0, 0.0)) << hex("00 00 00 14 00 02 00 00") + QByteArray(16, '\0');
    QTest::newRow("WEATHER, non-ASCII area id counts UTF-8 bytes")
        << bytes(p.packWeather(utf8(QStringLiteral("北京")), 0.0, 0.0))
        << hex("00 00 00 1A 00 01 00 06 E5 8C 97 E4 BA AC") + QByteArray(16, '\0');
    QTest::newRow("WEATHER_DEBUG, 300 and -1 go out as 44 and 255")
        << bytes(p.packWeatherDebug("abc", 1.0, -2.5, 300, -1))
        << hex("00 00 00 19 00 07 00 03 61 62 63 3F F0 00 00 00 00 00 00"
               "C0 04 00 00 00 00 00 00 2C FF");
    // The latitude's bytes, reversed, are a signalling NaN; the longitude is one itself. Neither
    // may be changed on its way to the wire.
    QTest::newRow("doubles keep every bit pattern")
        << bytes(p.packWeather("", doubleFromBits(0x010000000000F07Full), doubleFromBits(0x7FF4000000000001ull)))
        << hex("00 00 00 14 00 01 00 00 01 00 00 00 00 00 F0 7F 7F F4 00 00 00 00 00 01");

    QTest::newRow("SUBSCRIBE_EMERGENCY") << bytes(p.packSubscribeEmergency("a,b", "x1"))
                                         << hex("00 00 00 0F 00 09 00 00 00 03 61 2C 62 00 00 00 02 78 31");
    QTest::newRow("SUBSCRIBE_EMERGENCY, empty texts")
        << bytes(p.packSubscribeEmergency("", "")) << hex("00 00 00 0A 00 09 00 00 00 00 00 00 00 00");
    QTest::newRow("SUBSCRIBE_EMERGENCY, non-ASCII texts")
        << bytes(p.packSubscribeEmergency(utf8(QStringLiteral("é")), utf8(QStringLiteral("雨"))))
        << hex("00 00 00 0F 00 09 00 00 00 02 C3 A9 00 00 00 03 E9 9B A8");

    QTest::newRow("generic, data shorter than its length is zero-filled")
        << bytes(p.packResult(makeResult(7, -1, 4, "ab"))) << hex("00 00 00 0B 00 07 FF 00 00 00 04 61 62 00 00");
    QTest::newRow("generic, data longer than its length is cut")
        << bytes(p.packResult(makeResult(300, 1, 2, "abcd"))) << hex("00 00 00 09 01 2C 01 00 00 00 02 61 62");
    QTest::newRow("generic, low 16 bits of the type and low 8 of the status")
        << bytes(p.packResult(makeResult(0x12345, 0x1FE, 0, ""))) << hex("00 00 00 07 23 45 FE 00 00 00 00");
    QTest::newRow("generic, a negative length carries no data")
        << bytes(p.packResult(makeResult(5, 0, -3, "abc"))) << hex("00 00 00 07 00 05 00 00 00 00 00");
}

void TestProtocol::goldenFrames()
{
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, expected);
    QCOMPARE(frame.toHex(' '), expected.toHex(' '));
}

void TestProtocol::resultFromBody_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("data");

    QTest::newRow("type 2, abc") << hex("00 02 00 00 00 00 03 61 62 63") << 2 << 0 << 3 << QByteArray("abc");
    QTest::newRow("7-byte body, data length 0") << hex("00 04 00 00 00 00 00") << 4 << 0 << 0 << QByteArray();
    QTest::newRow("data length larger than the body")
        << hex("00 01 00 00 00 00 0A 61 62") << 1 << 0 << 10 << QByteArray("ab");
    QTest::newRow("status FF is -1") << hex("00 F0 FF 00 00 00 01 39") << 240 << -1 << 1 << QByteArray("9");
    QTest::newRow("negative data length gives no data")
        << hex("00 01 00 FF FF FF FF 61 62") << 1 << 0 << -1 << QByteArray();
    QTest::newRow("type is signed") << hex("FF FF 00 00 00 00 00") << -1 << 0 << 0 << QByteArray();
    QTest::newRow("bytes after the data are not part of it")
        << hex("00 01 00 00 00 00 01 61 62 63") << 1 << 0 << 1 << QByteArray("a");
    QTest::newRow("data may hold NUL bytes")
        << hex("00 FF 00 00 00 00 03 61 00 62") << 255 << 0 << 3 << hex("61 00 62");
}

void TestProtocol::resultFromBody()
{
    QFETCH(QByteArray, body);
    const wsdk::result r(reinterpret_cast<const unsigned char*>(body.constData()), body.size());
    QTEST(r.type, "type");
    QTEST(r.status, "status");
    QTEST(r.length, "length");
    QTEST(QByteArray(r.data.data(), int(r.data.size())), "data");
}

QTEST_GUILESS_MAIN(TestProtocol)
#include "tst_protocol.moc"
