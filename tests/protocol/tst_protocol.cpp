/*
 * Tests the binary protocol: the big-endian byte helpers, the bytes each pack call puts on the
 * wire, the parsing of one message body, and the incremental reader that splits a byte stream into
 * frames. A frame is a 4-byte big-endian body length followed by the body; a message body holds a
 * 2-byte type, a 1-byte status, a 4-byte data length and the data. FeedFixture registers
 * RecordingHandler objects that log dispatched messages into one list, while feed returns
 * unhandled ones into another, so a test compares both lists with what MixedStream says the bytes
 * must give. The stream tests cut the same bytes in many ways and expect the same two lists each
 * time.
 */
#include "byteorder.h"
#include "handler.h"
#include "msgtype.h"
#include "protocol.h"
#include "result.h"
#include "resultdescription.h"

#include <QtTest>

#include <algorithm>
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
    // memcpy carries the bits over unchanged, so a NaN pattern with a payload reaches the pack
    // call exactly as written.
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

// A handler that writes each message it gets into a shared log, and can run an action on it.
class RecordingHandler : public wsdk::handler
{
public:
    RecordingHandler(QStringList& log, QString name)
        : log(log)
        , name(std::move(name))
    { }

    // The line is the handler's name, a space and describeResult's type/status/length/hex-data
    // text, such as weather 1/0/5/73756e6e79; the action runs after logging, so a reset inside it
    // still leaves this message recorded.
    void handle(wsdk::result r) override
    {
        log << name + QLatin1Char(' ') + describeResult(r);
        if (action)
            action();
    }

    // Empty unless a test sets it to act from inside dispatch, such as resetting the protocol.
    std::function<void()> action;

private:
    // Refers to a list owned elsewhere, which must outlive the handler; several handlers may share
    // it, so the log keeps their order across types.
    QStringList& log;
    QString name;
};

// A server frame around a body given in hex.
QByteArray frameAround(const QByteArray& body)
{
    char length[4];
    // The length field counts only the body, not its own four bytes.
    writeInt32(length, 0, body.size());
    return QByteArray(length, 4) + body;
}

QByteArray serverFrame(int type, int status, const QByteArray& data)
{
    // The announced length equals the data size, so the body is 7 + size bytes: "sunny" gives a
    // 12-byte body and a 16-byte frame.
    wsdk::result r = makeResult(type, status, data.size(), data.toStdString());
    return bytes(wsdk::protocol().packResult(r));
}

// A protocol with recording handlers for the types 1, 2, 4 and 240, fed chunk by chunk.
struct FeedFixture
{
    FeedFixture()
        : weather(dispatched, QStringLiteral("weather"))
        , subscribe(dispatched, QStringLiteral("subscribe"))
        , emergency(dispatched, QStringLiteral("emergency"))
    {
        p.registerHandler(wsdk::MSG_WEATHER, &weather);
        p.registerHandler(wsdk::MSG_SUBSCRIBE, &subscribe);
        // Both emergency types go to one handler, so type 4 and type 240 both log as emergency.
        p.registerHandler(wsdk::MSG_EMERGENCY, &emergency);
        p.registerHandler(wsdk::MSG_EMERGENCY_CANCEL, &emergency);
    }

    // Feeds one chunk; returns whether the stream broke.
    bool feed(const QByteArray& chunk)
    {
        // Starts true so the test notices if feed returns without writing false for a healthy
        // stream.
        bool broken = true;
        // The results feed returns are the ones no registered handler took; they go into returned,
        // not dispatched.
        const auto list = p.feed(reinterpret_cast<const unsigned char*>(chunk.constData()), chunk.size(), &broken);
        for (const wsdk::result& r : list)
            returned << describeResult(r);
        return broken;
    }

    // A message is either logged by a handler or returned, so the sum counts the messages produced
    // so far.
    int messages() const { return dispatched.size() + returned.size(); }

    wsdk::protocol p;
    // Declared before the handlers, so it is constructed before they bind their reference to it.
    QStringList dispatched;
    QStringList returned;
    RecordingHandler weather;
    RecordingHandler subscribe;
    RecordingHandler emergency;
};

// A stream holding every kind of frame, with what it must give and where each message ends.
struct MixedStream
{
    QByteArray bytes;
    QStringList dispatched;
    QStringList returned;
    QVector<int> messageEnds; // offset just past the last byte of each message, in order
    QVector<int> frameEnds; // the same for every frame, empty and too short ones included

