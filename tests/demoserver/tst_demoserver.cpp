/*
 * Drives DemoServer over TCP. WireClient packs requests with wsdk::protocol and collects every
 * decoded message. Each test starts its own server on a port the system picks (port 0), logs in,
 * and checks replies, timed pushes and what is remembered between connections. quick() shortens
 * the warning and cancellation timers and pushes heartbeats out of the way, and single tests
 * change one field of it. The last test uses the program's own tcpclient, pointed at the server
 * through Settings. All waits use qWaitFor or QTRY macros, which run the event loop so that
 * readyRead handlers fire.
 */
#include "demodata.h"
#include "demoserver.h"
#include "earliertimers.h"
#include "msgtype.h"
#include "protocol.h"
#include "settings.h"
#include "settingssandbox.h"
#include "tcpclient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QtTest>

namespace {

// Copies a packed frame into a QByteArray, for table columns and socket writes.
QByteArray bytes(const std::vector<char>& frame)
{
    return QByteArray(frame.data(), int(frame.size()));
}

QByteArray text(const wsdk::result& r)
{
    return QByteArray(r.data.data(), int(r.data.size()));
}

// Parses a result's data as JSON. Text that is not a JSON object comes back as an empty object.
QJsonObject object(const wsdk::result& r)
{
    return QJsonDocument::fromJson(text(r)).object();
}

// A bare client on the wire: sends frames built by the protocol's builders and keeps every
// message the server sends (a protocol with no handlers hands each one back).
class WireClient
{
public:
    explicit WireClient(quint16 port)
    {
        // Connected before connectToHost, so no data from the server can arrive unseen. Every
        // result that feed returns for a chunk is appended in arrival order.
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            const QByteArray chunk = socket.readAll();
            for (const wsdk::result& r :
                protocol.feed(reinterpret_cast<const unsigned char*>(chunk.constData()), chunk.size()))
                received << r;
        });
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.waitForConnected(5000);
    }

    void send(const std::vector<char>& frame)
    {
        socket.write(bytes(frame));
        socket.flush();
    }

    // Filters received by type and keeps arrival order, so first() and last() are the earliest and
    // latest message of that type.
    QVector<wsdk::result> ofType(int type) const
    {
        QVector<wsdk::result> out;
        for (const wsdk::result& r : received) {
            if (r.type == type)
                out << r;
        }
        return out;
    }

    // Counts messages of the type, including ones that arrived before the call. Callers therefore
    // pass the total they expect, not how many more.
    bool waitFor(int type, int count = 1, int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&] { return ofType(type).size() >= count; }, timeoutMs);
    }

    // Asks for the weather and waits for it: everything the server sent before has arrived then.
    bool roundTrip()
    {
        // Counting the earlier weather replies first means an old reply cannot satisfy the wait.
        const int before = ofType(wsdk::MSG_WEATHER).size();
        send(protocol.packWeather("101010100", 39.9, 116.4));
        return waitFor(wsdk::MSG_WEATHER, before + 1);
    }

    // Logs in and returns the identifier the server gave.
    QString login(const QString& iden = QString())
    {
        // An empty iden asks for a new client. The last login reply is read, so a second login on
        // the same connection gets its own answer. An empty result means no reply came within ten
        // seconds.
        send(protocol.packLogin(iden.toStdString()));
        if (!waitFor(wsdk::MSG_LOGIN))
            return QString();
        return QString::fromUtf8(text(ofType(wsdk::MSG_LOGIN).last()));
    }

    // Public, so tests can write raw bytes, close or abort the socket, and read every received
    // message directly.
    QTcpSocket socket;
    wsdk::protocol protocol;
    QVector<wsdk::result> received;
};

} // namespace

// The demo push server answers as docs/server-texts.md says, over the real wire format.
class TestDemoServer : public QObject
{
    Q_OBJECT

private slots:
    void loginGivesAnIdentifierAfterTheFullList();
    void requestsAreAnswered_data();
    void requestsAreAnswered();
    void subscriptionsAreKeptAcrossLogins();
    void clientsWithoutAConnectionAreKeptUpToALimit_data();
    void clientsWithoutAConnectionAreKeptUpToALimit();
    void warningIsPushedThenCancelled();
    void warningComesAgainAfterAReconnect();
    void noWarningWithoutAWarningSubscription();
    void warningWaitsForTheWarningSubscription();
    void heartbeatsArrive();
    void requestsBeforeLoginAreIgnored();
    void thePushClientIsServed();

private:
    SettingsSandbox sandbox;

