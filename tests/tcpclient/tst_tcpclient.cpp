/*
 * Tests the push client tcpclient against FakePushServer instances on 127.0.0.1. The areas covered
 * are the log-in exchange, how server frames become signals, request framing, failing over through
 * the stored server list and reconnecting only at ticks. The tests also cover silence and
 * broken-stream detection, logging a failure once, keep-alive options and host-name failover, and
 * handing bursts on in slices around nested event loops. The client reads the server list from
 * Settings in its constructor, so each test stores its servers first. initTestCase() makes the
 * timer interval one hour, and the tests call checkState() themselves as the tick. Marker round
 * trips (framesBeforeAMarker, syncFromServer) turn "nothing else arrived" into a check that can be
 * made at a definite moment.
 */
#include "buildconfig.h"
#include "childprocessmain.h"
#include "connectattempt.h"
#include "fakepushserver.h"
#include "logcapture.h"
#include "msgtype.h"
#include "mutexlocker.h"
#include "readslice.h"
#include "resultdescription.h"
#include "settings.h"
#include "settingssandbox.h"
#include "stdoutcapture.h"
#include "tcpclient.h"
#include "threadsafequeue.h"

#include <QEventLoop>
#include <QHostInfo>
#include <QProcess>
#include <QTcpSocket>
#include <QtTest>

#include <cerrno>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <numeric>
#include <sys/socket.h>

namespace {

// The line the client writes when it drops a connection that stayed silent for `ms`.
QString silenceLine(int ms)
{
    // For example, silenceLine(100) is the line expected when silenceLimitMs is 100.
    return QStringLiteral("tcpclient::read{ no complete frame received for %1 ms: the connection is taken as "
                          "broken; reconnecting at the next tick }")
        .arg(ms);
}

// When this is the first argument, main() runs constructWithNoServers instead of the tests.
const char noServersArgument[] = "--construct-with-no-servers";
// The upper bound of every wait in this file, in milliseconds.
constexpr int waitMs = 10000;

// The records of the logger "Error" as "LEVEL message".
QStringList errorLog(const LogCapture& capture)
{
    QStringList out;
    for (const LogCapture::Record& r : capture.records()) {
        if (r.logger == QLatin1String("Error"))
            out << r.level + ' ' + r.message;
    }
    return out;
}

// Records every signal of a client, in order, as "signal type/status/length/data in hex".
void recordSignals(tcpclient& c, QStringList& log)
{
    using Signal = void (tcpclient::*)(wsdk::result);
    // The eleven signals that carry a wsdk::result; each is logged with describeResult() behind
    // its name.
    const QVector<QPair<QString, Signal>> carrying = {
        {"login_s", &tcpclient::login_s},
        {"heartbeat_s", &tcpclient::heartbeat_s},
        {"weather_s", &tcpclient::weather_s},
        {"weatherDebug_s", &tcpclient::weatherDebug_s},
        {"subscribe_s", &tcpclient::subscribe_s},
        {"subscribed_s", &tcpclient::subscribed_s},
        {"desubscribe_s", &tcpclient::desubscribe_s},
        {"emergency_s", &tcpclient::emergency_s},
        {"emem_cancel_s", &tcpclient::emem_cancel_s},
        {"initclient_s", &tcpclient::initclient_s},
        {"subscribeEmergency_s", &tcpclient::subscribeEmergency_s},
    };
    for (const auto& s : carrying) {
        const QString name = s.first;
        // `name` is captured by value because `s` lives only for this loop pass. `log` is captured
        // by reference, and the connection has `c` as its context, so it ends with the client.
        QObject::connect(&c, s.second, &c, [&log, name](wsdk::result r) { log << name + ' ' + describeResult(r); });
    }
    // The signals without a payload are logged by name alone.
    QObject::connect(&c, &tcpclient::login_success_s, &c, [&log] { log << QStringLiteral("login_success_s"); });
    QObject::connect(&c, &tcpclient::alread_init_s, &c, [&log] { log << QStringLiteral("alread_init_s"); });
    QObject::connect(&c, &tcpclient::init_me, &c, [&log] { log << QStringLiteral("init_me"); });
}

ServerInfo local(quint16 port)
{
    ServerInfo s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = port;
    return s;
}

// Stores the push servers on 127.0.0.1 at `ports`, in this order.
void useServers(const QVector<quint16>& ports)
{
    // The list is stored in the given order; the client tries its head first and drops each server
    // that fails.
    QVector<ServerInfo> list;
    for (quint16 port : ports)
        list << local(port);
    Settings::instance().setServerInfos(list);
}

// Starts `server` and stores it as the only push server.
bool listenAsOnlyServer(FakePushServer& server)
{
    // When listening fails nothing is stored, so the caller can check the result before trusting
    // Settings.
    if (!server.listen())
        return false;
    useServers({server.port()});
    return true;
}

// A fake push server stored as the only push server, and a client made after that (its
// constructor reads the list) whose signals are recorded in `log`. Not connected yet.
struct ClientOnFakeServer
{
    // Member order matters: members are built in declaration order, so the server listens and its
    // port is stored before `client` is constructed and reads the list.
    FakePushServer server;
    const bool listening = listenAsOnlyServer(server);
    tcpclient client;
    QStringList log;

    // The signals are recorded from construction on, so `log` also holds anything raised while
    // connecting.
    ClientOnFakeServer() { recordSignals(client, log); }

    // Makes the client send one more request and waits until the server has it: everything the
    // client wrote before has arrived. The frames before that request; empty when it never came.
    QVector<ClientFrame> framesBeforeAMarker()
    {
        // The marker request goes out after everything the client wrote before it, and the stream
        // keeps that order. So once the frame count grows, all earlier frames are in.
        const int before = server.frames().size();
        client.weather(QStringLiteral("marker"), 0, 0);
        // Returns empty when the marker never came. That includes a client that is not connected,
        // since it sends nothing then.
        if (!QTest::qWaitFor([&] { return server.frames().size() > before; }, waitMs))
            return {};
        QVector<ClientFrame> frames = server.frames();
        // Something other than the marker came last: the caller gets an empty list, which fails
        // its comparison.
        if (frames.last().areaId != "marker")
            return {};
        frames.removeLast();
        return frames;
    }

    // Sends one more message and waits until the client has signalled it, then takes it off the
    // log: everything the server sent before has been handled by then.
    bool syncFromServer()
    {
        // Type 7 (weather debug), status 0 and six bytes of data give the "7/0/6/…" prefix of the
        // expected line.
        server.sendFrame(wsdk::MSG_WEATHER_DEBUG, 0, "marker");
        const QString marker = QStringLiteral("weatherDebug_s 7/0/6/6d61726b6572");
        if (!QTest::qWaitFor([&] { return log.contains(marker); }, waitMs))
            return false;
        // Fails when anything was signalled after the marker; otherwise the marker is removed, so
        // callers compare `log` without it.
        return log.takeLast() == marker;
    }
};

// A lookup that answers from `table` (name -> addresses in order) instead of asking the system,
// from the event loop as the system would, and records every name asked for in `asked`.
std::function<void(const QString&, std::function<void(const QHostInfo&)>)> hostTable(
    QObject* context, const QMap<QString, QStringList>& table, QStringList& asked)
{
    // `table` is copied into the lookup, but `asked` is held by reference and must outlive the
    // client that uses it.
    return [context, table, &asked](const QString& host, std::function<void(const QHostInfo&)> done) {
        asked << host;
        QHostInfo info;
        QList<QHostAddress> addresses;
        for (const QString& a : table.value(host))
            addresses << QHostAddress(a);
        info.setAddresses(addresses);
        // A name missing from the table gets no addresses, and fails with HostNotFound and the
        // text "Host not found", which unresolvedHostNameFailsOver expects in the error line.
        if (addresses.isEmpty()) {
            info.setError(QHostInfo::HostNotFound);
            info.setErrorString(QStringLiteral("Host not found"));
        }
        // The answer comes later from the event loop and never inside the call. If `context` is
        // destroyed first, it never comes.
        QTimer::singleShot(0, context, [done, info] { done(info); });
    };
}

// A port on 127.0.0.1 where nothing listens: connections to it are refused.
quint16 refusedPort()
{
    // Listening here only finds a free port; the server is destroyed when the function returns, so
    // nothing listens there afterwards. The result is 0 when it could not listen.
    FakePushServer closed;
    if (!closed.listen())
        return 0;
    return closed.port();
}

// The frame types in arrival order, for comparing the whole sequence at once.
QVector<int> typesOf(const QVector<ClientFrame>& frames)
{
    QVector<int> types;
    for (const ClientFrame& f : frames)
        types << f.type;
    return types;
}

// Runs a nested event loop, as a modal dialog would, until `done` holds or the time is up.
bool spinNestedLoop(const std::function<bool()>& done, int timeoutMs = waitMs)
{
    // Polls `done` every 5 ms inside a QEventLoop of its own, so the socket's signals, including
    // readyRead, are delivered while the caller's handler is still on the stack.
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer elapsed;
    elapsed.start();
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || elapsed.elapsed() > timeoutMs)
            loop.quit();
    });
    poll.start(5);
    loop.exec();
    // Checked once more after the loop, so running out of time yields false.
    return done();
}

} // namespace