    // An empty text means the frame gives no message of that kind; a frame that gives neither adds
    // a frame end but no message end.
    void add(const QByteArray& frame, const QString& handledAs, const QString& returnedAs)
    {
        bytes += frame;
        frameEnds << bytes.size();
        if (!handledAs.isEmpty())
            dispatched << handledAs;
        if (!returnedAs.isEmpty())
            returned << returnedAs;
        if (!handledAs.isEmpty() || !returnedAs.isEmpty())
            messageEnds << bytes.size();
    }
};

MixedStream mixedStream()
{
    MixedStream s;
    s.add(serverFrame(1, 0, "sunny"), "weather 1/0/5/73756e6e79", "");
    s.add(hex("00 00 00 00"), "", ""); // empty frame
    s.add(serverFrame(2, 0, "abc"), "subscribe 2/0/3/616263", "");
    s.add(frameAround(hex("00 01 00 00 00")), "", ""); // 5-byte body: too short for a message
    s.add(serverFrame(4, -1, "x"), "emergency 4/-1/1/78", "");
    // Type 8 has no handler, so its message comes back from feed instead of being dispatched.
    s.add(serverFrame(8, 0, "no handler"), "", "8/0/10/6e6f2068616e646c6572");
    s.add(serverFrame(240, 0, "id7"), "emergency 240/0/3/696437", "");
    s.add(frameAround(hex("00 01 00 00 00 00 0A 61 62")), "weather 1/0/10/6162", ""); // data shorter than said
    // The data length reads as -1: the message is dispatched with that length and no data, and the
    // trailing 61 byte is ignored.
    s.add(frameAround(hex("00 02 00 FF FF FF FF 61")), "subscribe 2/0/-1/", ""); // negative data length
    s.add(frameAround(hex("00 04 00 00 00 00 00")), "emergency 4/0/0/", ""); // 7-byte body
    // Type 0 has no handler either; its bare 7-byte body is returned with length 0.
    s.add(serverFrame(0, 0, ""), "", "0/0/0/");
    // 300 bytes of 'w' (hex 77) give 600 characters of 7 in the hex text; this is by far the
    // longest frame, so many cut positions fall inside it.
    s.add(serverFrame(1, 0, QByteArray(300, 'w')), "weather 1/0/300/" + QString(600, QLatin1Char('7')), "");
    s.add(hex("00 00 00 00"), "", ""); // empty frame at the very end
    return s;
}

// The 5-byte length field pattern of a frame whose body is `size` bytes of a type-8 message.
QByteArray unhandledFrameOfBody(int size)
{
    // The data length written at offset 3 is size - 7, so with the 7-byte header the body is
    // exactly size bytes; size must be at least 7 for the writes to fit.
    QByteArray body(size, 'b');
    writeInt16(body.data(), 0, 8);
    writeInt8(body.data(), 2, 0);
    writeInt32(body.data(), 3, size - 7);
    return frameAround(body);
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

    void mixedStreamWhole();
    void mixedStreamSplitAtEveryPosition();
    void mixedStreamSplitTwice();
    void mixedStreamByteByByte();
    void frameOverThreeChunks();
    void heldLengthBytes();
    void bufferSize_data();
    void bufferSize();
    void brokenStream_data();
    void brokenStream();
    void largestAcceptedLength();
    void resetDropsPartialMessages();
    void resetByAHandlerDropsTheRestOfTheChunk();
    void secondRegistrationReplacesTheFirst();
    void manyTinyFramesInOneChunk();
    void feedUpToStopsAfterItsFrames_data();
    void feedUpToStopsAfterItsFrames();
    void feedUpToCountsOnlyCompletedFrames();
};

