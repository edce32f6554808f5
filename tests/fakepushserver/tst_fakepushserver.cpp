/*
 * Tests a local fake push server by driving it from raw QTcpSocket clients in the same thread,
 * with QTest waits spinning the event loop so both ends make progress. Frames built by
 * wsdk::protocol go in and are parsed, numbered by connection and recorded; frames built by
 * FakePushServer::frame come back out whole, split, as heartbeats or cut short. Server frames are
 * a 4-byte big-endian length counting the rest, a 2-byte type, a status byte, a 4-byte data length
 * and the data. The tests also cover stalling, closing, refusing and never accepting connections.
 */
#include "fakepushserver.h"
#include "msgtype.h"
#include "protocol.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

namespace {

// Turns the vector a protocol pack function returns into a QByteArray; the explicit size keeps
// embedded zero bytes.
QByteArray bytes(const std::vector<char>& frame)
{
    return QByteArray(frame.data(), int(frame.size()));
}

// QByteArray::fromHex skips characters that are not hex digits, so the spaces that group fields in
// the test strings do not matter.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// A raw client socket connected to the server.
std::unique_ptr<QTcpSocket> connectTo(FakePushServer& server)
{
    // The caller owns the socket; a null result after the 10-second wait makes the caller's
    // QVERIFY fail.
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, server.port());
    if (!socket->waitForConnected(10000))
        return nullptr;
    return socket;
}

// Reads from the socket until `count` bytes have arrived.
QByteArray receive(QTcpSocket& socket, int count)
{
    // On timeout the bytes gathered so far are returned, so the caller's comparison fails instead
    // of hanging. More than `count` bytes may come back when a read takes in extra.
    QByteArray got;
    (void)QTest::qWaitFor(
        [&] {
            got += socket.readAll();
            return got.size() >= count;
        },
        10000);
    return got;
}

} // namespace

class TestFakePushServer : public QObject
{
    Q_OBJECT

private slots:
    void parsesClientFrames_data();
    void parsesClientFrames();
    void recordsFramesSplitAnywhere();
    void sendsFramesWholeAndInPieces();
    void closesTheCurrentConnection();
    void stallHoldsFramesBack();
    void closedConnectionsAreForgotten_data();
    void closedConnectionsAreForgotten();
    void newestConnectionIsCurrent();
    void stopListeningRefuses();
    void heartbeatsOnEveryConnection();
    void fallsSilentMidFrame();
    void breaksEveryStream();
    void neverAcceptingLeavesAttemptsPending();
};

void TestFakePushServer::parsesClientFrames_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("wellFormed");
    QTest::addColumn<QString>("fields");

    // Client frames come from the same protocol class the client uses, so parsing is checked
    // against its real encoding.
    wsdk::protocol p;
    wsdk::result init;
    init.type = wsdk::MSG_INITCLIENT;
    init.length = 0;

    QTest::newRow("LOGIN") << bytes(p.packLogin("abc")) << 255 << true << "iden=abc";
    QTest::newRow("WEATHER") << bytes(p.packWeather("101010100", 39.9, 116.4)) << 1 << true
                             << "area=101010100 lat=39.9 lng=116.4";
    // Expects 300 to be read back as 44 and -1 as 255, so both fields travel as a single byte.
    QTest::newRow("WEATHER_DEBUG") << bytes(p.packWeatherDebug("x", 1, 2, 300, -1)) << 7 << true
                                   << "area=x lat=1 lng=2 curr=44 debug=255";
    QTest::newRow("SUBSCRIBE_EMERGENCY") << bytes(p.packSubscribeEmergency("a,b", "x1")) << 9 << true
                                         << "areas=a,b warnings=x1";
    QTest::newRow("INITCLIENT") << bytes(p.packResult(init)) << 5 << true << "status=0 length=0 data=";
    // A frame with a readable type but a body that does not add up: the type is still reported,
    // but it is marked malformed.
    QTest::newRow("area count disagreeing with the size") << hex("00 00 00 05 00 02 00 09 61") << 2 << false << "";
    // The announced length of 1 leaves no room for the 2-byte type, so the type comes back as -1.
    QTest::newRow("too short for a type") << hex("00 00 00 01 00") << -1 << false << "";
}