// Qt Test runs the private slots in declaration order, with init() before each test function and
// initTestCase() once before all of them.
class TestTcpClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void readQueueIsFirstInFirstOut();
    void mutexlockerHoldsTheLockForItsScope();
    void loginSequence_data();
    void loginSequence();
    void serverFramesBecomeSignals_data();
    void serverFramesBecomeSignals();
    void requestsAreSentOnlyWhenConnected();
    void overlongAreaIdIsDropped_data();
    void overlongAreaIdIsDropped();
    void beginConnectTwice();
    void tickKeepsAWorkingConnection();
    void failOverToTheNextServer();
    void failOverReloadsTheListWhenItRunsOut();
    void noServerListedAtATick();
    void errorLines_data();
    void errorLines();
    void reconnectAfterACloseInTheMiddleOfAFrame();
    void brokenStreamReconnectsAtTheNextTick();
    void failedWriteReconnectsAtTheNextTick();
    void connectFailures_data();
    void connectFailures();
    void reconnectWaitsForTheTick_data();
    void reconnectWaitsForTheTick();
    void failuresReachTheLogOnce_data();
    void failuresReachTheLogOnce();
    void recoveryIsRecordedOnce();
    void liveFollowsTheLogInAndEveryEnd_data();
    void liveFollowsTheLogInAndEveryEnd();
    void heartbeatsKeepAConnection();
    void heartbeatsAfterHalfAFrameAreSilence();
    void keepAliveIsOn_data();
    void keepAliveIsOn();
    void pendingAttemptAtATickFailsOver();
    void hostNameFailsOverAcrossItsAddresses_data();
    void hostNameFailsOverAcrossItsAddresses();
    void unresolvedHostNameFailsOver();
    void readWithNothingToRead();
    void nestedEventLoopInAHandler();
    void reconnectInsideAHandlerDropsTheOldStream();
    void eventsRunBetweenSlicesOfABurst_data();
    void eventsRunBetweenSlicesOfABurst();
    void sliceFramesFollowTheCostOfTheLastSlice_data();
    void sliceFramesFollowTheCostOfTheLastSlice();
    void eachSliceEndsInOneHandOverSignal();
    void messagesOfAClosedConnectionAreHandledBeforeReconnecting();
    void destructionClosesTheConnection();
    void emptyServerListStopsTheProgram();

private:
    // A client started on the stored servers, its ticks counted, its log records and standard
    // output captured.
    struct TickingClient
    {
        // `capture` and `out` are declared before `c`, so they record from the client's
        // construction on; ticks are counted through the client's own timer.
        LogCapture capture;
        StdoutCapture out;
        tcpclient c;
        int ticks = 0;

        TickingClient()
        {
            QObject::connect(&c.timer, &QTimer::timeout, &c, [this] { ++ticks; });
            c.beginConnect();
        }
    };

    // `connection` is the number of the server's accepted connection that must carry the LOGIN,
    // counted from 1; after one reconnect, tests pass 2.
    bool connectClient(tcpclient& c, FakePushServer& server, int connection = 1);

    // Each test gets its own Settings store, so server lists and identifiers do not leak between
    // tests.
    SettingsSandbox sandbox;
    // Kept for the whole run; tests that need shorter intervals stack their own ScopedOverride on
    // top of it.
    std::unique_ptr<buildconfig::ScopedOverride> values;
};

void TestTcpClient::initTestCase()
{
    // The tests call checkState() themselves; the timer must never tick on its own meanwhile.
    buildconfig::Values v = buildconfig::builtIn();
    // One hour in milliseconds; beginConnectTwice checks that the client's timer really takes this
    // interval.
    v.reconnectIntervalMs = 3600 * 1000;
    values = std::make_unique<buildconfig::ScopedOverride>(v);
}

void TestTcpClient::init()
{
    sandbox.clearSettings();
}

// Starts the client and waits until it is connected and its LOGIN has arrived on `connection`.
bool TestTcpClient::connectClient(tcpclient& c, FakePushServer& server, int connection)
{
    c.beginConnect();
    // The client's state alone is not enough, because the LOGIN it writes on connecting may still
    // be on its way; so both conditions are waited for.
    if (!QTest::qWaitFor([&] { return c.state == tcpclient::STATE_CONNECTED; }, waitMs))
        return false;
    return QTest::qWaitFor(
        [&] {
            for (const ClientFrame& f : server.framesOfType(wsdk::MSG_LOGIN)) {
                if (f.connection == connection)
                    return true;
            }
            return false;
        },
        waitMs);
}

void TestTcpClient::readQueueIsFirstInFirstOut()
{
    threadsafequeue q;
    QVERIFY(q.isEmpty());
    // Popping an empty queue gives an empty chunk and does not block.
    QVERIFY(q.pop().isEmpty());
    QVector<char> chunk{'a', 'b'};
    q.push(chunk);
    chunk[0] = 'x'; // the queue keeps its own copy
    q.push(QVector<char>{'c'});
    QVERIFY(!q.isEmpty());
    QCOMPARE(q.pop(), QVector<char>({'a', 'b'}));
    QCOMPARE(q.pop(), QVector<char>{'c'});
    QVERIFY(q.pop().isEmpty());
    q.push(QVector<char>{'d'});
    q.clear();
    QVERIFY(q.isEmpty());
}

void TestTcpClient::mutexlockerHoldsTheLockForItsScope()
{
    QMutex mutex;
    {
        mutexlocker lock(&mutex);
        // tryLock() from the same thread fails while the mutexlocker holds the non-recursive mutex
        // and succeeds once its scope ends.
        QVERIFY(!mutex.tryLock());
    }
    QVERIFY(mutex.tryLock());
    mutex.unlock();
}

void TestTcpClient::loginSequence_data()
{
    // Rules the rows bear out: a reply with status 0 stores its data as the identifier, cut at the
    // first NUL. Init data is asked for when no infos are stored, and login_success_s comes only
    // when infos are stored. Any other status changes nothing.
    QTest::addColumn<QString>("storedIden");
    QTest::addColumn<QString>("storedInfos");
    QTest::addColumn<int>("replyStatus");
    QTest::addColumn<QByteArray>("replyData");
    // The LOGIN field holds 24 bytes: the 30-character stored identifier goes out as its first 24
    // characters, "abcdefghijklmnopqrstuvwx".
    QTest::addColumn<QByteArray>("loginIden"); // what the LOGIN frame carries
    QTest::addColumn<QString>("idenAfter");
    QTest::addColumn<bool>("asksForInit");
    QTest::addColumn<bool>("succeeds"); // login_success_s

    QTest::newRow("new client: identifier stored, init data asked for")
        << ""
        << "" << 0 << QByteArray("abc123") << QByteArray() << "abc123" << true << false;
    QTest::newRow("init data stored: login_success_s")
        << "old"
        << "{\"areas\":[]}" << 0 << QByteArray("new") << QByteArray("old") << "new" << false << true;
    // "id\0\0junk" is 8 bytes; everything from the first NUL on is dropped, so "id" is stored.
    QTest::newRow("identifier followed by NUL bytes")
        << "x"
        << "" << 0 << QByteArray("id\0\0junk", 8) << QByteArray("x") << "id" << true << false;
    QTest::newRow("empty data stores an empty identifier")
        << "x"
        << "" << 0 << QByteArray() << QByteArray("x") << "" << true << false;
    QTest::newRow("non-ASCII identifier")
        << ""
        << "i" << 0 << QStringLiteral("号码").toUtf8() << QByteArray() << QStringLiteral("号码") << false << true;
    QTest::newRow("stored identifier longer than the field")
        << "abcdefghijklmnopqrstuvwxyz0123"
        << "i" << 0 << QByteArray("n") << QByteArray("abcdefghijklmnopqrstuvwx") << "n" << false << true;
    // With status 1 or -1 the stored identifier and infos are left alone, and no INITCLIENT or
    // login_success_s follows, even with infos stored.
    QTest::newRow("status 1 is ignored") << "keep"
                                         << "" << 1 << QByteArray("other") << QByteArray("keep") << "keep" << false
                                         << false;
    QTest::newRow("status -1 is ignored")
        << "keep"
        << "i" << -1 << QByteArray("other") << QByteArray("keep") << "keep" << false << false;
}

void TestTcpClient::loginSequence()
{
    QFETCH(QString, storedIden);
    QFETCH(QString, storedInfos);
    QFETCH(int, replyStatus);
    QFETCH(QByteArray, replyData);
    QFETCH(bool, asksForInit);
    QFETCH(bool, succeeds);

    ClientOnFakeServer s;
    QVERIFY(s.listening);
    // Set after the client exists, so the LOGIN carries what is stored when it connects, not when
    // it was constructed.
    Settings::instance().setIden(storedIden);
    Settings::instance().setInfos(storedInfos);

    QVERIFY(connectClient(s.client, s.server));
    // Only the LOGIN so far: the client sends nothing else before the server answers.
    QCOMPARE(s.server.frames().size(), 1);
    QVERIFY(s.server.frames().at(0).wellFormed);
    QTEST(s.server.frames().at(0).iden, "loginIden");

    s.server.sendFrame(wsdk::MSG_LOGIN, replyStatus, replyData);
    // Barrier: a later message has been handled, and a later request has arrived.
    s.server.sendFrame(wsdk::MSG_SUBSCRIBED, 0, "[]");
    // "6/0/2": the SUBSCRIBED type, status 0 and the two bytes of "[]".
    QTRY_VERIFY_WITH_TIMEOUT(s.log.contains("subscribed_s 6/0/2/5b5d"), waitMs);
    s.client.weather(QStringLiteral("barrier"), 0, 0);
    // Two or three frames: LOGIN, the INITCLIENT the reply may trigger, then the barrier WEATHER.
    // The INITCLIENT must come before the barrier, since the reply was handled first.
    QVERIFY(s.server.waitForFrames(asksForInit ? 3 : 2));

    QVector<int> expectedTypes{wsdk::MSG_LOGIN};
    if (asksForInit)
        expectedTypes << wsdk::MSG_INITCLIENT;
    expectedTypes << wsdk::MSG_WEATHER;
    QCOMPARE(typesOf(s.server.frames()), expectedTypes);
    if (asksForInit)
        QCOMPARE(s.server.frames().at(1).bytes, QByteArray::fromHex("0000000700050000000000"));
    QTEST(Settings::instance().getIden(), "idenAfter");
    QStringList expectedLog;
    if (succeeds)
        expectedLog << "login_success_s";
    expectedLog << "subscribed_s 6/0/2/5b5d";
    QCOMPARE(s.log, expectedLog);
    // An ignored reply does not end the connection.
    QCOMPARE(s.client.state, int(tcpclient::STATE_CONNECTED));
}