void TestProtocol::byteOrderConversions()
{
    // Each conversion reverses the byte order, and applying one twice must give its input back
    // unchanged.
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

    // Reading starts at pos 1, so the leading 00 is skipped: int8 is 01, int16 01 02 and int32 01
    // 02 03 04.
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
    // Only the low byte of 0x1FF is written, giving FF; -2 as 16 bits is FF FE, most significant
    // byte first.
    writeInt8(buf, 0, 0x1FF);
    writeInt16(buf, 1, short(-2));
    writeInt32(buf, 3, 0x0A0B0C0D);
    QCOMPARE(QByteArray(buf, 7), hex("FF FF FE 0A 0B 0C 0D"));

    // The big-endian IEEE 754 bits of -2.5, and reading them back must give the same value.
    writeDouble(buf, 0, -2.5);
    QCOMPARE(QByteArray(buf, 8), hex("C0 04 00 00 00 00 00 00"));
    QCOMPARE(readDouble(reinterpret_cast<const unsigned char*>(buf), 0), -2.5);

    char out[4] = {'x', 'x', 'x', 'x'};
    QCOMPARE(writeBytes(out, 1, "ab", 2), 2);
    QCOMPARE(QByteArray(out, 4), QByteArray("xabx"));
    // A zero or negative count writes nothing and returns 0, leaving out as it was.
    QCOMPARE(writeBytes(out, 0, "zz", 0), 0);
    QCOMPARE(writeBytes(out, 0, "zz", -5), 0);
    QCOMPARE(QByteArray(out, 4), QByteArray("xabx"));

    char word[] = "abcde";
    // Only the first four bytes are reversed; e and the terminating NUL stay put.
    reverseBytes(word, 4);
    QCOMPARE(QByteArray(word), QByteArray("dcbae"));
}

void TestProtocol::goldenFrames_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("expected");

    wsdk::protocol p;

    // A message with no data is a 7-byte body: type 00 05, status 00, data length 00 00 00 00.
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

    // 23 bytes of body: type 2, two bytes holding the area id's byte count 3, the id, then
    // latitude and longitude as big-endian doubles, 1.0 being 3F F0 ... and -2.5 being C0 04 ....
    QTest::newRow("SUBSCRIBE abc") << bytes(p.packSubscribe("abc", 1.0, -2.5))
                                   << hex("00 00 00 17 00 02 00 03 61 62 63 3F F0 00 00 00 00 00 00"
                                          "C0 04 00 00 00 00 00 00");
    // WEATHER and DESUBSCRIBE share this layout; only the type differs, 1 and 3.
    QTest::newRow("WEATHER abc") << bytes(p.packWeather("abc", 1.0, -2.5))
                                 << hex("00 00 00 17 00 01 00 03 61 62 63 3F F0 00 00 00 00 00 00"
                                        "C0 04 00 00 00 00 00 00");
    QTest::newRow("DESUBSCRIBE abc") << bytes(p.packDesubscribe("abc", 1.0, -2.5))
                                     << hex("00 00 00 17 00 03 00 03 61 62 63 3F F0 00 00 00 00 00 00"
                                            "C0 04 00 00 00 00 00 00");
    QTest::newRow("SUBSCRIBE, empty area id")
        << bytes(p.packSubscribe("", 0.0, 0.0)) << hex("00 00 00 14 00 02 00 00") + QByteArray(16, '\0');
    // 北京 is 6 UTF-8 bytes, so the count is 06 and the body 2 + 2 + 6 + 16 = 26 (0x1A) bytes.
    QTest::newRow("WEATHER, non-ASCII area id counts UTF-8 bytes")
        << bytes(p.packWeather(utf8(QStringLiteral("北京")), 0.0, 0.0))
        << hex("00 00 00 1A 00 01 00 06 E5 8C 97 E4 BA AC") + QByteArray(16, '\0');
    // Each extra value goes out as one byte, its low eight bits: 300 & 0xFF is 44 (0x2C) and -1 is
    // FF, making the body 25 bytes.
    QTest::newRow("WEATHER_DEBUG, 300 and -1 go out as 44 and 255")
        << bytes(p.packWeatherDebug("abc", 1.0, -2.5, 300, -1))
        << hex("00 00 00 19 00 07 00 03 61 62 63 3F F0 00 00 00 00 00 00"
               "C0 04 00 00 00 00 00 00 2C FF");
    // The latitude's bytes, reversed, are a signalling NaN; the longitude is one itself. Neither
    // may be changed on its way to the wire.
    QTest::newRow("doubles keep every bit pattern")
        << bytes(p.packWeather("", doubleFromBits(0x010000000000F07Full), doubleFromBits(0x7FF4000000000001ull)))
        << hex("00 00 00 14 00 01 00 00 01 00 00 00 00 00 F0 7F 7F F4 00 00 00 00 00 01");

    // Two texts, each after a 4-byte length, and no status byte: 2 + 4 + 3 + 4 + 2 = 15 bytes of
    // body.
    QTest::newRow("SUBSCRIBE_EMERGENCY") << bytes(p.packSubscribeEmergency("a,b", "x1"))
                                         << hex("00 00 00 0F 00 09 00 00 00 03 61 2C 62 00 00 00 02 78 31");
    QTest::newRow("SUBSCRIBE_EMERGENCY, empty texts")
        << bytes(p.packSubscribeEmergency("", "")) << hex("00 00 00 0A 00 09 00 00 00 00 00 00 00 00");
    QTest::newRow("SUBSCRIBE_EMERGENCY, non-ASCII texts")
        << bytes(p.packSubscribeEmergency(utf8(QStringLiteral("é")), utf8(QStringLiteral("雨"))))
        << hex("00 00 00 0F 00 09 00 00 00 02 C3 A9 00 00 00 03 E9 9B A8");

    // The frame length is 7 plus the declared data length, 11 here, and the two missing data bytes
    // become 00; status -1 goes out as FF.
    QTest::newRow("generic, data shorter than its length is zero-filled")
        << bytes(p.packResult(makeResult(7, -1, 4, "ab"))) << hex("00 00 00 0B 00 07 FF 00 00 00 04 61 62 00 00");
    // Type 300 is 01 2C; only the first two of the four data bytes are sent, so the body is 9
    // bytes.
    QTest::newRow("generic, data longer than its length is cut")
        << bytes(p.packResult(makeResult(300, 1, 2, "abcd"))) << hex("00 00 00 09 01 2C 01 00 00 00 02 61 62");
    QTest::newRow("generic, low 16 bits of the type and low 8 of the status")
        << bytes(p.packResult(makeResult(0x12345, 0x1FE, 0, ""))) << hex("00 00 00 07 23 45 FE 00 00 00 00");
    // The negative length goes out as 0, so the body is only the 7-byte header.
    QTest::newRow("generic, a negative length carries no data")
        << bytes(p.packResult(makeResult(5, 0, -3, "abc"))) << hex("00 00 00 07 00 05 00 00 00 00 00");
}

