/*
 * Checks the demo update server's request handler in two ways: replies calls demoHttpReply
 * directly for each table row and compares the status and body, while versionCheckOfTheRealClient
 * puts the handler behind a FakeHttpServer and lets clientupdater query it over the network.
 * initTestCase has to run first, because it fills the temporary package folder that the
 * withPackages rows read from. Every request, including a bad one, is expected to get an Answer
 * reply rather than another Kind.
 */
#include "buildconfig.h"
#include "clientupdater.h"
#include "demohttp.h"
#include "settingssandbox.h"

#include <QTemporaryDir>
#include <QtTest>

namespace QTest {
// QTest uses this to print Reply::Kind values when a QCOMPARE such as the one in replies fails. It
// frees the returned string with delete[], so each case returns a qstrdup copy.
template <> char* toString(const FakeHttpServer::Reply::Kind& kind)
{
    using Kind = FakeHttpServer::Reply::Kind;
    switch (kind) {
    case Kind::Answer:
        return qstrdup("Answer");
    case Kind::NeverAnswer:
        return qstrdup("NeverAnswer");
    case Kind::CloseWithoutAnswer:
        return qstrdup("CloseWithoutAnswer");
    case Kind::Stall:
        return qstrdup("Stall");
    case Kind::File:
        return qstrdup("File");
    case Kind::Endless:
        return qstrdup("Endless");
    case Kind::Trickle:
        return qstrdup("Trickle");
    }
    // Reached only for a value outside the listed enumerators, so the failure message still shows
    // something.
    return qstrdup("?");
}
} // namespace QTest

namespace {

// Builds a bare GET request. replies then overwrites the method so that other verbs are covered
// too.
FakeHttpServer::Request get(const QByteArray& target)
{
    FakeHttpServer::Request request;
    request.method = "GET";
    request.target = target;
    return request;
}

} // namespace

// The demo server's version and update side.
class TestDemoHttp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void replies_data();
    void replies();
    void versionCheckOfTheRealClient();

private:
    SettingsSandbox sandbox;
    QTemporaryDir packages;
};

void TestDemoHttp::initTestCase()
{
    QVERIFY(packages.isValid());
    // Returns true only when the file opened and every byte was written, so a short write fails
    // the QVERIFY.
    const auto write = [this](const QString& name, const QByteArray& content) {
        QFile file(packages.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    };
    // Writes the description, the package and a file that no request should reach. The rows in
    // replies_data expect exactly these contents.
    QVERIFY(write("1.0.0.5.txt", "修复若干问题"));
    QVERIFY(write("1.0.0.5.zip", QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0')));
    QVERIFY(write("secret", "not to be served"));
}

void TestDemoHttp::replies_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QStringList>("announced");
    QTest::addColumn<bool>("withPackages");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    // Must equal the 22 bytes written as 1.0.0.5.zip in initTestCase, or the package row fails.
    const QByteArray zip = QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
    // A version that looks like a file name still gets 200 with an empty list when nothing is
    // announced.
    QTest::newRow("nothing announced") << QByteArray("GET") << QByteArray("/checkversion?version=.zip") << QStringList()
                                       << false << 200 << QByteArray();
    QTest::newRow("announced") << QByteArray("GET") << QByteArray("/checkversion?version=1.0.0.4")
                               << QStringList{"1.0.0.5", "1.0.0.6"} << false << 200 << QByteArray("1.0.0.5,1.0.0.6");
    QTest::newRow("client has the first announced")
        << QByteArray("GET") << QByteArray("/checkversion?version=1.0.0.5") << QStringList{"1.0.0.5", "1.0.0.6"}
        << false << 200 << QByteArray("1.0.0.6");
    QTest::newRow("client has the last announced") << QByteArray("GET") << QByteArray("/checkversion?version=1.0.0.6")
                                                   << QStringList{"1.0.0.5", "1.0.0.6"} << false << 200 << QByteArray();
    QTest::newRow("description") << QByteArray("GET") << QByteArray("/getversiondesc?version=1.0.0.5") << QStringList()
                                 << true << 200 << QByteArray("修复若干问题");
    QTest::newRow("package") << QByteArray("GET") << QByteArray("/downloadfile?version=1.0.0.5") << QStringList()
                             << true << 200 << zip;
    QTest::newRow("unknown version") << QByteArray("GET") << QByteArray("/downloadfile?version=9.9") << QStringList()
                                     << true << 404 << QByteArray();
    QTest::newRow("no package folder") << QByteArray("GET") << QByteArray("/downloadfile?version=1.0.0.5")
                                       << QStringList() << false << 404 << QByteArray();
    // %2F is the percent-encoded slash, so this row and the next reach for the secret file through
    // the version parameter; both expect 404.
    QTest::newRow("path in the version") << QByteArray("GET") << QByteArray("/getversiondesc?version=..%2Fsecret")
                                         << QStringList() << true << 404 << QByteArray();
    QTest::newRow("other file by its name") << QByteArray("GET") << QByteArray("/downloadfile?version=secret%00")
                                            << QStringList() << true << 404 << QByteArray();
    QTest::newRow("unknown path") << QByteArray("GET") << QByteArray("/secret") << QStringList() << true << 404
                                  << QByteArray();
    // A POST gets 400 even with a version announced.
    QTest::newRow("not a GET") << QByteArray("POST") << QByteArray("/checkversion") << QStringList{"1.0"} << false
                               << 400 << QByteArray();
}

void TestDemoHttp::replies()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(QStringList, announced);
    QFETCH(bool, withPackages);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    FakeHttpServer::Request request = get(target);
    request.method = method;
    DemoHttpOptions options;
    options.announced = announced;
    if (withPackages)
        options.packageDir = packages.path();

    const FakeHttpServer::Reply reply = demoHttpReply(request, options);
    QCOMPARE(reply.kind, FakeHttpServer::Reply::Kind::Answer);
    QCOMPARE(reply.status, status);
    // Error bodies are not compared; only their status is checked.
    if (status == 200)
        QCOMPARE(reply.body, body);
}

void TestDemoHttp::versionCheckOfTheRealClient()
{
    DemoHttpOptions options;
    options.announced = QStringList{"1.0.0.5"};
    FakeHttpServer server;
    // The handler captures options by reference, so options must live as long as the server; both
    // are locals of this test.
    server.setHandler([&options](const FakeHttpServer::Request& request) { return demoHttpReply(request, options); });
    QVERIFY(server.listen());

    buildconfig::Values v = buildconfig::builtIn();
    // Points the update host and port at the local fake server before the updater is created.
    v.updateHost = "127.0.0.1";
    v.updatePort = server.port();
    buildconfig::ScopedOverride values(v);
    clientupdater updater(nullptr);
    QSignalSpy announced(&updater, &clientupdater::newversion);
    updater.startcheck();
    // Waits up to 30 seconds for newversion, then expects the updater to hold exactly the one
    // announced version.
    QVERIFY(announced.wait(30000));
    QCOMPARE(updater.versions(), QStringList{"1.0.0.5"});
}

QTEST_GUILESS_MAIN(TestDemoHttp)
#include "tst_demohttp.moc"