void TestTcpClient::serverFramesBecomeSignals_data()
{
    // Types 0, 8, 1000 and 0xFFFF raise nothing; a heartbeat (type 0) does not even raise
    // heartbeat_s. An emergency with status -1 is still signalled.
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("signal"); // empty: none

    QTest::newRow("weather") << 1 << 0 << "weather_s";
    QTest::newRow("weather debug") << 7 << 0 << "weatherDebug_s";
    QTest::newRow("subscribe") << 2 << 0 << "subscribe_s";
    QTest::newRow("subscribed") << 6 << 0 << "subscribed_s";
    QTest::newRow("desubscribe") << 3 << 0 << "desubscribe_s";
    QTest::newRow("emergency") << 4 << 0 << "emergency_s";
    QTest::newRow("emergency with a failure status") << 4 << -1 << "emergency_s";
    QTest::newRow("emergency cancel") << 240 << 0 << "emem_cancel_s";
    QTest::newRow("init data") << 5 << 0 << "initclient_s";
    QTest::newRow("subscribe emergency") << 9 << 0 << "subscribeEmergency_s";
    QTest::newRow("heartbeat") << 0 << 0 << "";
    QTest::newRow("type 8") << 8 << 0 << "";
    QTest::newRow("type 1000") << 1000 << 0 << "";
    // 0xFFFF as a signed 16-bit type is -1.
    QTest::newRow("negative type") << 0xFFFF << 0 << "";
}

void TestTcpClient::serverFramesBecomeSignals()
{
    QFETCH(int, type);
    QFETCH(int, status);
    QFETCH(QString, signal);

    ClientOnFakeServer s;
    QVERIFY(s.listening);
    QVERIFY(connectClient(s.client, s.server));

    s.server.sendFrame(type, status, "payload");
    // The DESUBSCRIBE frame after it works as a barrier: once it is signalled, the frame under
    // test has been handled.
    s.server.sendFrame(wsdk::MSG_DESUBSCRIBE, 0, "end");
    QTRY_VERIFY_WITH_TIMEOUT(s.log.contains("desubscribe_s 3/0/3/656e64"), waitMs);

    QStringList expected;
    if (!signal.isEmpty()) {
        // The client reports the type as signed 16 bits, so 0xFFFF would appear as -1. "payload"
        // is 7 bytes, hence the "/7/" in the line.
        const int signedType = qint16(type);
        expected << QStringLiteral("%1 %2/%3/7/7061796c6f6164").arg(signal).arg(signedType).arg(status);
    }
    expected << "desubscribe_s 3/0/3/656e64";
    QCOMPARE(s.log, expected);

    // Nothing is ever answered: the next frame the server sees is the request made now.
    s.client.initclient();
    QVERIFY(s.server.waitForFrames(2));
    QCOMPARE(typesOf(s.server.frames()), QVector<int>({wsdk::MSG_LOGIN, wsdk::MSG_INITCLIENT}));
}

void TestTcpClient::requestsAreSentOnlyWhenConnected()
{
    ClientOnFakeServer s;
    QVERIFY(s.listening);
    // Six requests, sent three times: disconnected, connecting and connected. Only the last round
    // may reach the server.
    auto sendAll = [&s] {
        s.client.subscribe(QStringLiteral("101"), 39.9, 116.4);
        s.client.desubscribe(QStringLiteral("102"), -1.5, 2.25);
        s.client.subscribeEmergency(QStringLiteral("[\"101\"]"), QStringLiteral("[\"rain\"]"));
        s.client.weather(QStringLiteral("北京"), 0.5, 0.25);
        s.client.weatherDebug(QStringLiteral("103"), 1, 2, 300, -1);
        s.client.initclient();
    };

    sendAll(); // disconnected
    s.client.beginConnect();
    // beginConnect() moves to STATE_CONNECTING at once, before any answer from the network.
    QCOMPARE(s.client.state, int(tcpclient::STATE_CONNECTING));
    sendAll(); // connecting
    QVERIFY(connectClient(s.client, s.server));

    sendAll(); // connected
    // Seven frames: the LOGIN and the six requests of the connected round.
    QVERIFY(s.server.waitForFrames(7));
    // Anything sent before the connection was up would have arrived by then.
    const QVector<ClientFrame> frames = s.framesBeforeAMarker();
    // 255 is the LOGIN, first on the connection. The others follow in call order: subscribe 2,
    // desubscribe 3, subscribeEmergency 9, weather 1, weatherDebug 7, initclient 5.
    QCOMPARE(typesOf(frames), QVector<int>({255, 2, 3, 9, 1, 7, 5}));
    for (const ClientFrame& f : frames)
        QVERIFY2(f.wellFormed, qPrintable(QString::number(f.type)));
    QCOMPARE(frames[1].areaId, QByteArray("101"));
    QCOMPARE(frames[1].lat, 39.9);
    QCOMPARE(frames[1].lng, 116.4);
    QCOMPARE(frames[2].areaId, QByteArray("102"));
    QCOMPARE(frames[2].lat, -1.5);
    QCOMPARE(frames[2].lng, 2.25);
    QCOMPARE(frames[3].areaArray, QByteArray("[\"101\"]"));
    QCOMPARE(frames[3].emergencyArray, QByteArray("[\"rain\"]"));
    QCOMPARE(frames[4].areaId, QStringLiteral("北京").toUtf8());
    // weatherDebug() was given 300 and -1 for these fields; each travels as one byte, so 300
    // arrives as 44 (300 − 256) and -1 as 255.
    QCOMPARE(frames[5].currSK, 44);
    QCOMPARE(frames[5].debugSK, 255);
    QCOMPARE(frames[6].bytes, QByteArray::fromHex("0000000700050000000000"));
}

void TestTcpClient::overlongAreaIdIsDropped_data()
{
    QTest::addColumn<QString>("sender");
    QTest::newRow("weather") << "weather";
    QTest::newRow("subscribe") << "subscribe";
    QTest::newRow("desubscribe") << "desubscribe";
    QTest::newRow("weatherDebug") << "weatherDebug";
}

void TestTcpClient::overlongAreaIdIsDropped()
{
    QFETCH(QString, sender);
    ClientOnFakeServer s;
    QVERIFY(s.listening);
    QVERIFY(connectClient(s.client, s.server));

    // Calls the request named by the row, so every sender that takes an area id is checked the
    // same way.
    auto send = [&](const QString& areaid) {
        if (sender == "weather")
            s.client.weather(areaid, 1, 2);
        else if (sender == "subscribe")
            s.client.subscribe(areaid, 1, 2);
        else if (sender == "desubscribe")
            s.client.desubscribe(areaid, 1, 2);
        else
            s.client.weatherDebug(areaid, 1, 2, 3, 4);
    };
    StdoutCapture out;
    // One byte more than the 16-bit length field can express: the request is dropped with a line
    // on standard output and nothing is sent.
    send(QString(65536, QLatin1Char('a')));
    send(QString(65535, QLatin1Char('b'))); // the longest that fits
    QVERIFY(s.server.waitForFrames(2));
    const QVector<ClientFrame> frames = s.framesBeforeAMarker();

    QCOMPARE(out.lines(),
        QStringList{QStringLiteral("tcpclient::%1: area id of 65536 bytes is too long for a frame "
                                   "(at most 65535), request dropped")
                        .arg(sender)});
    // The LOGIN and the 65535-byte request; the overlong one left no trace in the stream.
    QCOMPARE(frames.size(), 2);
    QVERIFY(frames.at(1).wellFormed);
    QCOMPARE(frames.at(1).areaId, QByteArray(65535, 'b'));
    // Dropping a request does not end the connection.
    QCOMPARE(s.client.state, int(tcpclient::STATE_CONNECTED));
}

void TestTcpClient::beginConnectTwice()
{
    ClientOnFakeServer s;
    QVERIFY(s.listening);
    // The timer starts only with beginConnect(), not at construction.
    QVERIFY(!s.client.timer.isActive());
    s.client.beginConnect();
    QCOMPARE(s.client.state, int(tcpclient::STATE_CONNECTING));
    QVERIFY(s.client.timer.isActive());
    QTcpSocket* socket = s.client.socket;
    s.client.beginConnect();
    QCOMPARE(s.client.state, int(tcpclient::STATE_CONNECTING));
    // A second beginConnect() while connecting reuses the same socket and starts no new attempt.
    QCOMPARE(s.client.socket, socket);
    QVERIFY(connectClient(s.client, s.server));
    // Only the LOGIN precedes the marker; a second attempt would have added a second connection
    // and a second LOGIN by then.
    QCOMPARE(s.framesBeforeAMarker().size(), 1); // a second attempt would have connected by then
    QCOMPARE(s.server.connectionCount(), 1);
    QCOMPARE(s.client.timer.interval(), 3600 * 1000);
}

void TestTcpClient::tickKeepsAWorkingConnection()
{
    ClientOnFakeServer s;
    QVERIFY(s.listening);
    QVERIFY(connectClient(s.client, s.server));
    QTcpSocket* socket = s.client.socket;
    // A tick while connected leaves the connection and its socket as they are.
    s.client.checkState();
    QCOMPARE(s.client.socket, socket);
    QCOMPARE(s.client.state, int(tcpclient::STATE_CONNECTED));
    QCOMPARE(s.framesBeforeAMarker().size(), 1); // a new connection would carry the request
    QCOMPARE(s.server.connectionCount(), 1);
    QVERIFY(s.server.hasConnection());
}

void TestTcpClient::failOverToTheNextServer()
{
    const quint16 refused = refusedPort();
    FakePushServer second;
    QVERIFY(second.listen());
    useServers({refused, second.port()});
    tcpclient c;

    StdoutCapture out;
    c.beginConnect();
    // A refused attempt is reported once on standard output, leaves the client disconnected and
    // drops the failing server from the head of the working list.
    QTRY_COMPARE_WITH_TIMEOUT(out.lines().size(), 1, waitMs);
    QCOMPARE(out.lines().at(0),
        QStringLiteral("tcpclient::error{ QAbstractSocket::ConnectionRefusedError: Connection refused }"));
    QCOMPARE(c.state, int(tcpclient::STATE_DISCONNECTED));
    QCOMPARE(c.servers.size(), 1);
    QCOMPARE(c.servers.at(0).port, int(second.port()));

    // The client did not try the next server on its own; it waits for the tick.
    c.checkState(); // the next tick goes to the new head of the list
    QVERIFY(connectClient(c, second));
    QCOMPARE(second.frames().size(), 1);
}