void TestProtocol::goldenFrames()
{
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, expected);
    // Comparing hex text with spaces makes a failure show which byte differs.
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
    // The length keeps the announced 10 although only ab follows; data holds just the bytes
    // present.
    QTest::newRow("data length larger than the body")
        << hex("00 01 00 00 00 00 0A 61 62") << 1 << 0 << 10 << QByteArray("ab");
    QTest::newRow("status FF is -1") << hex("00 F0 FF 00 00 00 01 39") << 240 << -1 << 1 << QByteArray("9");
    // FF FF FF FF reads as -1, and a negative length takes no data even though 61 62 follow.
    QTest::newRow("negative data length gives no data")
        << hex("00 01 00 FF FF FF FF 61 62") << 1 << 0 << -1 << QByteArray();
    // Unlike readInt16, the body's type is read as signed, so FF FF is -1.
    QTest::newRow("type is signed") << hex("FF FF 00 00 00 00 00") << -1 << 0 << 0 << QByteArray();
    QTest::newRow("bytes after the data are not part of it")
        << hex("00 01 00 00 00 00 01 61 62 63") << 1 << 0 << 1 << QByteArray("a");
    QTest::newRow("data may hold NUL bytes")
        << hex("00 FF 00 00 00 00 03 61 00 62") << 255 << 0 << 3 << hex("61 00 62");
}

void TestProtocol::resultFromBody()
{
    QFETCH(QByteArray, body);
    // Parses a bare body, without the 4-byte frame length in front.
    const wsdk::result r(reinterpret_cast<const unsigned char*>(body.constData()), body.size());
    QTEST(r.type, "type");
    QTEST(r.status, "status");
    QTEST(r.length, "length");
    // Building the array with an explicit size keeps embedded NUL bytes in the comparison.
    QTEST(QByteArray(r.data.data(), int(r.data.size())), "data");
}

void TestProtocol::mixedStreamWhole()
{
    const MixedStream s = mixedStream();
    FeedFixture f;
    QVERIFY(!f.feed(s.bytes));
    QCOMPARE(f.dispatched, s.dispatched);
    QCOMPARE(f.returned, s.returned);
}