    // A warning after 100 ms and a cancellation after 600 ms keep the warning tests short. A
    // 60-second heartbeat keeps heartbeats out of every test except heartbeatsArrive.
    DemoServer::Options quick() const
    {
        DemoServer::Options options;
        options.warningAfterMs = 100;
        options.cancelAfterMs = 600;
        options.heartbeatMs = 60000;
        return options;
    }
};

void TestDemoServer::loginGivesAnIdentifierAfterTheFullList()
{
    DemoServer server(quick());
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    WireClient client(server.port());
    // For a new client the identifier must be 24 lowercase hex digits. The first message, ahead of
    // the login reply, must be the subscription list holding only area 101010100.
    const QString iden = client.login();
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{24}$")).match(iden).hasMatch());
    QCOMPARE(client.received.first().type, int(wsdk::MSG_SUBSCRIBED));
    QCOMPARE(text(client.received.first()), demo::subscriptionList({*demo::findArea(QStringLiteral("101010100"))}));

    // A second connection that presents this identifier gets the same one back. An unknown
    // identifier is answered with a fresh 24-character one.
    WireClient again(server.port());
    QCOMPARE(again.login(iden), iden);
    WireClient stranger(server.port());
    const QString other = stranger.login(QStringLiteral("not-a-known-identifier"));
    QVERIFY(other != iden && other.size() == 24);
}

void TestDemoServer::requestsAreAnswered_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer"); // the answer, or its beginning when it ends in "…"
    wsdk::protocol p;
    const demo::Area& gz = *demo::findArea(QStringLiteral("101280101"));
    wsdk::result init;
    init.type = wsdk::MSG_INITCLIENT;
    // A result with only its type set is the initialisation request. Its answer is compared with
    // demo::initData() in full.
    QTest::newRow("initialisation") << bytes(p.packResult(init)) << 5 << 0 << demo::initData();
    QTest::newRow("weather") << bytes(p.packWeather("101280101", gz.lat, gz.lng)) << 1 << 0
                             << QByteArray("{\"areaid\":\"101280101\",\"name\":\"广州\",\"lat\":23.1291,…");
    QTest::newRow("weather, unknown place")
        << bytes(p.packWeather("nowhere", 1, 2)) << 1 << 1 << QByteArray("unknown area");
    QTest::newRow("weather debug") << bytes(p.packWeatherDebug("101280101", gz.lat, gz.lng, 1, 17)) << 7 << 0
                                   << QByteArray("{\"areaid\":\"101280101\",…");
    QTest::newRow("subscribe") << bytes(p.packSubscribe("101280101", gz.lat, gz.lng)) << 2 << 0 << demo::placeText(gz);
    QTest::newRow("subscribe, unknown place")
        << bytes(p.packSubscribe("x", 0, 0)) << 2 << 1 << QByteArray("unknown area");
    QTest::newRow("unsubscribe") << bytes(p.packDesubscribe("101280101", gz.lat, gz.lng)) << 3 << 0
                                 << demo::placeText(gz);
    QTest::newRow("warning subscription")
        << bytes(p.packSubscribeEmergency("[\"101280101\"]", "[\"01\",\"02\"]")) << 9 << 0
        << QByteArray("{\"areas\":[\"101280101\"],\"emergencies\":[\"01\",\"02\"]}");
    // Neither text is a JSON array of strings, so the server is expected to refuse with status 1.
    QTest::newRow("warning subscription, not arrays")
        << bytes(p.packSubscribeEmergency("a,b", "[1]")) << 9 << 1 << QByteArray("bad warning subscription");
}