void TestTcpClient::failOverReloadsTheListWhenItRunsOut()
{
    FakePushServer first;
    QVERIFY(first.listen());
    // The port is taken from a server that then stops listening, so the first entry refuses now
    // but can be brought back on the same port.
    const quint16 firstPort = first.port();
    first.stopListening();
    const quint16 secondPort = refusedPort();
    useServers({firstPort, secondPort});
    tcpclient c;

    StdoutCapture out;
    c.beginConnect();
    QTRY_COMPARE_WITH_TIMEOUT(out.lines().size(), 1, waitMs);
    QCOMPARE(c.servers.size(), 1);
    c.checkState();
    QTRY_COMPARE_WITH_TIMEOUT(out.lines().size(), 2, waitMs);
    // Both entries failed and were dropped, so the working list is empty until the next tick
    // reloads it from Settings.
    QVERIFY(c.servers.isEmpty());
    QCOMPARE(c.state, int(tcpclient::STATE_DISCONNECTED));

    // The first server is back; the next tick reloads the list and starts again with it.
    if (!first.listen(QHostAddress::LocalHost, firstPort))
        QSKIP("the first server's port was taken meanwhile");
    c.checkState();
    // The reloaded list has both entries again, and the attempt goes to its head, the first
    // server.
    QCOMPARE(c.servers.size(), 2);
    QVERIFY(connectClient(c, first));
}

void TestTcpClient::noServerListedAtATick()
{
    FakePushServer server;
    QVERIFY(server.listen());
    useServers({refusedPort()});
    tcpclient c;
    StdoutCapture out;
    c.beginConnect();
    QTRY_COMPARE_WITH_TIMEOUT(out.lines().size(), 1, waitMs);
    QVERIFY(c.servers.isEmpty());

    // Settings now lists no server; a tick with an empty list stays disconnected and keeps the
    // timer running, so a later list is picked up. This differs from construction, where an empty
    // list stops the program (emptyServerListStopsTheProgram).
    Settings::instance().setServerInfos({});
    c.checkState();
    QCOMPARE(c.state, int(tcpclient::STATE_DISCONNECTED)); // no attempt without a server
    QVERIFY(c.timer.isActive());

    useServers({server.port()});
    c.checkState();
    QVERIFY(connectClient(c, server));
}

void TestTcpClient::errorLines_data()
{
    // Refused, remote-closed and host-not-found errors are named in the line; every other error is
    // written as "other".
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("prefix");

    QTest::newRow("refused") << int(QAbstractSocket::ConnectionRefusedError)
                             << "tcpclient::error{ QAbstractSocket::ConnectionRefusedError: ";
    QTest::newRow("remote closed") << int(QAbstractSocket::RemoteHostClosedError)
                                   << "tcpclient::error{ QAbstractSocket::RemoteHostClosedError: ";
    QTest::newRow("host not found") << int(QAbstractSocket::HostNotFoundError)
                                    << "tcpclient::error{ QAbstractSocket::HostNotFoundError: ";
    QTest::newRow("timeout") << int(QAbstractSocket::SocketTimeoutError) << "tcpclient::error{ other: ";
    QTest::newRow("network") << int(QAbstractSocket::NetworkError) << "tcpclient::error{ other: ";
    QTest::newRow("unknown") << int(QAbstractSocket::UnknownSocketError) << "tcpclient::error{ other: ";
}

void TestTcpClient::errorLines()
{
    QFETCH(int, error);
    QFETCH(QString, prefix);
    // Two ports that are never connected to: error() is called directly, and the test only looks
    // at which entry it drops.
    useServers({1001, 1002});
    tcpclient c;
    c.state = tcpclient::STATE_CONNECTED;
    // The text the line must end with is the socket's own errorString() at the time error() runs.
    const QString errorText = c.socket->errorString();

    StdoutCapture out;
    c.error(QAbstractSocket::SocketError(error));
    // A single line, ending in " }" and a newline.
    QCOMPARE(out.text(), (prefix + errorText + " }\n").toUtf8());
    QCOMPARE(c.state, int(tcpclient::STATE_DISCONNECTED));
    // The head of the list, 1001, was dropped; 1002 is left for the next tick.
    QCOMPARE(c.servers.size(), 1);
    QCOMPARE(c.servers.at(0).port, 1002);
}

void TestTcpClient::reconnectAfterACloseInTheMiddleOfAFrame()
{
    ClientOnFakeServer s;
    QVERIFY(s.listening);
    QVERIFY(connectClient(s.client, s.server));

    StdoutCapture out;
    // The first 12 bytes of a frame, then the connection closes: a partial frame the client must
    // not deliver.
    s.server.send(FakePushServer::frame(wsdk::MSG_EMERGENCY, 0, "cut short").left(12));
    s.server.closeConnection();
    QTRY_COMPARE_WITH_TIMEOUT(s.client.state, int(tcpclient::STATE_DISCONNECTED), waitMs);
    QCOMPARE(out.lines(),
        QStringList{"tcpclient::error{ QAbstractSocket::RemoteHostClosedError: The remote host "
                    "closed the connection }"});
    QVERIFY(s.client.servers.isEmpty()); // the server in use was dropped

    s.client.checkState(); // reloads the list and connects again
    // The second accepted connection; the partial frame from the first must not be joined with the
    // bytes of the new one.
    QVERIFY(connectClient(s.client, s.server, 2));
    s.server.sendFrame(wsdk::MSG_EMERGENCY, 0, "fresh");
    QTRY_COMPARE_WITH_TIMEOUT(s.log.size(), 1, waitMs);
    // After the one expected message, the marker round trip shows that nothing else was signalled.
    QVERIFY(s.syncFromServer());
    QCOMPARE(s.log, QStringList{"emergency_s 4/0/5/6672657368"});
    QCOMPARE(s.server.framesOfType(wsdk::MSG_LOGIN).size(), 2); // one per connection
}

void TestTcpClient::brokenStreamReconnectsAtTheNextTick()
{
    ClientOnFakeServer s;
    QVERIFY(s.listening);
    QVERIFY(connectClient(s.client, s.server));

    StdoutCapture out;
    QSignalSpy closed(&s.server, &FakePushServer::connectionClosed);
    // A good WEATHER frame, then four bytes the client rejects as a frame length, then a good
    // EMERGENCY frame that must not be delivered.
    s.server.send(FakePushServer::frame(wsdk::MSG_WEATHER, 0, "ok") + QByteArray::fromHex("01000001")
        + FakePushServer::frame(wsdk::MSG_EMERGENCY, 0, "after"));
    // The client drops the connection and makes no new attempt before the tick.
    QVERIFY(closed.wait(waitMs));
    QCOMPARE(s.client.state, int(tcpclient::STATE_DISCONNECTED));
    QCOMPARE(s.client.socket->state(), QAbstractSocket::UnconnectedState);
    // Still the one connection: nothing reconnected before the tick.
    QCOMPARE(s.server.connectionCount(), 1);
    QCOMPARE(out.lines(),
        QStringList{"tcpclient::read{ broken stream: a frame announced a length below 0 or above "
                    "16777216 bytes; reconnecting at the next tick }"});
    // Only the frame before the bad bytes reached the receivers.
    QCOMPARE(s.log, QStringList{"weather_s 1/0/2/6f6b"});

    s.client.checkState();
    QVERIFY(connectClient(s.client, s.server, 2));

    s.server.sendFrame(wsdk::MSG_EMERGENCY, 0, "new");
    QTRY_COMPARE_WITH_TIMEOUT(s.log.size(), 2, waitMs);
    QCOMPARE(s.log.last(), QStringLiteral("emergency_s 4/0/3/6e6577"));
}

void TestTcpClient::failedWriteReconnectsAtTheNextTick()
{
    ClientOnFakeServer s;
    QVERIFY(s.listening);
    char bytes[] = "abc";
    // The failed write makes Qt print this warning; ignoreMessage() keeps the test from treating
    // it as unexpected output.
    QTest::ignoreMessage(QtWarningMsg, "QIODevice::write (QTcpSocket): device not open");
    s.client.write(bytes, 3); // the socket is not open: the write fails
    QCOMPARE(s.client.state, int(tcpclient::STATE_DISCONNECTED));
    // The failed write ends the connection state without starting a new attempt; the running timer
    // leaves the reconnect to the next tick.
    QCOMPARE(s.client.socket->state(), QAbstractSocket::UnconnectedState); // no attempt yet
    QVERIFY(s.client.timer.isActive());
    s.client.checkState();
    QVERIFY(connectClient(s.client, s.server));
    QCOMPARE(s.server.frames().size(), 1);
}

void TestTcpClient::connectFailures_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text");

    const QString closed = QStringLiteral("The remote host closed the connection");
    // Maps an errno from a failed connect() to a socket error and its text. ECONNRESET and
    // ENOTCONN both read as the remote host closing. Anything not listed, EMFILE here, becomes
    // UnknownSocketError with the system's text for that code.
    QTest::newRow("refused") << ECONNREFUSED << int(QAbstractSocket::ConnectionRefusedError) << "Connection refused";
    QTest::newRow("reset") << ECONNRESET << int(QAbstractSocket::RemoteHostClosedError) << closed;
    QTest::newRow("no peer left") << ENOTCONN << int(QAbstractSocket::RemoteHostClosedError) << closed;
    QTest::newRow("timed out") << ETIMEDOUT << int(QAbstractSocket::NetworkError) << "Connection timed out";
    QTest::newRow("host unreachable") << EHOSTUNREACH << int(QAbstractSocket::NetworkError) << "Host unreachable";
    QTest::newRow("network unreachable") << ENETUNREACH << int(QAbstractSocket::NetworkError) << "Network unreachable";
    QTest::newRow("not permitted") << EPERM << int(QAbstractSocket::SocketAccessError) << "Permission denied";
    QTest::newRow("anything else") << EMFILE << int(QAbstractSocket::UnknownSocketError) << qt_error_string(EMFILE);
}

void TestTcpClient::connectFailures()
{
    QFETCH(int, code);
    const wsdk::ConnectFailure failure = wsdk::connectFailure(code);
    QTEST(int(failure.error), "error");
    QTEST(failure.text, "text");
}

void TestTcpClient::reconnectWaitsForTheTick_data()
{
    QTest::addColumn<QString>("failure");
    // Each row's failure must produce this same line for every failed connection, and no other
    // line.
    QTest::addColumn<QString>("line"); // how each failed connection is reported

    const QString closedLine
        = "tcpclient::error{ QAbstractSocket::RemoteHostClosedError: The remote host closed the connection }";
    QTest::newRow("broken stream") << "broken"
                                   << "tcpclient::read{ broken stream: a frame announced a length below 0 or above "
                                      "16777216 bytes; reconnecting at the next tick }";
    QTest::newRow("refused") << "refused"
                             << "tcpclient::error{ QAbstractSocket::ConnectionRefusedError: Connection refused }";
    QTest::newRow("closed by the server") << "closed" << closedLine;
    QTest::newRow("silent in the middle of a frame") << "silent" << silenceLine(100);
    QTest::newRow("reset as soon as accepted") << "reset at accept" << closedLine;
    QTest::newRow("reset right after the log-in reply") << "reset after login" << closedLine;
}