void TestProtocol::mixedStreamSplitAtEveryPosition()
{
    const MixedStream s = mixedStream();
    // cut runs from 0 to the full size, so an empty first chunk and an empty last chunk are both
    // tried; neither may break the stream.
    for (int cut = 0; cut <= s.bytes.size(); ++cut) {
        FeedFixture f;
        QVERIFY(!f.feed(s.bytes.left(cut)));
        // A message is dispatched as soon as its last byte is fed, not before.
        const int complete
            = int(std::count_if(s.messageEnds.begin(), s.messageEnds.end(), [cut](int end) { return end <= cut; }));
        QCOMPARE(f.messages(), complete);
        QVERIFY(!f.feed(s.bytes.mid(cut)));
        QCOMPARE(f.dispatched, s.dispatched);
        QCOMPARE(f.returned, s.returned);
    }
}

void TestProtocol::mixedStreamSplitTwice()
{
    const MixedStream s = mixedStream();
    // Every pair first <= second up to 120 is tried, 121 * 122 / 2 = 7381 runs; the bytes from
    // second on always arrive as one chunk.
    const int head = 120; // the part with the small frames
    for (int first = 0; first <= head; ++first) {
        for (int second = first; second <= head; ++second) {
            FeedFixture f;
            QVERIFY(!f.feed(s.bytes.left(first)));
            QVERIFY(!f.feed(s.bytes.mid(first, second - first)));
            QVERIFY(!f.feed(s.bytes.mid(second)));
            QCOMPARE(f.dispatched, s.dispatched);
            QCOMPARE(f.returned, s.returned);
        }
    }
}

void TestProtocol::mixedStreamByteByByte()
{
    const MixedStream s = mixedStream();
    FeedFixture f;
    int nextEnd = 0;
    for (int i = 0; i < s.bytes.size(); ++i) {
        QVERIFY(!f.feed(s.bytes.mid(i, 1)));
        // Steps past every message whose last byte is at or before the byte just fed, so nextEnd
        // is the number of messages that must be out by now.
        while (nextEnd < s.messageEnds.size() && s.messageEnds[nextEnd] <= i + 1)
            ++nextEnd;
        QCOMPARE(f.messages(), nextEnd);
    }
    QCOMPARE(f.dispatched, s.dispatched);
    QCOMPARE(f.returned, s.returned);
}

void TestProtocol::frameOverThreeChunks()
{
    const QByteArray frame = serverFrame(2, 0, "abcdefgh"); // 4 + 15 bytes
    FeedFixture f;
    // Seven bytes: the length field and three body bytes; the next chunk, bytes 7 to 11, holds the
    // data length field and the first data byte.
    f.feed(frame.left(7));
    f.feed(frame.mid(7, 5));
    QCOMPARE(f.messages(), 0);
    f.feed(frame.mid(12));
    QCOMPARE(f.dispatched, QStringList{"subscribe 2/0/8/6162636465666768"});
}

void TestProtocol::heldLengthBytes()
{
    const QByteArray frame = serverFrame(1, 0, "x");
    FeedFixture f;
    f.feed(frame.left(2)); // half a length field
    f.feed(frame.mid(2, 2)); // the other half: the chunk ends right after it
    QCOMPARE(f.messages(), 0);
    f.feed(frame.mid(4)); // starts with the first body byte
    f.feed(frame); // a chunk holding exactly one frame
    // The second frame is read from a fresh length field, so the reader was back at a frame
    // boundary after the first.
    QCOMPARE(f.dispatched, QStringList({"weather 1/0/1/78", "weather 1/0/1/78"}));
}