void TestFakePushServer::parsesClientFrames()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, fields);
    const ClientFrame f = parseClientFrame(frame);
    QTEST(f.type, "type");
    QTEST(f.wellFormed, "wellFormed");
    // The raw bytes are kept as received, even for malformed frames.
    QCOMPARE(f.bytes, frame);
    QString described;
    // The malformed rows have types 2 and -1, which match no case, so `described` stays empty, as
    // their "fields" column expects.
    switch (f.type) {
    case 255:
        described = QStringLiteral("iden=%1").arg(QString::fromUtf8(f.iden));
        break;
    case 1:
        described = QStringLiteral("area=%1 lat=%2 lng=%3").arg(QString::fromUtf8(f.areaId)).arg(f.lat).arg(f.lng);
        break;
    case 7:
        described = QStringLiteral("area=%1 lat=%2 lng=%3 curr=%4 debug=%5")
                        .arg(QString::fromUtf8(f.areaId))
                        .arg(f.lat)
                        .arg(f.lng)
                        .arg(f.currSK)
                        .arg(f.debugSK);
        break;
    case 9:
        described = QStringLiteral("areas=%1 warnings=%2")
                        .arg(QString::fromUtf8(f.areaArray), QString::fromUtf8(f.emergencyArray));
        break;
    case 5:
        described = QStringLiteral("status=%1 length=%2 data=%3")
                        .arg(f.status)
                        .arg(f.dataLength)
                        .arg(QString::fromUtf8(f.data));
        break;
    }
    QCOMPARE(described, fields);
}

void TestFakePushServer::recordsFramesSplitAnywhere()
{
    FakePushServer server;
    QVERIFY(server.listen());
    QVERIFY(server.port() != 0);
    QSignalSpy received(&server, &FakePushServer::frameReceived);

    wsdk::protocol p;
    const QByteArray stream = bytes(p.packLogin("me")) + bytes(p.packSubscribe("abc", 1.0, -2.5));
    auto client = connectTo(server);
    QVERIFY(client);
    // Writing and flushing one byte at a time makes the server receive the stream split at every
    // possible point, including inside the length prefix.
    for (char byte : stream) {
        client->write(&byte, 1);
        client->flush();
    }

    QVERIFY(server.waitForFrames(2));
    const QVector<ClientFrame> frames = server.frames();
    QCOMPARE(frames.size(), 2);
    QCOMPARE(frames[0].type, 255);
    QCOMPARE(frames[0].iden, QByteArray("me"));
    // Connection numbers start at 1 for the first accepted client.
    QCOMPARE(frames[0].connection, 1);
    QCOMPARE(frames[1].type, 2);
    QCOMPARE(frames[1].areaId, QByteArray("abc"));
    QCOMPARE(frames[1].lng, -2.5);
    QCOMPARE(received.count(), 2);
    QCOMPARE(server.framesOfType(2).size(), 1);

    server.clearFrames();
    QVERIFY(server.frames().isEmpty());
}

void TestFakePushServer::sendsFramesWholeAndInPieces()
{
    // Length 0x0A = 2 type + 1 status + 4 data length + 3 data bytes.
    QCOMPARE(FakePushServer::frame(2, 0, "abc"), hex("00 00 00 0A 00 02 00 00 00 00 03 61 62 63"));
    // A status of -1 is written as the single byte FF; with empty data the length is the fixed 7.
    QCOMPARE(FakePushServer::frame(240, -1, ""), hex("00 00 00 07 00 F0 FF 00 00 00 00"));

    FakePushServer server;
    QVERIFY(server.listen());
    auto client = connectTo(server);
    QVERIFY(client);
    QVERIFY(server.waitForConnections(1));

    server.sendFrame(4, 0, "storm");
    // 16 = 4 length bytes + 7 header bytes + 5 data bytes.
    QCOMPARE(receive(*client, 16), FakePushServer::frame(4, 0, "storm"));

    const QByteArray raw = FakePushServer::frame(1, 0, "sunny") + FakePushServer::frame(6, 0, "[]");
    // However the server cuts the bytes up and paces them, the client must end up with the same 29
    // bytes, 16 + 13, in order.
    server.sendSplit(raw, {2, 5, 16}, 20);
    QCOMPARE(receive(*client, raw.size()), raw);
}

void TestFakePushServer::closesTheCurrentConnection()
{
    FakePushServer server;
    QVERIFY(server.listen());
    auto client = connectTo(server);
    QVERIFY(client);
    QVERIFY(server.waitForConnections(1));
    QVERIFY(server.hasConnection());
    QSignalSpy closed(&server, &FakePushServer::connectionClosed);

    // Bytes queued before the close must still reach the client, which the readAll after
    // disconnection checks.
    server.send(hex("00 00"));
    server.closeConnection();
    QTRY_COMPARE_WITH_TIMEOUT(client->state(), QAbstractSocket::UnconnectedState, 10000);
    QCOMPARE(client->readAll(), hex("00 00"));
    QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 10000);
    // connectionClosed carries the number of the closed connection.
    QCOMPARE(closed.at(0).at(0).toInt(), 1);
    QVERIFY(!server.hasConnection());
}