// Whatever ends a connection or an attempt, the client makes one attempt at beginConnect and at
// most one at each tick: never one between two ticks, however fast the server fails it.
void TestTcpClient::reconnectWaitsForTheTick()
{
    QFETCH(QString, failure);
    QFETCH(QString, line);

    buildconfig::Values v = buildconfig::values();
    // Ticks every 150 ms. The silence limit is 100 ms only for the "silent" row and one hour for
    // the others, so silence cannot end their connections.
    v.reconnectIntervalMs = 150;
    v.silenceLimitMs = failure == "silent" ? 100 : 3600 * 1000;
    buildconfig::ScopedOverride shortTicks(v);

    FakePushServer server;
    QVERIFY(server.listen());
    useServers({server.port()});
    // Stopped after the port was stored, so every attempt is refused.
    if (failure == "refused")
        server.stopListening();
    server.setBreakEveryStream(failure == "broken");
    server.setResetAtAccept(failure == "reset at accept");
    server.setResetAfterLoginReply(failure == "reset after login");
    // Closing or going silent is triggered by the LOGIN, so each accepted connection fails right
    // after the client has logged in.
    connect(&server, &FakePushServer::frameReceived, &server, [&server, failure](const ClientFrame& f) {
        if (f.type != wsdk::MSG_LOGIN)
            return;
        if (failure == "closed")
            server.closeConnection();
        else if (failure == "silent")
            server.fallSilentMidFrame();
    });

    // At each tick, once it has made its attempt: the attempts the client has made (connect()
    // calls) and the connections the server has accepted, both counted from the start.
    tcpclient c;
    QVector<unsigned> attempts;
    QVector<int> accepted;
    // Reads the client's attempt count and the server's accepted connections at each timeout of
    // the client's timer.
    connect(&c.timer, &QTimer::timeout, &c, [&] {
        attempts << c.attempts;
        accepted << server.connectionCount();
    });

    StdoutCapture out;
    c.beginConnect();
    const int ticks = 6;
    QTRY_VERIFY_WITH_TIMEOUT(
        attempts.size() >= ticks && c.attempts >= 3 && (failure == "refused" || server.connectionCount() >= 3), waitMs);
    for (int tick = 1; tick <= attempts.size(); ++tick) {
        // Before tick 1 the client has made the one attempt of beginConnect(). Each tick may add
        // at most one, so with 3 attempts recorded at tick 3, tick 4 may show at most 4.
        const unsigned before = tick == 1 ? 1 : attempts[tick - 2];
        QVERIFY2(attempts[tick - 1] <= before + 1,
            qPrintable(
                QStringLiteral("%1 attempts at tick %2, %3 before").arg(attempts[tick - 1]).arg(tick).arg(before)));
        // Connections accepted by tick n come from beginConnect() plus at most one per tick: at
        // most n + 1.
        QVERIFY2(accepted[tick - 1] <= tick + 1,
            qPrintable(QStringLiteral("%1 connections accepted by tick %2").arg(accepted[tick - 1]).arg(tick)));
    }
    const QStringList lines = out.lines();
    QVERIFY(lines.size() >= 3);
    // Every line on standard output is the row's failure line, so there was no other kind of
    // report.
    for (const QString& l : lines)
        QCOMPARE(l, line);
}

void TestTcpClient::failuresReachTheLogOnce_data()
{
    QTest::addColumn<QString>("failure");
    // "closed after login" expects a "lost" record and a "back" record, once each, because every
    // connection logs in, is answered and then closed. With a repeat time of 0, every refused
    // attempt must be recorded.
    QTest::addColumn<int>("repeatMs"); // the same failure is recorded at most once in this time
    QTest::addColumn<QStringList>("records"); // "%1" stands for the server; empty: one per failure line

    const int hour = 3600 * 1000;
    QTest::newRow("refused") << "refused" << hour
                             << QStringList{"ERROR push connection to %1 failed: Connection refused"};
    QTest::newRow("reset as soon as accepted")
        << "reset at accept" << hour
        << QStringList{"ERROR push connection to %1 failed: The remote host closed the connection"};
    QTest::newRow("closed after the log-in reply")
        << "closed after login" << hour
        << QStringList{"ERROR push connection to %1 lost: The remote host closed the connection",
               "INFO push connection to %1 is back"};
    QTest::newRow("refused, every repeat recorded") << "refused" << 0 << QStringList();
}

// A server that fails every connection for several ticks: the log is told once (and once that
// the connection is back), not at every tick; the repeat interval comes from the built-in values.
void TestTcpClient::failuresReachTheLogOnce()
{
    QFETCH(QString, failure);
    QFETCH(int, repeatMs);
    QFETCH(QStringList, records);

    buildconfig::Values v = buildconfig::values();
    // Ticks every 100 ms; failureRepeatLogMs decides how often the same failure may reach the log
    // again.
    v.reconnectIntervalMs = 100;
    v.failureRepeatLogMs = repeatMs;
    buildconfig::ScopedOverride values(v);
    FakePushServer server;
    QVERIFY(server.listen());
    const QString name = QStringLiteral("127.0.0.1:%1").arg(server.port());
    useServers({server.port()});
    if (failure == "refused")
        server.stopListening();
    server.setResetAtAccept(failure == "reset at accept");
    // Every LOGIN is answered and then cut off; only the "closed after login" row gets far enough
    // for a LOGIN to arrive.
    connect(&server, &FakePushServer::frameReceived, &server, [&server](const ClientFrame& f) {
        if (f.type != wsdk::MSG_LOGIN)
            return;
        server.sendFrame(wsdk::MSG_LOGIN, 0, "answered");
        server.closeConnection();
    });

    TickingClient t;
    // Enough ticks and attempts that a failure logged at every tick would show up as several
    // records.
    QTRY_VERIFY_WITH_TIMEOUT(t.ticks >= 5 && t.c.attempts >= 4, waitMs);
    if (failure != "refused")
        QTRY_VERIFY_WITH_TIMEOUT(server.connectionCount() >= 4, waitMs);
    if (failure == "closed after login")
        QTRY_VERIFY_WITH_TIMEOUT(server.framesOfType(wsdk::MSG_LOGIN).size() >= 3, waitMs);

    if (records.isEmpty()) {
        // Stopping the timer freezes the number of attempts, so the records can be compared with
        // the lines on standard output.
        t.c.timer.stop();
        QTRY_COMPARE_WITH_TIMEOUT(t.c.state, int(tcpclient::STATE_DISCONNECTED), waitMs);
        const QStringList lines = t.out.lines();
        QVERIFY(lines.size() >= 4);
        QStringList each;
        for (int i = 0; i < lines.size(); ++i)
            each << QStringLiteral("ERROR push connection to %1 failed: Connection refused").arg(name);
        QCOMPARE(errorLog(t.capture), each);
        return;
    }
    for (QString& r : records)
        r = r.arg(name);
    QTRY_COMPARE_WITH_TIMEOUT(errorLog(t.capture), records, waitMs);
}

// A connection back after failures is recorded once, when the server answers the log-in.
void TestTcpClient::recoveryIsRecordedOnce()
{
    buildconfig::Values v = buildconfig::values();
    v.reconnectIntervalMs = 100;
    buildconfig::ScopedOverride values(v);
    FakePushServer server;
    QVERIFY(server.listen());
    const QString name = QStringLiteral("127.0.0.1:%1").arg(server.port());
    useServers({server.port()});
    server.setResetAtAccept(true);

    TickingClient t;
    // Three accepted connections reset at once: a run of failures, which should have been logged
    // only once.
    QTRY_VERIFY_WITH_TIMEOUT(t.ticks >= 3 && server.connectionCount() >= 3, waitMs);

    server.setResetAtAccept(false);
    // From now on every LOGIN is answered, which is the moment the connection counts as back.
    connect(&server, &FakePushServer::frameReceived, &server, [&server](const ClientFrame& f) {
        if (f.type == wsdk::MSG_LOGIN)
            server.sendFrame(wsdk::MSG_LOGIN, 0, "answered");
    });
    const QStringList expected{"ERROR push connection to " + name + " failed: The remote host closed the connection",
        "INFO push connection to " + name + " is back"};
    QTRY_COMPARE_WITH_TIMEOUT(errorLog(t.capture), expected, waitMs);
    const int backAt = t.ticks;
    // Three more ticks while connected must add no record, neither a repeated "back" nor anything
    // else.
    QTRY_VERIFY_WITH_TIMEOUT(t.ticks >= backAt + 3, waitMs);
    QCOMPARE(t.c.state, int(tcpclient::STATE_CONNECTED));
    QCOMPARE(errorLog(t.capture), expected);
}

void TestTcpClient::heartbeatsKeepAConnection()
{
    buildconfig::Values v = buildconfig::values();
    v.silenceLimitMs = 1000;
    buildconfig::ScopedOverride shortSilence(v);
    ClientOnFakeServer s;
    QVERIFY(s.listening);
    // A heartbeat every 20 ms, with a silence limit of 1000 ms.
    s.server.setHeartbeatInterval(20);
    StdoutCapture out;
    QVERIFY(connectClient(s.client, s.server));

    // Heartbeats over more than the silence limit, and no other traffic.
    QSignalSpy heartbeats(&s.server, &FakePushServer::heartbeatSent);
    // 75 heartbeats at 20 ms take about 1500 ms, longer than the 1000 ms limit, so the heartbeats
    // alone kept the connection.
    QTRY_VERIFY_WITH_TIMEOUT(heartbeats.count() >= 75, waitMs);
    QCOMPARE(s.client.state, int(tcpclient::STATE_CONNECTED));
    QCOMPARE(s.server.connectionCount(), 1);
    QVERIFY(s.server.hasConnection());
    QVERIFY(out.lines().isEmpty());
    // Heartbeats reach no receiver and write no line.
    QVERIFY(s.log.isEmpty());

    // Once they stop, the connection is dropped after the silence limit.
    s.server.setHeartbeatInterval(0);
    QTRY_COMPARE_WITH_TIMEOUT(s.client.state, int(tcpclient::STATE_DISCONNECTED), waitMs);
    QCOMPARE(out.lines(), QStringList{silenceLine(1000)});
}