void TestDemoServer::requestsAreAnswered()
{
    QFETCH(QByteArray, request);
    QFETCH(int, type);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    DemoServer server(quick());
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    WireClient client(server.port());
    QVERIFY(!client.login().isEmpty());
    // The raw bytes go out after login, because a request sent before login gets no answer (see
    // requestsBeforeLoginAreIgnored).
    client.socket.write(request);
    QVERIFY(client.waitFor(type));
    const wsdk::result reply = client.ofType(type).last();
    QCOMPARE(reply.status, status);
    // The ellipsis is three bytes in UTF-8, so qstrlen gives 3 and chopped removes the whole
    // marker before the prefix compare. The failure message shows the full reply.
    if (answer.endsWith("…"))
        QVERIFY2(text(reply).startsWith(answer.chopped(int(qstrlen("…")))), text(reply).constData());
    else
        QCOMPARE(text(reply), answer);
    // The debug request was packed with 17 as its last argument, and the reply must carry that
    // value as the icon string.
    if (type == wsdk::MSG_WEATHER_DEBUG)
        QCOMPARE(object(reply).value(QStringLiteral("icon")).toString(), QStringLiteral("17"));
}

void TestDemoServer::subscriptionsAreKeptAcrossLogins()
{
    DemoServer server(quick());
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    const demo::Area& gz = *demo::findArea(QStringLiteral("101280101"));
    const demo::Area& bj = *demo::findArea(QStringLiteral("101010100"));
    QString iden;
    {
        WireClient client(server.port());
        iden = client.login();
        // The same area twice: the test requires the second reply to equal the first.
        client.send(client.protocol.packSubscribe("101280101", gz.lat, gz.lng));
        client.send(client.protocol.packSubscribe("101280101", gz.lat, gz.lng));
        // Drops 101010100, the area a new client starts with. Waiting for this last reply is
        // enough, since the replies on one connection are checked to come in request order.
        client.send(client.protocol.packDesubscribe("101010100", bj.lat, bj.lng));
        QVERIFY(client.waitFor(wsdk::MSG_DESUBSCRIBE));
        QCOMPARE(text(client.ofType(wsdk::MSG_SUBSCRIBE).at(0)), text(client.ofType(wsdk::MSG_SUBSCRIBE).at(1)));
    }
    // The first client was destroyed at the brace above, which closed its socket. Logging in again
    // with its identifier must bring back a list holding only 101280101.
    WireClient client(server.port());
    QCOMPARE(client.login(iden), iden);
    QCOMPARE(text(client.ofType(wsdk::MSG_SUBSCRIBED).first()), demo::subscriptionList({gz}));
}

void TestDemoServer::clientsWithoutAConnectionAreKeptUpToALimit_data()
{
    QTest::addColumn<int>("kept");
    QTest::addColumn<int>("newClientsBetween");
    QTest::addColumn<bool>("remembered");

    // With kept 3, the first client is the third-newest offline client and stays. With kept 2, two
    // newer ones push it out. With 0, nobody is remembered.
    QTest::newRow("alone, one kept") << 1 << 0 << true;
    QTest::newRow("within the limit") << 3 << 2 << true;
    QTest::newRow("pushed out by newer ones") << 2 << 2 << false;
    QTest::newRow("none kept") << 0 << 0 << false;
}

// A client whose last connection closed is remembered for its return, but only the newest
// `offlineClientsKept` of them: one that comes back after that is a new client.
void TestDemoServer::clientsWithoutAConnectionAreKeptUpToALimit()
{
    QFETCH(int, kept);
    QFETCH(int, newClientsBetween);
    QFETCH(bool, remembered);
    DemoServer::Options options = quick();
    options.offlineClientsKept = kept;
    DemoServer server(options);
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    int closed = 0;
    // Counts the server's event lines that end in closed, one per closed connection.
    connect(&server, &DemoServer::event, this, [&closed](const QString& line) {
        if (line.endsWith(QLatin1String(" closed")))
            ++closed;
    });
    // Logs in as `iden` (a new client when empty), leaves, and returns the identifier it had.
    auto visit = [&](const QString& iden) {
        WireClient client(server.port());
        const QString given = client.login(iden);
        // Taken before disconnecting, so the wait below counts only this client's close. That
        // makes the server treat it as offline before the next visit starts.
        const int before = closed;
        client.socket.disconnectFromHost();
        if (!QTest::qWaitFor([&] { return closed > before; }, 10000))
            return QString();
        return given;
    };

    const QString iden = visit(QString());
    QVERIFY(!iden.isEmpty());
    for (int i = 0; i < newClientsBetween; ++i) {
        const QString other = visit(QString());
        QVERIFY(!other.isEmpty());
        QVERIFY(other != iden);
    }
    const QString again = visit(iden);
    QVERIFY(!again.isEmpty());
    // A forgotten client can still log in, but it gets a new identifier.
    QCOMPARE(again == iden, remembered);
}