void TestProtocol::bufferSize_data()
{
    QTest::addColumn<QVector<int>>("bodies"); // body sizes fed in order; -1 stands for reset()
    QTest::addColumn<QVector<int>>("sizes"); // the buffer size after each step

    // The buffer starts at 1024. The rows expect it to grow to a larger body's size and to shrink
    // to a smaller body's size only when the current size divided by the body size, in integers,
    // is at least 5: 1024 / 204 = 5 shrinks, 1024 / 205 = 4 keeps.
    QTest::newRow("starts at 1024") << QVector<int>{} << QVector<int>{};
    QTest::newRow("204 shrinks 1024 (quotient 5)") << QVector<int>{204} << QVector<int>{204};
    QTest::newRow("205 keeps 1024 (quotient 4)") << QVector<int>{205} << QVector<int>{1024};
    QTest::newRow("2000 grows it") << QVector<int>{2000} << QVector<int>{2000};
    QTest::newRow("1024 keeps it") << QVector<int>{1024} << QVector<int>{1024};
    // A 70000-byte body leaves the buffer at 65536; the next 7-byte body shrinks it, as 65536 / 7
    // >= 5, and 300 then grows it.
    QTest::newRow("a long body is not sized past 64 KiB on its length alone")
        << QVector<int>{70000, 7, 300} << QVector<int>{65536, 7, 300};
    QTest::newRow("64 KiB is sized at once") << QVector<int>{65536} << QVector<int>{65536};
    QTest::newRow("sizes that vary a little")
        << QVector<int>{500, 400, 300, 250, 210} << QVector<int>{1024, 1024, 1024, 1024, 1024};
    // 120 shrinks 1024; 120 / 99 = 1 keeps 120; 130 grows it; 130 / 26 = 5 shrinks it to 26.
    QTest::newRow("shrinks once, then holds") << QVector<int>{120, 99, 130, 26} << QVector<int>{120, 120, 130, 26};
    // reset leaves a buffer of size 0, and the next body then grows it to exactly its size.
    QTest::newRow("after reset the next message gets its exact size")
        << QVector<int>{-1, 300, -1, 8} << QVector<int>{0, 300, 0, 8};
}

void TestProtocol::bufferSize()
{
    QFETCH(QVector<int>, bodies);
    QFETCH(QVector<int>, sizes);
    FeedFixture f;
    QCOMPARE(f.p.bufferSize(), 1024);
    for (int i = 0; i < bodies.size(); ++i) {
        if (bodies[i] < 0)
            f.p.reset();
        else
            f.feed(unhandledFrameOfBody(bodies[i]));
        QCOMPARE(f.p.bufferSize(), sizes[i]);
    }
    // Every fed frame is type 8, which has no handler, so each step that is not a reset must
    // return one result.
    QCOMPARE(f.returned.size(), int(std::count_if(bodies.begin(), bodies.end(), [](int b) { return b >= 0; })));
}

void TestProtocol::brokenStream_data()
{
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<int>("brokenAt"); // index of the chunk that breaks the stream
    QTest::addColumn<QStringList>("dispatched");

    const QByteArray before = serverFrame(1, 0, "a");
    const QByteArray after = serverFrame(2, 0, "b");
    // The after frame in the same chunk is not dispatched: the bytes past a bad length are
    // dropped.
    QTest::newRow("length -1") << QByteArrayList{hex("FF FF FF FF") + after} << 0 << QStringList{};
    // 01 00 00 01 is one byte past 16 MiB.
    QTest::newRow("length just over 16 MiB") << QByteArrayList{hex("01 00 00 01") + after} << 0 << QStringList{};
    QTest::newRow("most negative length") << QByteArrayList{hex("80 00 00 00")} << 0 << QStringList{};
    QTest::newRow("messages before the break are kept, none after it")
        << QByteArrayList{before + hex("FF FF FF FE") + after} << 0 << QStringList{"weather 1/0/1/61"};
    QTest::newRow("broken length split over chunks")
        << QByteArrayList{before + hex("FF FF"), hex("FF FF") + after} << 1 << QStringList{"weather 1/0/1/61"};
}

void TestProtocol::brokenStream()
{
    QFETCH(QByteArrayList, chunks);
    QFETCH(int, brokenAt);
    FeedFixture f;
    int sizeBefore = 0;
    for (int i = 0; i < chunks.size(); ++i) {
        // Taken before each feed; after the loop it holds the size from before the last chunk,
        // which in every row is the one that breaks.
        sizeBefore = f.p.bufferSize();
        QCOMPARE(f.feed(chunks[i]), i == brokenAt);
    }
    QTEST(f.dispatched, "dispatched");
    QVERIFY(f.p.bufferSize() <= sizeBefore); // nothing was allocated for the announced length

    // The protocol is back at a boundary: the next frame reads normally.
    QVERIFY(!f.feed(serverFrame(240, 0, "z")));
    QCOMPARE(f.dispatched.last(), QStringLiteral("emergency 240/0/1/7a"));
}