void TestTcpClient::liveFollowsTheLogInAndEveryEnd_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("closed by the server") << "closed";
    QTest::newRow("broken stream") << "broken";
    QTest::newRow("silence") << "silent";
}

// The connection is live from the server's acceptance of the log-in until whatever ends it, and
// live again once the next connection's log-in is accepted: each change is signalled once.
void TestTcpClient::liveFollowsTheLogInAndEveryEnd()
{
    QFETCH(QString, end);
    buildconfig::Values v = buildconfig::values();
    // Only the "silent" row shortens the limit; the heartbeats are switched off below, so that
    // connection ends by silence.
    if (end == "silent")
        v.silenceLimitMs = 500;
    buildconfig::ScopedOverride silence(v);
    ClientOnFakeServer s;
    QVERIFY(s.listening);
    s.server.setHeartbeatInterval(0);
    QSignalSpy live(&s.client, &tcpclient::live_s);
    StdoutCapture out;
    QVERIFY(connectClient(s.client, s.server));
    // A TCP connection with a LOGIN sent is not yet live; the server's answer makes it live.
    QVERIFY(live.isEmpty()); // connected, the log-in not yet answered

    s.server.sendFrame(wsdk::MSG_LOGIN, 0, "answered");
    QTRY_COMPARE_WITH_TIMEOUT(live.size(), 1, waitMs);
    QCOMPARE(live[0][0].toBool(), true);

    if (end == "closed")
        s.server.closeConnection();
    else if (end == "broken")
        s.server.send(QByteArray::fromHex("01000001"));
    QTRY_COMPARE_WITH_TIMEOUT(live.size(), 2, waitMs);
    QCOMPARE(live[1][0].toBool(), false);
    QCOMPARE(s.client.state, int(tcpclient::STATE_DISCONNECTED));

    s.client.checkState();
    QVERIFY(connectClient(s.client, s.server, 2));
    // The new connection is not live until its own log-in is answered.
    QCOMPARE(live.size(), 2);
    s.server.sendFrame(wsdk::MSG_LOGIN, 0, "answered");
    QTRY_VERIFY_WITH_TIMEOUT(live.size() >= 3, waitMs);
    QCOMPARE(live[2][0].toBool(), true);
}

void TestTcpClient::heartbeatsAfterHalfAFrameAreSilence()
{
    buildconfig::Values v = buildconfig::values();
    v.silenceLimitMs = 1000;
    buildconfig::ScopedOverride shortSilence(v);
    ClientOnFakeServer s;
    QVERIFY(s.listening);
    s.server.setHeartbeatInterval(20);
    StdoutCapture out;
    QVERIFY(connectClient(s.client, s.server));

    // Half of a large frame, then nothing but heartbeats: their bytes only fill the frame's body.
    const QByteArray large = FakePushServer::frame(wsdk::MSG_EMERGENCY, 0, QByteArray(1 << 20, 'w'));
    s.server.send(large.left(100));
    QSignalSpy heartbeats(&s.server, &FakePushServer::heartbeatSent);
    QTRY_COMPARE_WITH_TIMEOUT(s.client.state, int(tcpclient::STATE_DISCONNECTED), waitMs);
    // The heartbeats kept bytes arriving, but they only filled the large frame's body; no frame
    // completed, so after 1000 ms the silence limit ended the connection.
    QVERIFY(heartbeats.count() >= 10); // bytes kept arriving meanwhile
    QCOMPARE(out.lines(), QStringList{silenceLine(1000)});
    // The half frame and the heartbeats swallowed by it reached no receiver.
    QVERIFY(s.log.isEmpty());
}

void TestTcpClient::keepAliveIsOn_data()
{
    QTest::addColumn<int>("idle");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("probes");

    const buildconfig::Values& built = buildconfig::builtIn();
    // The built-in values and a replacement; either must reach the socket, so the client takes
    // them from the values in force when it connects.
    QTest::newRow("built in") << built.keepAliveIdleSecs << built.keepAliveIntervalSecs << built.keepAliveProbes;
    QTest::newRow("replaced") << 7 << 5 << 2;
}

void TestTcpClient::keepAliveIsOn()
{
    QFETCH(int, idle);
    QFETCH(int, interval);
    QFETCH(int, probes);
    buildconfig::Values v = buildconfig::values();
    v.keepAliveIdleSecs = idle;
    v.keepAliveIntervalSecs = interval;
    v.keepAliveProbes = probes;
    buildconfig::ScopedOverride keepAlive(v);

    ClientOnFakeServer s;
    QVERIFY(s.listening);
    QVERIFY(connectClient(s.client, s.server));
    const int fd = int(s.client.socket->socketDescriptor());
    // Reads one integer option of the client's socket; -1 when getsockopt() fails.
    auto option = [fd](int level, int name) {
        int value = -1;
        socklen_t size = sizeof value;
        return ::getsockopt(fd, level, name, &value, &size) == 0 ? value : -1;
    };
    QCOMPARE(option(SOL_SOCKET, SO_KEEPALIVE), 1);
    QCOMPARE(option(IPPROTO_TCP, TCP_KEEPIDLE), idle);
    QCOMPARE(option(IPPROTO_TCP, TCP_KEEPINTVL), interval);
    QCOMPARE(option(IPPROTO_TCP, TCP_KEEPCNT), probes);
}

void TestTcpClient::pendingAttemptAtATickFailsOver()
{
    FakePushServer blackHole;
    // A server whose connections are never accepted, so the client's attempt stays pending.
    QVERIFY(blackHole.listenNeverAccepting());
    FakePushServer second;
    QVERIFY(second.listen());
    useServers({blackHole.port(), second.port()});
    tcpclient c;

    StdoutCapture out;
    c.beginConnect();
    // The pending attempt is held in `attempt` until it has an outcome.
    QVERIFY(c.attempt); // under way: the black hole never answers
    // A tick that finds the attempt still pending gives up on that server, writes one line, drops
    // it from the list and tries the next.
    c.checkState(); // the tick finds the attempt still pending
    QCOMPARE(out.lines(),
        QStringList{QStringLiteral("tcpclient::checkState{ no answer from 127.0.0.1:%1 before the tick; trying the "
                                   "next server }")
                        .arg(blackHole.port())});
    QCOMPARE(c.servers.size(), 1);
    QCOMPARE(c.servers.at(0).port, int(second.port()));
    QVERIFY(connectClient(c, second));
    // The black hole never accepted a connection; the client connected to the second server
    // without waiting for a timeout.
    QCOMPARE(blackHole.connectionCount(), 0);
}

void TestTcpClient::hostNameFailsOverAcrossItsAddresses_data()
{
    // The addresses the name resolves to, in order: "server" is the push server (127.0.0.1),
    // "black hole" an address that never answers (127.0.0.2), "refused" one that refuses
    // (127.0.0.3), all at the server's port.
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<int>("ticks"); // ticks until the client is connected

    // The number of ticks equals the failed addresses before the working one. Refused and
    // black-holed addresses alike each cost one tick. For "black hole, refused, server", tick 1
    // leaves the black hole and the refused address fails, and tick 2 reaches the server.
    QTest::newRow("first address black-holed") << QStringList{"black hole", "server"} << 1;
    QTest::newRow("first address refuses") << QStringList{"refused", "server"} << 1;
    QTest::newRow("first address works") << QStringList{"server", "black hole"} << 0;
    QTest::newRow("black-holed, refusing, working") << QStringList{"black hole", "refused", "server"} << 2;
}

void TestTcpClient::hostNameFailsOverAcrossItsAddresses()
{
    QFETCH(QStringList, addresses);
    QFETCH(int, ticks);
    const QMap<QString, QString> addressOf{
        {"server", "127.0.0.1"}, {"black hole", "127.0.0.2"}, {"refused", "127.0.0.3"}};

    FakePushServer server;
    QVERIFY(server.listen());
    FakePushServer blackHole;
    QVERIFY(blackHole.listenNeverAccepting(QHostAddress(addressOf["black hole"]), server.port()));
    // A host name, not an address: the client must look it up and try its addresses.
    const QVector<ServerInfo> stored{ServerInfo{QStringLiteral("push.example"), server.port()}};
    Settings::instance().setServerInfos(stored);
    tcpclient c;
    QStringList resolved;
    for (const QString& a : addresses)
        resolved << addressOf[a];
    QStringList asked;
    // Replaces the system's lookup with the table, which answers with the row's addresses in
    // order.
    c.lookupHost = hostTable(&c, {{QStringLiteral("push.example"), resolved}}, asked);

    StdoutCapture out;
    c.beginConnect();
    int ticked = 0;
    for (;;) {
        // Until the attempt has an outcome: connected, failed, or pending at the black hole.
        QVERIFY(QTest::qWaitFor(
            [&] {
                // The list's head holds the black-hole address while that attempt hangs: the
                // name's addresses take its place in the working list.
                return c.state != tcpclient::STATE_CONNECTING
                    || (c.attempt && !c.servers.isEmpty() && c.servers.first().host == addressOf["black hole"]);
            },
            waitMs));
        // Ends when connected; also ends after more ticks than the row allows, so the comparison
        // below fails instead of looping.
        if (c.state == tcpclient::STATE_CONNECTED || ticked > ticks)
            break;
        c.checkState();
        ++ticked;
    }
    QCOMPARE(ticked, ticks);
    QCOMPARE(c.state, int(tcpclient::STATE_CONNECTED));
    QCOMPARE(c.socket->peerAddress(), QHostAddress(addressOf["server"]));
    QVERIFY(connectClient(c, server));
    // One lookup for the whole round, not one per address.
    QCOMPARE(asked, QStringList{"push.example"});
    QCOMPARE(blackHole.connectionCount(), 0);
    // The stored list keeps the name: the next round looks it up again.
    QCOMPARE(Settings::instance().getServerInfos().size(), 1);
    QCOMPARE(Settings::instance().getServerInfos().at(0).host, QStringLiteral("push.example"));
}