void TestDemoServer::warningIsPushedThenCancelled()
{
    DemoServer server(quick());
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    WireClient client(server.port());
    client.login();
    // Of the two areas only 101280101 is known. The expected warning is for that area, with kind
    // 02 (the second kind asked for) and level 3.
    client.send(client.protocol.packSubscribeEmergency("[\"nowhere\",\"101280101\"]", "[\"07\",\"02\"]"));
    QVERIFY(client.waitFor(wsdk::MSG_EMERGENCY));
    const wsdk::result warning = client.ofType(wsdk::MSG_EMERGENCY).first();
    QCOMPARE(warning.status, 0);
    const QJsonObject w = object(warning);
    QCOMPARE(w.value(QStringLiteral("areaid")).toString(), QStringLiteral("101280101"));
    QCOMPARE(w.value(QStringLiteral("kind")).toString(), QStringLiteral("02"));
    QCOMPARE(w.value(QStringLiteral("level")).toInt(), 3);

    // The cancellation must carry status 1 and the text cancellationText builds from the warning's
    // id, and no second warning may have come.
    QVERIFY(client.waitFor(wsdk::MSG_EMERGENCY_CANCEL));
    const wsdk::result cancel = client.ofType(wsdk::MSG_EMERGENCY_CANCEL).first();
    QCOMPARE(cancel.status, 1);
    QCOMPARE(text(cancel), demo::cancellationText(w.value(QStringLiteral("id")).toString()));
    QCOMPARE(client.ofType(wsdk::MSG_EMERGENCY).size(), 1);
}

void TestDemoServer::warningComesAgainAfterAReconnect()
{
    DemoServer::Options options = quick();
    // A long cancellation delay keeps the warning active across the reconnect.
    options.cancelAfterMs = 60000;
    DemoServer server(options);
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    WireClient first(server.port());
    const QString iden = first.login();
    first.send(first.protocol.packSubscribeEmergency("[\"101010100\"]", "[\"05\"]"));
    QVERIFY(first.waitFor(wsdk::MSG_EMERGENCY));
    // abort drops the connection at once rather than closing it gracefully.
    first.socket.abort();

    WireClient second(server.port());
    second.login(iden);
    // Logging in with the old identifier on a new connection must bring the same warning text
    // again.
    QVERIFY(second.waitFor(wsdk::MSG_EMERGENCY));
    QCOMPARE(text(second.ofType(wsdk::MSG_EMERGENCY).first()), text(first.ofType(wsdk::MSG_EMERGENCY).first()));
}

void TestDemoServer::noWarningWithoutAWarningSubscription()
{
    DemoServer server(quick());
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    WireClient client(server.port());
    client.login();
    // An empty kinds array subscribes to no warning kind.
    client.send(client.protocol.packSubscribeEmergency("[\"101010100\"]", "[]"));
    QVERIFY(client.waitFor(wsdk::MSG_SUBSCRIBE_EMERGENCY));
    // The warning's moment has passed, and a warning sent then would have come before this reply.
    QVERIFY(waitForEarlierTimers(quick().warningAfterMs));
    QVERIFY(client.roundTrip());
    QCOMPARE(client.ofType(wsdk::MSG_EMERGENCY).size(), 0);
}

void TestDemoServer::warningWaitsForTheWarningSubscription()
{
    DemoServer::Options options = quick();
    // With no delay, the warning moment has passed right after login. Any warning pushed without a
    // subscription would then come before the round trip's reply.
    options.warningAfterMs = 0;
    DemoServer server(options);
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    WireClient client(server.port());
    client.login();
    QVERIFY(waitForEarlierTimers(options.warningAfterMs));
    QVERIFY(client.roundTrip());
    QCOMPARE(client.ofType(wsdk::MSG_EMERGENCY).size(), 0);
    client.send(client.protocol.packSubscribeEmergency("[\"101010100\"]", "[\"09\"]"));
    QVERIFY(client.waitFor(wsdk::MSG_EMERGENCY));
    QCOMPARE(object(client.ofType(wsdk::MSG_EMERGENCY).first()).value(QStringLiteral("kind")).toString(),
        QStringLiteral("09"));
    // The answer to the subscription came first.
    QVERIFY(client.ofType(wsdk::MSG_SUBSCRIBE_EMERGENCY).size() == 1);
}