void TestProtocol::largestAcceptedLength()
{
    FeedFixture f;
    // The length 01 00 00 00 announces a 16 MiB body; the 7 header bytes after it give type 1 and
    // data length 2.
    QVERIFY(!f.feed(hex("01 00 00 00 00 01 00 00 00 00 02")));
    QCOMPARE(f.p.bufferSize(), wsdk::preallocatedBodyLimit); // not the announced 16 MiB
    // The buffer grows with the bytes that arrive rather than with the announced length.
    QVERIFY(!f.feed(QByteArray(wsdk::maxBodyLength / 2, 'q')));
    QVERIFY(f.p.bufferSize() >= wsdk::maxBodyLength / 2);
    QVERIFY(f.dispatched.isEmpty());
    // This chunk brings the body to 7 + maxBodyLength / 2 + maxBodyLength / 2 - 7 bytes, which
    // completes the frame; its data is the first two bytes, qq.
    QVERIFY(!f.feed(QByteArray(wsdk::maxBodyLength / 2 - 7, 'q')));
    QCOMPARE(f.p.bufferSize(), wsdk::maxBodyLength);
    QCOMPARE(f.dispatched, QStringList{"weather 1/0/2/7171"});
}

void TestProtocol::resetDropsPartialMessages()
{
    const QByteArray frame = serverFrame(4, 0, "warn");
    FeedFixture f;
    // Four length bytes and five body bytes.
    f.feed(frame.left(9)); // in the middle of a body
    f.p.reset();
    f.feed(frame.left(3)); // in the middle of a length field
    f.p.reset();
    f.feed(frame);
    // Only the last, whole frame gives a message; the dropped parts leave nothing behind.
    QCOMPARE(f.dispatched, QStringList{"emergency 4/0/4/7761726e"});
}

void TestProtocol::resetByAHandlerDropsTheRestOfTheChunk()
{
    FeedFixture f;
    f.weather.action = [&f] { f.p.reset(); }; // as when a new connection comes up meanwhile
    // The weather handler resets during the first message; the subscribe and emergency frames
    // after it in the same chunk are discarded, and the stream is not reported broken.
    QVERIFY(!f.feed(serverFrame(1, 0, "old") + serverFrame(2, 0, "old") + serverFrame(4, 0, "ol")));
    QCOMPARE(f.dispatched, QStringList{"weather 1/0/3/6f6c64"});

    f.weather.action = nullptr;
    // A new frame after the reset is read from its length field as usual.
    QVERIFY(!f.feed(serverFrame(2, 0, "new")));
    QCOMPARE(f.dispatched, QStringList({"weather 1/0/3/6f6c64", "subscribe 2/0/3/6e6577"}));
}

void TestProtocol::secondRegistrationReplacesTheFirst()
{
    FeedFixture f;
    QStringList other;
    RecordingHandler replacement(other, QStringLiteral("second"));
    // Registering type 1 again replaces the weather handler; the replacement logs into its own
    // list.
    f.p.registerHandler(wsdk::MSG_WEATHER, &replacement);
    f.feed(serverFrame(1, 0, ""));
    QVERIFY(f.dispatched.isEmpty());
    QCOMPARE(other, QStringList{"second 1/0/0/"});
}

void TestProtocol::manyTinyFramesInOneChunk()
{
    // Consumed in one pass: no recursion, so the stack does not grow with the frame count.
    const int count = 100000;
    QByteArray chunk;
    chunk.reserve(count * 12);
    for (int i = 0; i < count; ++i)
        chunk += serverFrame(i % 2 ? 8 : 4, 0, QByteArray(1, char('0' + i % 10)));
    FeedFixture f;
    QVERIFY(!f.feed(chunk));
    QCOMPARE(f.dispatched.size(), count / 2);
    QCOMPARE(f.returned.size(), count / 2);
    // i = 0 gives digit 0 (30); the last even i, 99998, gives 8 (38) and the last odd one, 99999,
    // gives 9 (39).
    QCOMPARE(f.dispatched.first(), QStringLiteral("emergency 4/0/1/30"));
    QCOMPARE(f.dispatched.last(), QStringLiteral("emergency 4/0/1/38"));
    QCOMPARE(f.returned.last(), QStringLiteral("8/0/1/39"));
}