void TestTcpClient::unresolvedHostNameFailsOver()
{
    FakePushServer server;
    QVERIFY(server.listen());
    Settings::instance().setServerInfos(
        {ServerInfo{QStringLiteral("nowhere.example"), server.port()}, local(server.port())});
    tcpclient c;
    QStringList asked;
    c.lookupHost = hostTable(&c, {}, asked);

    StdoutCapture out;
    c.beginConnect();
    // The failed lookup is reported once, as a HostNotFoundError line with the lookup's own text.
    QTRY_COMPARE_WITH_TIMEOUT(out.lines().size(), 1, waitMs);
    QCOMPARE(
        out.lines().at(0), QStringLiteral("tcpclient::error{ QAbstractSocket::HostNotFoundError: Host not found }"));
    QCOMPARE(c.state, int(tcpclient::STATE_DISCONNECTED));
    QCOMPARE(asked, QStringList{"nowhere.example"});
    // The name was dropped, so the tick reaches the server by address.
    c.checkState();
    QVERIFY(connectClient(c, server));
}

void TestTcpClient::readWithNothingToRead()
{
    useServers({1001});
    tcpclient c;
    QStringList log;
    recordSignals(c, log);
    // read() on a client that never connected: nothing is queued, no signal is raised and no busy
    // flag is left set.
    c.read();
    QVERIFY(c.readQueue.isEmpty());
    QVERIFY(!c.busy);
    QVERIFY(log.isEmpty());
    QCOMPARE(c.state, int(tcpclient::STATE_DISCONNECTED));
}

void TestTcpClient::nestedEventLoopInAHandler()
{
    ClientOnFakeServer s;
    QVERIFY(s.listening);
    QVERIFY(connectClient(s.client, s.server));

    const int count = 40;
    auto warning = [](int i) { return FakePushServer::frame(wsdk::MSG_EMERGENCY, 0, QByteArray::number(i)); };
    bool arrivedWhileNested = false;
    int signalsWhileNested = -1;
    // The handler for message "0" runs a nested event loop, as a page's modal dialog would, while
    // more data arrives.
    QObject::connect(&s.client, &tcpclient::emergency_s, &s.client, [&](wsdk::result r) {
        if (r.data != "0")
            return;
        // As a modal dialog opened by a page would: more data arrives during a nested loop.
        QByteArray rest;
        for (int i = 2; i < count; ++i)
            rest += warning(i);
        const int before = s.log.size();
        // Messages 2 to 39, split across several writes; message 1 is already waiting, sent in the
        // same chunk as message 0.
        s.server.sendSplit(rest, {5, 40, 41, 100}, 1);
        arrivedWhileNested = spinNestedLoop(
            [&] { return s.client.socket->bytesAvailable() == rest.size() || !s.client.readQueue.isEmpty(); });
        // Counts what was signalled during the nested loop; it must be nothing, so the client does
        // not hand on messages again while a handler runs.
        signalsWhileNested = s.log.size() - before;
    });

    // Two messages in one chunk: message 1 is only handed on after the handler for 0 has returned.
    s.server.send(warning(0) + warning(1)); // one chunk: the second message waits for the handler
    QTRY_COMPARE_WITH_TIMEOUT(s.log.size(), count, waitMs);
    QVERIFY(s.syncFromServer());

    QVERIFY(arrivedWhileNested);
    QCOMPARE(signalsWhileNested, 0); // nothing was fed while the handler ran
    QStringList expected;
    for (int i = 0; i < count; ++i)
        expected << "emergency_s "
                + describeResult(wsdk::result(
                    reinterpret_cast<const unsigned char*>(warning(i).constData() + 4), warning(i).size() - 4));
    // All 40 messages arrived in the order sent, none lost or doubled around the nested loop.
    QCOMPARE(s.log, expected);
    QVERIFY(!s.client.busy);
    QCOMPARE(s.client.state, int(tcpclient::STATE_CONNECTED));
}

void TestTcpClient::reconnectInsideAHandlerDropsTheOldStream()
{
    ClientOnFakeServer s;
    QVERIFY(s.listening);
    QVERIFY(connectClient(s.client, s.server));

    StdoutCapture out;
    bool replaced = false;
    bool oldSocketGone = false;
    // Starts true so that a handler that never ran also fails the check below.
    bool oldSocketGoneDuringHandler = true;
    QObject::connect(&s.client, &tcpclient::weather_s, &s.client, [&](wsdk::result r) {
        if (r.data != "first")
            return;
        // During a nested loop the connection drops, a tick replaces it and the new one sends.
        QObject::connect(s.client.socket, &QObject::destroyed, [&] { oldSocketGone = true; });
        s.server.send(FakePushServer::frame(wsdk::MSG_EMERGENCY, 0, "old, received meanwhile"));
        spinNestedLoop([&] { return s.client.socket->bytesAvailable() > 0 || !s.client.readQueue.isEmpty(); });
        s.server.closeConnection();
        spinNestedLoop([&] { return s.client.state == tcpclient::STATE_DISCONNECTED; });
        // Queued with a zero delay, so the tick runs inside the nested loop that follows.
        QTimer::singleShot(0, &s.client, &tcpclient::checkState); // the tick, inside the nested loop
        // Two accepted connections and two LOGIN frames: the tick has made the new connection.
        spinNestedLoop([&] { return s.server.connectionCount() == 2 && s.server.frames().size() == 2; });
        s.server.sendFrame(wsdk::MSG_EMERGENCY, 0, "new");
        // Waits until the new connection's message has been queued for handing on.
        replaced = spinNestedLoop([&] { return !s.client.readQueue.isEmpty(); });
        // The handler runs inside the old socket's readyRead: it must outlive the handler.
        oldSocketGoneDuringHandler = oldSocketGone;
    });

    // The first chunk: a message, a whole old message behind it and the start of a third.
    const QByteArray tail = FakePushServer::frame(wsdk::MSG_EMERGENCY, 0, "old, in the same chunk")
        + FakePushServer::frame(wsdk::MSG_SUBSCRIBE, 0, "old, cut").left(9);
    s.server.send(FakePushServer::frame(wsdk::MSG_WEATHER, 0, "first") + tail);
    QTRY_COMPARE_WITH_TIMEOUT(s.log.size(), 2, waitMs);
    QVERIFY(s.syncFromServer());

    QVERIFY(replaced);
    QVERIFY(!oldSocketGoneDuringHandler);
    QTRY_VERIFY_WITH_TIMEOUT(oldSocketGone, waitMs);
    // Only "first" and the new connection's "new" were signalled. Every old message, whether whole
    // in the first chunk, received during the handler or cut short, was dropped with the old
    // stream.
    QCOMPARE(s.log, QStringList({"weather_s 1/0/5/6669727374", "emergency_s 4/0/3/6e6577"}));
    QCOMPARE(s.server.framesOfType(wsdk::MSG_LOGIN).size(), 2);
    QCOMPARE(s.client.state, int(tcpclient::STATE_CONNECTED));
    QCOMPARE(s.client.socket->state(), QAbstractSocket::ConnectedState);
    // The old socket, kept for as long as the handler ran, has been disposed of since.
    QVERIFY(s.client.retiredSockets.isEmpty());

    // The new connection's stream stays in step.
    s.server.sendFrame(wsdk::MSG_SUBSCRIBE, 0, "next");
    QTRY_COMPARE_WITH_TIMEOUT(s.log.size(), 3, waitMs);
    QCOMPARE(s.log.last(), QStringLiteral("subscribe_s 2/0/4/6e657874"));
}

void TestTcpClient::eventsRunBetweenSlicesOfABurst_data()
{
    QTest::addColumn<int>("sliceFrames");
    QTest::addColumn<int>("sliceMs");

    // One row limits slices to ten frames and one to a single frame, each with an hour of time.
    // The last row allows a million frames but no time, so each slice ends after its first frame.
    QTest::newRow("ten frames a slice") << 10 << 3600 * 1000;
    QTest::newRow("one frame a slice") << 1 << 3600 * 1000;
    QTest::newRow("no time for more than one") << 1000000 << 0;
}

void TestTcpClient::eventsRunBetweenSlicesOfABurst()
{
    QFETCH(int, sliceFrames);
    QFETCH(int, sliceMs);
    buildconfig::Values v = buildconfig::values();
    v.readSliceFrames = sliceFrames;
    v.readSliceMs = sliceMs;
    buildconfig::ScopedOverride slices(v);
    ClientOnFakeServer s;
    QVERIFY(s.listening);
    QVERIFY(connectClient(s.client, s.server));

    // 300 messages: message 0 alone first, then 1 to 299 as one burst.
    const int count = 300;
    auto warning = [](int i) { return FakePushServer::frame(wsdk::MSG_EMERGENCY, 0, QByteArray::number(i)); };
    QByteArray rest;
    for (int i = 1; i < count; ++i)
        rest += warning(i);
    // A timer started while the first message is handled, when the whole burst is waiting.
    QTimer other;
    other.setSingleShot(true);
    other.setInterval(0);
    int handledWhenTheTimerRan = -1;
    connect(&other, &QTimer::timeout, &other, [&] { handledWhenTheTimerRan = s.log.size(); });
    QObject::connect(&s.client, &tcpclient::emergency_s, &s.client, [&](wsdk::result r) {
        if (r.data != "0")
            return;
        s.server.send(rest);
        // Waits until the whole burst is waiting in the socket before starting the timer, so the
        // timer competes with the complete burst.
        spinNestedLoop([&] { return s.client.socket->bytesAvailable() == rest.size(); });
        // A zero-interval timer started now can only run between slices: `handledWhenTheTimerRan`
        // shows how many messages had been handed on by then.
        other.start();
    });

    s.server.send(warning(0));
    QTRY_COMPARE_WITH_TIMEOUT(s.log.size(), count, waitMs);
    // The timer must have run after some messages and before all 300, so the burst was not handed
    // on in one stretch.
    QVERIFY2(handledWhenTheTimerRan > 0 && handledWhenTheTimerRan < count,
        qPrintable(QStringLiteral("the timer ran after %1 of %2 messages").arg(handledWhenTheTimerRan).arg(count)));
    for (int i = 0; i < count; ++i)
        QCOMPARE(s.log[i],
            "emergency_s "
                + describeResult(wsdk::result(
                    reinterpret_cast<const unsigned char*>(warning(i).constData() + 4), warning(i).size() - 4)));
    QVERIFY(s.syncFromServer());
    // The burst was handled to its end and the client is no longer busy.
    QVERIFY(!s.client.busy);
}