void TestDemoServer::heartbeatsArrive()
{
    DemoServer::Options options = quick();
    options.heartbeatMs = 50;
    DemoServer server(options);
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    WireClient client(server.port());
    client.login();
    // With a 50 ms period, two heartbeats show that it repeats. A heartbeat carries no data.
    QVERIFY(client.waitFor(wsdk::MSG_HEARTBEAT, 2));
    QCOMPARE(client.ofType(wsdk::MSG_HEARTBEAT).first().length, 0);
}

void TestDemoServer::requestsBeforeLoginAreIgnored()
{
    DemoServer server(quick());
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    WireClient client(server.port());
    // Sent before login. The single weather reply counted later must belong to the request sent
    // after login.
    client.send(client.protocol.packWeather("101010100", 39.9042, 116.4074));
    QVERIFY(!client.login().isEmpty());
    client.send(client.protocol.packWeather("101010100", 39.9042, 116.4074));
    QVERIFY(client.waitFor(wsdk::MSG_WEATHER));
    QCOMPARE(client.ofType(wsdk::MSG_WEATHER).size(), 1);
    // Everything the server sent came after the login: list, reply, weather.
    QCOMPARE(client.received.at(0).type, int(wsdk::MSG_SUBSCRIBED));
}

void TestDemoServer::thePushClientIsServed()
{
    // Cleared so that no identifier is stored and tcpclient logs in as a new client.
    sandbox.clearSettings();
    DemoServer server(quick());
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    // tcpclient takes the server address from Settings, so the address is set before beginConnect.
    Settings::instance().setServerInfos({ServerInfo{QStringLiteral("127.0.0.1"), server.port()}});
    QVector<wsdk::result> got;
    tcpclient client;
    // Every result from these five signals goes into got in arrival order, and the local ofType
    // filters it like WireClient's.
    for (auto signal : {&tcpclient::initclient_s, &tcpclient::subscribed_s, &tcpclient::weather_s,
             &tcpclient::subscribeEmergency_s, &tcpclient::emergency_s})
        connect(&client, signal, this, [&got](wsdk::result r) { got << r; });
    const auto ofType = [&](int type) {
        QVector<wsdk::result> out;
        for (const wsdk::result& r : got) {
            if (r.type == type)
                out << r;
        }
        return out;
    };
    client.beginConnect();
    // A new client: it stores the identifier it is given and asks for the initialisation data.
    QTRY_VERIFY_WITH_TIMEOUT(!ofType(wsdk::MSG_INITCLIENT).isEmpty(), 10000);
    QCOMPARE(text(ofType(wsdk::MSG_INITCLIENT).first()), demo::initData());
    // The client must have stored the new 24-character identifier in Settings.
    QCOMPARE(Settings::instance().getIden().size(), 24);
    QCOMPARE(ofType(wsdk::MSG_SUBSCRIBED).size(), 1);

    client.weather(QStringLiteral("101010100"), 39.9042, 116.4074);
    // Waiting for the warning also covers the weather reply, because that request went out earlier
    // on the same connection.
    client.subscribeEmergency(QStringLiteral("[\"101010100\"]"), QStringLiteral("[\"02\"]"));
    QTRY_VERIFY_WITH_TIMEOUT(!ofType(wsdk::MSG_EMERGENCY).isEmpty(), 10000);
    QCOMPARE(
        object(ofType(wsdk::MSG_WEATHER).first()).value(QStringLiteral("name")).toString(), QStringLiteral("北京"));
    QCOMPARE(ofType(wsdk::MSG_SUBSCRIBE_EMERGENCY).size(), 1);
}

QTEST_MAIN(TestDemoServer)
#include "tst_demoserver.moc"