void TestFakePushServer::stallHoldsFramesBack()
{
    FakePushServer server;
    QVERIFY(server.listen());
    server.stall();
    auto client = connectTo(server);
    QVERIFY(client);
    QVERIFY(server.waitForConnections(1));

    client->write(bytes(wsdk::protocol().packLogin("held")).data(), 35);
    client->flush();
    // While stalled the server does not parse incoming bytes, so no frame turns up within 300 ms.
    // After resume the buffered bytes are read.
    QVERIFY(!server.waitForFrames(1, 300));

    server.resume();
    QVERIFY(server.waitForFrames(1));
    QCOMPARE(server.frames().at(0).iden, QByteArray("held"));
}

void TestFakePushServer::closedConnectionsAreForgotten_data()
{
    QTest::addColumn<bool>("stalled");
    QTest::newRow("reading") << false;
    QTest::newRow("stalled while they close") << true;
}

// A closed connection's socket goes; its number and the frames it brought stay.
void TestFakePushServer::closedConnectionsAreForgotten()
{
    QFETCH(bool, stalled);
    constexpr int count = 5;
    FakePushServer server;
    QVERIFY(server.listen());
    QSignalSpy closed(&server, &FakePushServer::connectionClosed);
    if (stalled)
        server.stall();
    for (int i = 1; i <= count; ++i) {
        auto client = connectTo(server);
        QVERIFY(client);
        QVERIFY(server.waitForConnections(i));
        // Each client logs in with its own number as its identity, so each recorded frame can be
        // matched to the connection it came from.
        client->write(bytes(wsdk::protocol().packLogin(std::to_string(i))));
        client->disconnectFromHost();
        QTRY_COMPARE_WITH_TIMEOUT(client->state(), QAbstractSocket::UnconnectedState, 10000);
    }
    if (stalled)
        server.resume();

    QVERIFY(server.waitForFrames(count));
    QTRY_COMPARE_WITH_TIMEOUT(closed.count(), count, 10000);
    // The server's sockets are its QObject children; once closed connections are disposed of, none
    // remain.
    QTRY_VERIFY_WITH_TIMEOUT(server.findChildren<QTcpSocket*>().isEmpty(), 10000);
    // connectionCount counts every connection ever accepted, not only those still open.
    QCOMPARE(server.connectionCount(), count);
    QCOMPARE(server.frames().size(), count);
    for (const ClientFrame& f : server.frames()) {
        QCOMPARE(f.iden, QByteArray::number(f.connection));
        QVERIFY(!server.isOpen(f.connection));
    }
    QVERIFY(!server.hasConnection());
}

void TestFakePushServer::newestConnectionIsCurrent()
{
    FakePushServer server;
    QVERIFY(server.listen());
    auto first = connectTo(server);
    QVERIFY(first);
    QVERIFY(server.waitForConnections(1));
    auto second = connectTo(server);
    QVERIFY(second);
    QVERIFY(server.waitForConnections(2));

    // sendFrame goes only to the newest connection; the older one must have received nothing.
    server.sendFrame(0, 0, "");
    QCOMPARE(receive(*second, 11), FakePushServer::frame(0, 0, ""));
    QVERIFY(first->bytesAvailable() == 0);

    first->write(bytes(wsdk::protocol().packLogin("old")).data(), 35);
    // Frames from an older connection are still recorded, tagged with that connection's number.
    QVERIFY(server.waitForFrames(1));
    QCOMPARE(server.frames().at(0).connection, 1);
}

void TestFakePushServer::stopListeningRefuses()
{
    FakePushServer server;
    QVERIFY(server.listen());
    const quint16 port = server.port();
    server.stopListening();

    QTcpSocket client;
    QSignalSpy errors(&client, &QAbstractSocket::errorOccurred);
    client.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(errors.wait(10000));
    QCOMPARE(client.error(), QAbstractSocket::ConnectionRefusedError);
}