void TestTcpClient::sliceFramesFollowTheCostOfTheLastSlice_data()
{
    // The next frame limit is `handled` scaled by budget over cost. It is capped at twice
    // `handled` and at `most`, and it is at least 1. With nothing handled the current limit stays,
    // capped at `most`. With no budget the limit is 1.
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("handled");
    QTest::addColumn<qint64>("tookNs");
    QTest::addColumn<qint64>("budgetNs");
    QTest::addColumn<int>("most");
    QTest::addColumn<int>("next");

    const qint64 ms = 1000000;
    QTest::newRow("cost fits the budget exactly") << 100 << 100 << 40 * ms << 40 * ms << 2000 << 100;
    // 100 frames took 80 ms of a 40 ms budget: 100 × 40 / 80 = 50.
    QTest::newRow("twice the budget: half as many") << 100 << 100 << 80 * ms << 40 * ms << 2000 << 50;
    // 100 frames in 4 ms would scale to 1000, but the limit may at most double: 200.
    QTest::newRow("a tenth of the budget: at most twice as many") << 100 << 100 << 4 * ms << 40 * ms << 2000 << 200;
    // 1500 frames in 1 ms would scale to 60000 and doubling allows 3000, but `most` caps it at
    // 2000.
    QTest::newRow("cheap frames: never above the most") << 1500 << 1500 << 1 * ms << 40 * ms << 2000 << 2000;
    // A single frame that took 900 ms scales to 0.04 frames, but the limit never drops below 1.
    QTest::newRow("one frame over the budget: still one") << 8 << 1 << 900 * ms << 40 * ms << 2000 << 1;
    // The queue ran empty after 3 frames in no measurable time, so doubling bounds it: 6.
    QTest::newRow("a slice cut short by an empty queue: twice what it handled")
        << 2000 << 3 << qint64(0) << 40 * ms << 2000 << 6;
    QTest::newRow("nothing handed on: the limit stays") << 37 << 0 << 5 * ms << 40 * ms << 2000 << 37;
    // Nothing handed on, so the current 3000 is kept, but capped at `most`: 2000.
    QTest::newRow("nothing handed on, limit above the most") << 3000 << 0 << qint64(0) << 40 * ms << 2000 << 2000;
    QTest::newRow("no budget: one frame") << 100 << 100 << 10 * ms << qint64(0) << 2000 << 1;
    // A `most` of 0 is treated as 1.
    QTest::newRow("most below one counts as one") << 5 << 5 << qint64(1) << 40 * ms << 0 << 1;
}

void TestTcpClient::sliceFramesFollowTheCostOfTheLastSlice()
{
    QFETCH(int, current);
    QFETCH(int, handled);
    QFETCH(qint64, tookNs);
    QFETCH(qint64, budgetNs);
    QFETCH(int, most);
    QFETCH(int, next);
    QCOMPARE(wsdk::nextSliceFrames(current, handled, tookNs, budgetNs, most), next);
}

// The messages of a burst reach the receivers in slices, each followed by one handedOn_s; a
// slice hands on at most twice the messages of the one before it (the frame limit grows with
// what the slices showed, not at once to the most), and never more than the most.
void TestTcpClient::eachSliceEndsInOneHandOverSignal()
{
    buildconfig::Values v = buildconfig::values();
    // The limit may grow to ten frames a slice, with an hour of time, so only the frame limit
    // decides where a slice ends.
    v.readSliceFrames = 10;
    v.readSliceMs = 3600 * 1000;
    buildconfig::ScopedOverride slices(v);
    ClientOnFakeServer s;
    QVERIFY(s.listening);
    QVERIFY(connectClient(s.client, s.server));
    // The marker round trip settles the client and leaves a slice of one message as the last
    // before the burst.
    QVERIFY(s.syncFromServer());
    s.log.clear();

    QVector<int> sliceSizes{0};
    int signalsWithoutMessages = 0;
    // Counts the messages of the current slice; each handedOn_s closes it and starts the next
    // count at zero.
    QObject::connect(&s.client, &tcpclient::emergency_s, &s.client, [&](wsdk::result) { ++sliceSizes.last(); });
    QObject::connect(&s.client, &tcpclient::handedOn_s, &s.client, [&] {
        if (sliceSizes.last() == 0)
            ++signalsWithoutMessages;
        else
            sliceSizes.append(0);
    });
    const int count = 95;
    QByteArray burst;
    for (int i = 0; i < count; ++i)
        burst += FakePushServer::frame(wsdk::MSG_EMERGENCY, 0, QByteArray::number(i));
    s.server.send(burst);
    QTRY_COMPARE_WITH_TIMEOUT(s.log.size(), count, waitMs);
    // The last entry is zero once the final slice has had its handedOn_s.
    QTRY_COMPARE_WITH_TIMEOUT(sliceSizes.last(), 0, waitMs); // the last slice has had its signal
    sliceSizes.removeLast();

    // Every handedOn_s followed at least one message.
    QCOMPARE(signalsWithoutMessages, 0);
    QCOMPARE(std::accumulate(sliceSizes.begin(), sliceSizes.end(), 0), count);
    // The slice before the burst handed on one message, the marker's, so the first slice of the
    // burst may hold at most two.
    QVERIFY2(sliceSizes.first() <= 2, qPrintable(QStringLiteral("first slice: %1").arg(sliceSizes.first())));
    for (int i = 1; i < sliceSizes.size(); ++i)
        QVERIFY2(sliceSizes[i] <= std::min(10, 2 * sliceSizes[i - 1]),
            qPrintable(
                QStringLiteral("slice %1 of %2 after one of %3").arg(i).arg(sliceSizes[i]).arg(sliceSizes[i - 1])));
}

void TestTcpClient::messagesOfAClosedConnectionAreHandledBeforeReconnecting()
{
    buildconfig::Values v = buildconfig::values();
    // One frame per slice, so a tick can come between any two messages of what is left.
    v.readSliceFrames = 1;
    buildconfig::ScopedOverride slices(v);
    ClientOnFakeServer s;
    QVERIFY(s.listening);
    QVERIFY(connectClient(s.client, s.server));

    const int count = 50;
    QByteArray rest;
    for (int i = 1; i < count; ++i)
        rest += FakePushServer::frame(wsdk::MSG_WEATHER, 0, QByteArray::number(i));
    // While the first message is handled the rest arrives and the server closes; a tick comes
    // between two slices of what is left.
    QTimer tick;
    tick.setSingleShot(true);
    tick.setInterval(0);
    bool leftWhenTicked = false;
    QTcpSocket* socketAfterTick = nullptr;
    connect(&tick, &QTimer::timeout, &tick, [&] {
        // Records that messages of the closed connection were still waiting when the tick came.
        leftWhenTicked = s.client.hasUnfedData();
        // Called while unfed messages remain: the tick must not replace the socket yet.
        s.client.checkState();
        socketAfterTick = s.client.socket;
    });
    QObject::connect(&s.client, &tcpclient::weather_s, &s.client, [&](wsdk::result r) {
        if (r.data != "0")
            return;
        s.server.send(rest);
        s.server.closeConnection();
        // The rest has arrived and the server has closed before the tick is queued.
        spinNestedLoop([&] { return s.client.state == tcpclient::STATE_DISCONNECTED; });
        tick.start();
    });
    QTcpSocket* const old = s.client.socket;
    StdoutCapture out;
    s.server.send(FakePushServer::frame(wsdk::MSG_WEATHER, 0, "0"));
    QTRY_COMPARE_WITH_TIMEOUT(s.log.size(), count, waitMs);
    QVERIFY(leftWhenTicked);
    // The tick left the old socket in place while its messages were still being handed on.
    QCOMPARE(socketAfterTick, old); // the tick made no new connection
    for (int i = 0; i < count; ++i)
        QCOMPARE(s.log[i].section(' ', 0, 0), QStringLiteral("weather_s"));
    // The last signal matches the result built from the final nine bytes of `rest`, so the closed
    // connection's last message was handed on whole.
    QCOMPARE(s.log.last(),
        "weather_s "
            + describeResult(
                wsdk::result(reinterpret_cast<const unsigned char*>(rest.constData()) + rest.size() - 9, 9)));

    // Once they are handled, the next tick connects again.
    s.client.checkState();
    QVERIFY(connectClient(s.client, s.server, 2));
}

void TestTcpClient::destructionClosesTheConnection()
{
    FakePushServer server;
    QVERIFY(server.listen());
    useServers({server.port()});
    QSignalSpy closed(&server, &FakePushServer::connectionClosed);
    {
        tcpclient c;
        QVERIFY(connectClient(c, server));
    }
    // The close may already have been signalled before wait() started, so a count of one also
    // passes.
    QVERIFY(closed.wait(waitMs) || closed.count() == 1);
}

void TestTcpClient::emptyServerListStopsTheProgram()
{
    QProcess child;
    // Runs this same test binary as a child with the argument that makes main() call
    // constructWithNoServers.
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(noServersArgument)});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    // The child ended normally but with a nonzero exit code.
    QVERIFY(child.exitCode() != 0);
    const QByteArray err = child.readAllStandardError();
    // The child's error output names the failed condition and tcpclient, and "constructed" was
    // never printed, so construction did not return.
    QVERIFY2(err.contains("ss.length() != 0"), err.constData());
    QVERIFY2(err.contains("tcpclient"), err.constData());
    QVERIFY(!child.readAllStandardOutput().contains("constructed"));
}

// The child process of emptyServerListStopsTheProgram: constructs a client with no server listed.
static int constructWithNoServers(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The child sets up its own application and Settings store, since it does not run the test
    // class's initTestCase() or init().
    SettingsSandbox sandbox;
    Settings::instance().setServerInfos({});
    tcpclient c;
    std::printf("constructed\n");
    return 0;
}

int main(int argc, char** argv)
{
    // The child runs when the first argument is noServersArgument; otherwise the TestTcpClient
    // tests run.
    return testOrChildMain<TestTcpClient>(
        argc, argv, argc > 1 && qstrcmp(argv[1], noServersArgument) == 0, constructWithNoServers);
}

#include "tst_tcpclient.moc"