void TestProtocol::feedUpToStopsAfterItsFrames_data()
{
    QTest::addColumn<int>("maxFrames");
    QTest::addColumn<int>("cut"); // the stream arrives in two chunks cut here (0: one chunk)

    QTest::newRow("one frame a turn") << 1 << 0;
    QTest::newRow("two frames a turn") << 2 << 0;
    QTest::newRow("five frames a turn") << 5 << 0;
    // maxFrames 0 is treated as 1, as perTurn below expects.
    QTest::newRow("no more than asked: 0 is 1") << 0 << 0;
    QTest::newRow("one a turn, cut in a length field") << 1 << 6;
    QTest::newRow("two a turn, cut in a body") << 2 << 24;
}

void TestProtocol::feedUpToStopsAfterItsFrames()
{
    QFETCH(int, maxFrames);
    QFETCH(int, cut);
    const MixedStream s = mixedStream();
    const QVector<QByteArray> chunks
        = cut > 0 ? QVector<QByteArray>{s.bytes.left(cut), s.bytes.mid(cut)} : QVector<QByteArray>{s.bytes};

    // Where each turn must end: after every maxFrames-th frame, and at the end of each chunk.
    const int perTurn = std::max(1, maxFrames);
    QVector<int> expectedEnds;
    // Takes every perTurn-th frame end, empty and too-short frames counted: with perTurn 2, the
    // 2nd, 4th, 6th ... end.
    for (int i = perTurn - 1; i < s.frameEnds.size(); i += perTurn)
        expectedEnds << s.frameEnds[i];
    if (cut > 0)
        expectedEnds << cut;
    expectedEnds << s.bytes.size();
    std::sort(expectedEnds.begin(), expectedEnds.end());
    // The stream end is also a frame end, and a cut may be one too; duplicates are removed so each
    // turn end is listed once.
    expectedEnds.erase(std::unique(expectedEnds.begin(), expectedEnds.end()), expectedEnds.end());

    FeedFixture f;
    QVector<int> ends;
    int frames = 0;
    int offset = 0;
    for (const QByteArray& chunk : chunks) {
        int pos = 0;
        while (pos < chunk.size()) {
            const auto* data = reinterpret_cast<const unsigned char*>(chunk.constData());
            // Each call reads at most maxFrames frames, at least one, from the rest of the chunk
            // and reports the bytes it consumed; a partial frame at the end is held inside the
            // protocol, so the loop stops at the chunk's end.
            const wsdk::protocol::Step step = f.p.feedUpTo(data + pos, chunk.size() - pos, maxFrames);
            QVERIFY(!step.broken);
            QVERIFY(step.consumed > 0);
            QVERIFY(step.frames <= perTurn);
            // Unhandled results come back in the step rather than through feed, so they are
            // recorded here.
            for (const wsdk::result& r : step.unhandled)
                f.returned << describeResult(r);
            pos += step.consumed;
            frames += step.frames;
            // Offsets are stream-wide: the sizes of earlier chunks are added.
            ends << offset + pos;
        }
        offset += chunk.size();
    }
    QCOMPARE(ends, expectedEnds);
    QCOMPARE(frames, s.frameEnds.size());
    QCOMPARE(f.dispatched, s.dispatched);
    QCOMPARE(f.returned, s.returned);
}

void TestProtocol::feedUpToCountsOnlyCompletedFrames()
{
    // Half a frame, then heartbeats: they only fill the body of the frame that was cut.
    const QByteArray cutFrame = serverFrame(4, 0, QByteArray(199, 'w')); // 210 bytes
    FeedFixture f;
    auto feed = [&f](const QByteArray& chunk) {
        return f.p.feedUpTo(reinterpret_cast<const unsigned char*>(chunk.constData()), chunk.size(), 1000);
    };
    // 100 of the 210 bytes: the header and part of the 199 data bytes, with 110 still to come.
    QCOMPARE(feed(cutFrame.left(100)).frames, 0);
    const QByteArray heartbeat = serverFrame(0, 0, "");
    int frames = 0;
    for (int i = 0; i < 9; ++i)
        frames += feed(heartbeat).frames;
    QCOMPARE(frames, 0);
    QVERIFY(f.dispatched.isEmpty());
    // The heartbeat that completes the cut frame's body completes one frame, the next one its own.
    QCOMPARE(feed(heartbeat + heartbeat).frames, 2);
    // Only the cut emergency frame reaches a handler; the heartbeat, type 0, has none.
    QCOMPARE(f.dispatched.size(), 1);
}

QTEST_GUILESS_MAIN(TestProtocol)
#include "tst_protocol.moc"