void TestFakePushServer::heartbeatsOnEveryConnection()
{
    FakePushServer server;
    QCOMPARE(server.heartbeatInterval(), FakePushServer::defaultHeartbeatMs);
    QVERIFY(server.listen());
    server.setHeartbeatInterval(20);
    QSet<int> beating;
    // Collects the connection numbers heartbeats were sent on; 1 and 2 show both connections beat.
    connect(&server, &FakePushServer::heartbeatSent, this, [&beating](int number) { beating << number; });
    auto first = connectTo(server);
    auto second = connectTo(server);
    QVERIFY(first && second);
    QTRY_COMPARE_WITH_TIMEOUT(beating, (QSet<int>{1, 2}), 10000);

    // An 11-byte heartbeat, the same bytes as frame(0, 0, "").
    const QByteArray heartbeat = hex("00000007 0000 00 00000000");
    for (QTcpSocket* socket : {first.get(), second.get()}) {
        const QByteArray got = receive(*socket, heartbeat.size());
        // The read may stop inside a heartbeat. With 25 bytes, for example, whole is 2, the first
        // 22 bytes must be two heartbeats and the 3-byte tail must begin a third.
        const int whole = got.size() / heartbeat.size();
        QVERIFY(whole >= 1);
        QCOMPARE(got.left(whole * heartbeat.size()), heartbeat.repeated(whole));
        QVERIFY(heartbeat.startsWith(got.mid(whole * heartbeat.size())));
    }
}

void TestFakePushServer::fallsSilentMidFrame()
{
    FakePushServer server;
    QVERIFY(server.listen());
    auto silent = connectTo(server);
    QVERIFY(silent);
    QVERIFY(server.waitForConnections(1));
    const QByteArray half = server.fallSilentMidFrame();
    QVERIFY(half.size() > 4);
    // The first four bytes read as a big-endian length; it must exceed the bytes that followed, so
    // the frame stays incomplete.
    const quint32 announced
        = quint32(quint8(half[0])) << 24 | quint8(half[1]) << 16 | quint8(half[2]) << 8 | quint8(half[3]);
    QVERIFY(announced > quint32(half.size() - 4));
    QCOMPARE(receive(*silent, half.size()), half);

    // Heartbeats go on elsewhere: after several of them the silent connection still has nothing more.
    server.setHeartbeatInterval(20);
    auto other = connectTo(server);
    QVERIFY(other);
    QSignalSpy sent(&server, &FakePushServer::heartbeatSent);
    QTRY_VERIFY_WITH_TIMEOUT(sent.count() >= 5, 10000);
    // Every heartbeat goes to connection 2, never to the silent connection 1.
    for (const QList<QVariant>& args : qAsConst(sent))
        QCOMPARE(args.at(0).toInt(), 2);
    QCOMPARE(silent->readAll(), QByteArray());
}

void TestFakePushServer::breaksEveryStream()
{
    FakePushServer server;
    QVERIFY(server.listen());
    server.setBreakEveryStream(true);
    wsdk::protocol p;
    for (int i = 0; i < 2; ++i) {
        auto client = connectTo(server);
        QVERIFY(client);
        client->write(bytes(p.packLogin("x")));
        // Each connection, not only the first, must get the four FF bytes at the start of its
        // stream, which as a length prefix announce 0xFFFFFFFF bytes.
        QCOMPARE(receive(*client, 4).left(4), hex("FFFFFFFF"));
    }
    // Breaking the outgoing stream does not stop the server from recording what each client sent.
    QCOMPARE(server.framesOfType(wsdk::MSG_LOGIN).size(), 2);
}

void TestFakePushServer::neverAcceptingLeavesAttemptsPending()
{
    FakePushServer blackHole;
    // The port is bound and listening, yet no connection is taken in.
    QVERIFY(blackHole.listenNeverAccepting());
    QVERIFY(blackHole.port() != 0);
    FakePushServer closed;
    QVERIFY(closed.listen());
    const quint16 refusedPort = closed.port();
    closed.stopListening();

    QTcpSocket pending;
    QTcpSocket refused;
    QSignalSpy refusal(&refused, &QTcpSocket::errorOccurred);
    pending.connectToHost(QHostAddress::LocalHost, blackHole.port());
    refused.connectToHost(QHostAddress::LocalHost, refusedPort);
    // The refusal comes back over the same loopback in the time an accepted connection would take.
    QVERIFY(refusal.wait(10000));
    QCOMPARE(pending.state(), QAbstractSocket::ConnectingState);
    QCOMPARE(blackHole.connectionCount(), 0);
}

// The server and the sockets need only a core application, not a GUI.
QTEST_GUILESS_MAIN(TestFakePushServer)
#include "tst_fakepushserver.moc"
