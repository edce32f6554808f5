/*
 * Tests clientupdater, which fetches a list of versions from a version server and offers the newer
 * ones, against a FakeHttpServer on localhost. buildconfig::ScopedOverride points the check at the
 * server's port and sets the retry and time limits. Settings are isolated by a SettingsSandbox
 * that init clears before each test, and StdoutCapture and LogCapture collect the printed lines
 * and the log records to compare. A check starts with startcheck and ends either in a newversion
 * signal or in a pending retry. startupdate then passes the filtered versions to a starter that
 * the tests can replace.
 */
#include "buildconfig.h"
#include "clientupdater.h"
#include "fakehttpserver.h"
#include "filetree.h"
#include "hostilereplies.h"
#include "logcapture.h"
#include "peakmemory.h"
#include "settings.h"
#include "settingssandbox.h"
#include "stdoutcapture.h"

#include <QCoreApplication>
#include <QtTest>

namespace {

// Built-in values that point the check at `port` and keep the retry from firing within a test
// unless it asks for a short one. `limitMs` is both the idle limit and the rate window.
buildconfig::Values valuesFor(quint16 port, int retryMs = 3600000, int limitMs = 60000)
{
    // Starts from the built-in values and changes only what points at the server or sets time
    // limits; the default retry of 3600000 ms is one hour.
    buildconfig::Values v = buildconfig::builtIn();
    v.updateHost = QStringLiteral("127.0.0.1");
    v.updatePort = port;
    v.versionRetryMs = retryMs;
    v.updateTextIdleMs = limitMs;
    v.updateMinRateWindowMs = limitMs;
    return v;
}

// Records one call to a replaced starter: the program path and its arguments.
struct StartCall
{
    QString program;
    QStringList arguments;
};

} // namespace

class TestClientUpdater : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void replies_data();
    void replies();
    void hostileReplies_data();
    void hostileReplies();
    void requestCarriesTheInstalledVersion_data();
    void requestCarriesTheInstalledVersion();
    void installedVersionIsTheHigherRecord_data();
    void installedVersionIsTheHigherRecord();
    void storedTemplateIsUsed();
    void failedAndEmptyChecksAreRepeatedUntilAnAnnouncement();
    void aRepeatedFailureIsRecordedOnce();
    void startupdateHandsTheVersionsOver();
    void startupdateDropsVersions_data();
    void startupdateDropsVersions();
    void oneLineForEachReplyThatOffersNothing();
    void failedStartDoesNotQuit();
    void settingsAreInTheFileWhenTheUpdaterStarts();

private:
    // Runs one check against `server` and waits until it has been handled.
    bool checkOnce(clientupdater& updater);
    // Announces `body` to a fresh updater and returns it (owned by the caller).
    clientupdater* announced(FakeHttpServer& server, const QByteArray& body);

    // Each test's settings live in this sandbox, so stored values such as ClientVersion never leak
    // between tests.
    SettingsSandbox sandbox;
};

void TestClientUpdater::init()
{
    sandbox.clearSettings();
}

bool TestClientUpdater::checkOnce(clientupdater& updater)
{
    // The spy is made before startcheck so that it also counts a newversion emitted at once.
    QSignalSpy announced(&updater, &clientupdater::newversion);
    updater.startcheck();
    // A pending retry marks a check that failed or offered nothing; the wait gives false after 60
    // s with neither.
    return QTest::qWaitFor([&] { return updater.retryPending() || announced.count() > 0; }, 60000);
}

clientupdater* TestClientUpdater::announced(FakeHttpServer& server, const QByteArray& body)
{
    server.replyAlways(FakeHttpServer::Reply::ok(body));
    // The override holds only while this function runs, and the wait result is not checked:
    // callers judge the outcome from versions().
    buildconfig::ScopedOverride values(valuesFor(server.port()));
    auto* updater = new clientupdater(nullptr);
    QSignalSpy spy(updater, &clientupdater::newversion);
    updater->startcheck();
    spy.wait(60000);
    return updater;
}

void TestClientUpdater::replies_data()
{
    QTest::addColumn<FakeHttpServer::Reply>("reply");
    QTest::addColumn<bool>("refused"); // nothing listens at all
    QTest::addColumn<int>("limitMs"); // the idle limit and the rate window
    QTest::addColumn<QStringList>("versions");
    QTest::addColumn<bool>("announced");
    QTest::addColumn<QString>("line"); // the start of the one line on standard output, or none
    QTest::addColumn<QString>("installed"); // "ClientVersion", or none recorded

    using Reply = FakeHttpServer::Reply;
    const int patient = 60000;
    const QString none;
    const QString error = QStringLiteral("check version error: ");
    const QString nothing = QStringLiteral("check version: no plain version newer than ");
    QTest::newRow("empty") << Reply::ok("") << false << patient << QStringList() << false << none << none;
    QTest::newRow("two versions") << Reply::ok("1.0.0.5,1.0.0.6") << false << patient
                                  << QStringList{"1.0.0.5", "1.0.0.6"} << true << none << none;
    // The list is split as received, so a trailing comma leaves an empty last entry.
    QTest::newRow("trailing comma") << Reply::ok("1.0.0.5,") << false << patient << QStringList{"1.0.0.5", ""} << true
                                    << none << none;
    QTest::newRow("NUL") << Reply::ok(QByteArray("1.0.0.7\0junk", 12)) << false << patient << QStringList{"1.0.0.7"}
                         << true << none << none;
    // With the NUL first nothing is left, so there is neither an announcement nor a printed line.
    QTest::newRow("NUL first") << Reply::ok(QByteArray("\0"
                                                       "1.0",
        4)) << false << patient << QStringList()
                               << false << none << none;
    // Entries that are not plain versions stay in versions(); only startupdate drops them.
    QTest::newRow("version starting with minus") << Reply::ok("-platform,1.0.0.8") << false << patient
                                                 << QStringList{"-platform", "1.0.0.8"} << true << none << none;
    // Statuses outside 2xx fail the check even when the body looks like a version.
    QTest::newRow("HTTP 404") << Reply::withStatus(404, "1.0.0.9") << false << patient << QStringList() << false
                              << error << none;
    Reply redirect = Reply::withStatus(302, "<html><body><a href=\"/login\">log in</a></body></html>");
    redirect.contentType = "text/html; charset=utf-8";
    QTest::newRow("HTTP 302 with an HTML page")
        << redirect << false << patient << QStringList() << false << error << none;
    QTest::newRow("HTTP 302 with a version")
        << Reply::withStatus(302, "1.0.0.9") << false << patient << QStringList() << false << error << none;
    QTest::newRow("HTTP 500 with a version")
        << Reply::withStatus(500, "1.0.0.9") << false << patient << QStringList() << false << error << none;
    QTest::newRow("HTTP 203 is a success")
        << Reply::withStatus(203, "1.0.0.9") << false << patient << QStringList{"1.0.0.9"} << true << none << none;
    // A trailing CRLF is stripped before splitting, so the last version keeps no line break.
    QTest::newRow("trailing line break") << Reply::ok("1.0.0.5,1.0.0.6\r\n") << false << patient
                                         << QStringList{"1.0.0.5", "1.0.0.6"} << true << none << none;
    // Every entry is rejected: markup, a leading minus, a blank and empty entries.
    QTest::newRow("no plain version left")
        << Reply::ok("<html>,-platform,a b,,") << false << patient << QStringList() << false << nothing << none;
    QTest::newRow("older than the installed one")
        << Reply::ok("1.0.0.1") << false << patient << QStringList() << false << nothing << "1.0.0.5";
    QTest::newRow("the installed one") << Reply::ok("1.0.0.5") << false << patient << QStringList() << false << nothing
                                       << "1.0.0.5";
    // A version that cannot be compared with the installed one is never offered.
    QTest::newRow("a version that cannot be compared")
        << Reply::ok("latest") << false << patient << QStringList() << false << nothing << "1.0.0.5";
    // One newer entry is enough to announce, and versions() keeps both entries.
    QTest::newRow("older and newer") << Reply::ok("1.0.0.1,1.0.0.6") << false << patient
                                     << QStringList{"1.0.0.1", "1.0.0.6"} << true << none << "1.0.0.5";
    // Read against a cap on what arrives, decoded: a reply that never ends is a failed check.
    QTest::newRow("endless") << Reply::endless("1.0.0.5,") << false << patient << QStringList() << false << error
                             << none;
    // One byte over the 64 KiB cap.
    QTest::newRow("over the cap") << Reply::ok(QByteArray(64 * 1024 + 1, '1')) << false << patient << QStringList()
                                  << false << error << none;
    // 1 MiB of commas packs into a small gzip body but inflates far past the cap.
    QTest::newRow("gzip, over the cap once inflated") << Reply::gzipped("1.0.0.5" + QByteArray(1 << 20, ',')) << false
                                                      << patient << QStringList() << false << error << none;
    QTest::newRow("gzip within the cap") << Reply::gzipped("1.0.0.5,1.0.0.6") << false << patient
                                         << QStringList{"1.0.0.5", "1.0.0.6"} << true << none << none;
    QTest::newRow("closed without answer")
        << Reply::close() << false << patient << QStringList() << false << error << none;
    QTest::newRow("refused") << Reply::ok("1.0") << true << patient << QStringList() << false << error << none;
    // Limits of 300 ms let the idle limit fire quickly when the server stays silent.
    QTest::newRow("never answers") << Reply::never() << false << 300 << QStringList() << false << error << none;
    QTest::newRow("silent after the head")
        << Reply::stall("1.0.0.5") << false << 300 << QStringList() << false << error << none;
    // Never silent for the idle limit, and far below 1 KiB in a window: a check that never ends.
    QTest::newRow("a few bytes now and then") << Reply::trickle("1.0.0.5," + QByteArray(4000, ','), 8, 5) << false
                                              << 300 << QStringList() << false << error << none;
}

void TestClientUpdater::replies()
{
    QFETCH(FakeHttpServer::Reply, reply);
    QFETCH(bool, refused);
    QFETCH(int, limitMs);
    QFETCH(QStringList, versions);
    QFETCH(bool, announced);
    QFETCH(QString, line);
    QFETCH(QString, installed);

    // none is a null QString, so those rows store no ClientVersion at all.
    if (!installed.isNull())
        Settings::instance().setValue("ClientVersion", installed);
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.replyAlways(reply);
    buildconfig::ScopedOverride values(
        valuesFor(refused ? FakeHttpServer::closedPort() : server.port(), 3600000, limitMs));

    clientupdater updater(nullptr);
    QSignalSpy newversion(&updater, &clientupdater::newversion);
    QStringList lines;
    LogCapture log;
    {
        // Capture is scoped to the single check so that only its lines are counted.
        StdoutCapture out;
        QVERIFY(checkOnce(updater));
        lines = out.lines();
    }

    QCOMPARE(updater.versions(), versions);
    QCOMPARE(newversion.count(), announced ? 1 : 0);
    // After an announcement there is no further check in this run; otherwise one is waiting.
    QCOMPARE(updater.retryPending(), !announced);
    if (!line.isEmpty()) {
        QCOMPARE(lines.size(), 1);
        // The line must carry text after the expected start, such as the error or the reply.
        QVERIFY2(lines.first().startsWith(line) && lines.first().size() > line.size(), qPrintable(lines.first()));
    } else {
        QVERIFY(lines.isEmpty());
    }
    // A failed check is recorded in the log too, with the same error text.
    QStringList records;
    if (line.startsWith(QLatin1String("check version error: ")))
        records << "version check failed: " + lines.first().mid(line.size());
    QCOMPARE(log.messages("Error", "ERROR"), records);
}

void TestClientUpdater::hostileReplies_data()
{
    // Rows are built around the built-in byte cap, so every hostile reply is measured against it.
    hostilereplies::addRows(buildconfig::builtIn().updateTextMaxBytes);
}

// Whatever the version server sends, the check holds the program near its size and fails as
// over its cap; the next check comes as after any failed one.
void TestClientUpdater::hostileReplies()
{
    QFETCH(FakeHttpServer::Reply, reply);
    QFETCH(QString, failure);

    FakeHttpServer server;
    QVERIFY(server.listen());
    server.replyAlways(reply);
    buildconfig::ScopedOverride values(valuesFor(server.port()));
    clientupdater updater(nullptr);
    StdoutCapture out;
    // Watches memory growth against the bound while the check runs.
    MemoryWatch memory(hostilereplies::memoryBoundBytes);
    updater.startcheck();
    // The wait also ends once memory passes the bound, so the test fails instead of exhausting the
    // machine.
    QVERIFY(QTest::qWaitFor([&] { return updater.retryPending() || memory.exceeded(); }, 60000));

    QVERIFY2(memory.growth() < hostilereplies::memoryBoundBytes, qPrintable(memory.describe()));
    QVERIFY(updater.retryPending());
    // Exactly one line, naming the same failure that CappedReply reports.
    QCOMPARE(out.lines(), QStringList{QStringLiteral("check version error: ") + failure});
}

void TestClientUpdater::requestCarriesTheInstalledVersion_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QByteArray>("target");

    // With nothing stored, getversion falls back to ".zip", and that is what the request sends.
    QTest::newRow("none stored") << QVariant() << QByteArray("/checkversion?version=.zip");
    QTest::newRow("plain") << QVariant("1.0.0.4") << QByteArray("/checkversion?version=1.0.0.4");
    QTest::newRow("blank, ampersand, hash")
        << QVariant("1.0 b&c#d") << QByteArray("/checkversion?version=1.0%20b%26c%23d");
}

void TestClientUpdater::requestCarriesTheInstalledVersion()
{
    QFETCH(QVariant, stored);
    QFETCH(QByteArray, target);

    if (stored.isValid())
        Settings::instance().setValue("ClientVersion", stored);
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.replyAlways(FakeHttpServer::Reply::ok(""));
    buildconfig::ScopedOverride values(valuesFor(server.port()));

    clientupdater updater(nullptr);
    QCOMPARE(updater.getversion(), stored.isValid() ? stored.toString() : QStringLiteral(".zip"));
    QVERIFY(checkOnce(updater));

    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.requests().first().method, QByteArray("GET"));
    QCOMPARE(server.requests().first().target, target);
}

void TestClientUpdater::installedVersionIsTheHigherRecord_data()
{
    // The record is the "installed-version" file in the program folder.
    QTest::addColumn<QByteArray>("recorded"); // the program folder's record, or none
    QTest::addColumn<QString>("stored"); // "ClientVersion", or none
    QTest::addColumn<QByteArray>("announced");
    QTest::addColumn<QString>("installed");
    QTest::addColumn<bool>("offered");

    const QString none;
    QTest::newRow("fresh profile, an older package")
        << QByteArray("1.0.0.6\n") << none << QByteArray("1.0.0.5") << "1.0.0.6" << false;
    QTest::newRow("setting older than the record")
        << QByteArray("1.0.0.6\n") << "1.0.0.4" << QByteArray("1.0.0.5") << "1.0.0.6" << false;
    QTest::newRow("setting newer than the record")
        << QByteArray("1.0.0.4\n") << "1.0.0.6" << QByteArray("1.0.0.5") << "1.0.0.6" << false;
    QTest::newRow("fresh profile, a newer package")
        << QByteArray("1.0.0.5\n") << none << QByteArray("1.0.0.6") << "1.0.0.5" << true;
    // The setting counts on its own when the folder has no record.
    QTest::newRow("no record") << QByteArray() << "1.0.0.4" << QByteArray("1.0.0.5") << "1.0.0.4" << true;
    // A record that is not a version is ignored in favour of the setting.
    QTest::newRow("a record that is no version")
        << QByteArray("latest\n") << "1.0.0.4" << QByteArray("1.0.0.5") << "1.0.0.4" << true;
}

// The version the program folder records counts as much as the user's setting: a fresh profile, or
// the setting removed, never lets an older version be offered.
void TestClientUpdater::installedVersionIsTheHigherRecord()
{
    QFETCH(QByteArray, recorded);
    QFETCH(QString, stored);
    QFETCH(QByteArray, announced);
    QFETCH(QString, installed);
    QFETCH(bool, offered);

    QTemporaryDir programDir;
    QVERIFY(programDir.isValid());
    if (!recorded.isNull())
        QVERIFY(writeFileBytes(programDir.filePath("installed-version"), recorded));
    if (!stored.isNull())
        Settings::instance().setValue("ClientVersion", stored);
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.replyAlways(FakeHttpServer::Reply::ok(announced));
    buildconfig::ScopedOverride values(valuesFor(server.port()));

    // The second argument is the program folder that holds the record.
    clientupdater updater(nullptr, programDir.path());
    QSignalSpy newversion(&updater, &clientupdater::newversion);
    QCOMPARE(updater.getversion(), installed);
    {
        StdoutCapture out;
        QVERIFY(checkOnce(updater));
    }
    QCOMPARE(newversion.count(), offered ? 1 : 0);
    // The request carries the higher of the two records as well.
    QCOMPARE(server.requests().first().target, "/checkversion?version=" + installed.toUtf8());
}

void TestClientUpdater::storedTemplateIsUsed()
{
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.replyAlways(FakeHttpServer::Reply::ok(""));
    // In the stored template %1 becomes "checkversion" and %2 the installed version.
    Settings::instance().setValue("VersionControlUrl", server.baseUrl() + "/api/%1/for?v=%2");
    Settings::instance().setValue("ClientVersion", "2.0");
    // The built-in address is a closed port, so only the stored template can reach the server.
    buildconfig::ScopedOverride values(valuesFor(FakeHttpServer::closedPort()));

    clientupdater updater(nullptr);
    QVERIFY(checkOnce(updater));
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.requests().first().target, QByteArray("/api/checkversion/for?v=2.0"));
}

void TestClientUpdater::failedAndEmptyChecksAreRepeatedUntilAnAnnouncement()
{
    FakeHttpServer server;
    QVERIFY(server.listen());
    int count = 0;
    // The server answers a 500 first, then an empty body, then a version.
    server.setHandler([&count](const FakeHttpServer::Request&) {
        ++count;
        if (count == 1)
            return FakeHttpServer::Reply::withStatus(500);
        if (count == 2)
            return FakeHttpServer::Reply::ok("");
        return FakeHttpServer::Reply::ok("1.0.0.5");
    });
    // A 20 ms retry lets the three checks run one after another within the test.
    buildconfig::ScopedOverride values(valuesFor(server.port(), 20));

    clientupdater updater(nullptr);
    QSignalSpy newversion(&updater, &clientupdater::newversion);
    LogCapture log;
    {
        StdoutCapture out;
        updater.startcheck();
        QVERIFY(newversion.wait(60000));
    }
    // Only the 500 is an error; the empty reply logs nothing, and the recovery afterwards logs one
    // INFO record.
    QCOMPARE(log.messages("Error", "ERROR").size(), 1);
    QCOMPARE(log.messages("Error", "INFO"), QStringList{"version check works again"});
    QCOMPARE(server.requests().size(), 3);
    QCOMPARE(updater.versions(), QStringList{"1.0.0.5"});
    QVERIFY(!updater.retryPending());
    QCOMPARE(newversion.count(), 1);
}

// The same failure again and again: a line for each, one record in the log within the built-in
// repeat interval.
void TestClientUpdater::aRepeatedFailureIsRecordedOnce()
{
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.replyAlways(FakeHttpServer::Reply::withStatus(500));
    buildconfig::ScopedOverride values(valuesFor(server.port(), 20));

    clientupdater updater(nullptr);
    LogCapture log;
    StdoutCapture out;
    updater.startcheck();
    // The 20 ms retry has to repeat the check at least four times, each printing its own line.
    QTRY_VERIFY_WITH_TIMEOUT(server.requests().size() >= 4 && out.lines().size() >= 4, 60000);
    const QString error = out.lines().first().mid(int(qstrlen("check version error: ")));
    QVERIFY(error.contains("Internal Server Error"));
    // Four failures with the same text give just one ERROR record.
    QCOMPARE(log.messages("Error", "ERROR"), QStringList{"version check failed: " + error});
    QVERIFY(log.messages("Error", "INFO").isEmpty());
}

void TestClientUpdater::startupdateHandsTheVersionsOver()
{
    FakeHttpServer server;
    QVERIFY(server.listen());
    // The body splits into four entries, two of them empty.
    std::unique_ptr<clientupdater> updater(announced(server, "1.0.0.5,,1.0.0.6,"));
    QCOMPARE(updater->versions().size(), 4);

    QList<StartCall> calls;
    // The replacement runs nothing; returning true reports the start as successful.
    updater->setStarter([&calls](const QString& program, const QStringList& arguments, QString*) {
        calls.append({program, arguments});
        return true;
    });
    QSignalSpy beginUpdate(updater.get(), &clientupdater::beginUpdate_s);
    QStringList lines;
    {
        StdoutCapture out;
        QVERIFY(updater->startupdate());
        lines = out.lines();
    }

    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().program, QCoreApplication::applicationDirPath() + "/updater");
    // The empty entries are not passed to the updater.
    QCOMPARE(calls.first().arguments, (QStringList{"1.0.0.5", "1.0.0.6"}));
    QCOMPARE(beginUpdate.count(), 1);
    QCOMPARE(lines, QStringList{"update list: 1.0.0.5 1.0.0.6"});
}

void TestClientUpdater::startupdateDropsVersions_data()
{
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("dropped"); // the ends of the ERROR records, in order

    // ".zip" stands as the stored installed version here, so the entries are dropped only for not
    // being plain.
    QTest::newRow("not plain") << ".zip" << QByteArray("-platform,1.0.0.5,a b,--style=x") << QStringList{"1.0.0.5"}
                               << QStringList{"plain version text, dropped: -platform",
                                      "plain version text, dropped: a b", "plain version text, dropped: --style=x"};
    QTest::newRow("not newer") << "1.0.0.5" << QByteArray("1.0.0.1,1.0.0.6,1.0.0.5,1.0.0.7")
                               << QStringList{"1.0.0.6", "1.0.0.7"}
                               << QStringList{"not newer than the installed 1.0.0.5, dropped: 1.0.0.1",
                                      "not newer than the installed 1.0.0.5, dropped: 1.0.0.5"};
}

void TestClientUpdater::startupdateDropsVersions()
{
    QFETCH(QString, installed);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, dropped);

    Settings::instance().setValue("ClientVersion", installed);
    FakeHttpServer server;
    QVERIFY(server.listen());
    std::unique_ptr<clientupdater> updater(announced(server, body));
    QStringList given;
    updater->setStarter([&given](const QString&, const QStringList& list, QString*) {
        given = list;
        return true;
    });

    LogCapture log;
    {
        StdoutCapture out;
        QVERIFY(updater->startupdate());
    }
    QCOMPARE(given, arguments);
    const QStringList errors = log.messages("Error", "ERROR");
    QCOMPARE(errors.size(), dropped.size());
    for (int i = 0; i < errors.size(); ++i)
        QVERIFY2(errors.at(i).endsWith(dropped.at(i)), qPrintable(errors.at(i)));
}

void TestClientUpdater::oneLineForEachReplyThatOffersNothing()
{
    Settings::instance().setValue("ClientVersion", "1.0.0.5");
    const QList<QByteArray> bodies{"1.0.0.1", "1.0.0.1", "x\ny", "x\ny", "1.0.0.1", "", "1.0.0.1"};
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.setHandler([&server, bodies](const FakeHttpServer::Request&) {
        const int index = server.requests().size() - 1;
        // Once the bodies run out the server never answers, which holds the next check open.
        return index < bodies.size() ? FakeHttpServer::Reply::ok(bodies.at(index)) : FakeHttpServer::Reply::never();
    });
    // A 1 ms retry runs the checks back to back.
    buildconfig::ScopedOverride values(valuesFor(server.port(), 1));

    clientupdater updater(nullptr);
    QStringList lines;
    {
        StdoutCapture out;
        updater.startcheck();
        // The request after the last body comes only once that body has been handled.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), bodies.size() + 1, 60000);
        lines = out.lines();
    }
    const QString start = QStringLiteral("check version: no plain version newer than 1.0.0.5 in the reply: ");
    // The line break in "x\ny" is printed as the two characters backslash and n.
    QCOMPARE(lines, (QStringList{start + "1.0.0.1", start + "x\\ny", start + "1.0.0.1"}));
}

void TestClientUpdater::failedStartDoesNotQuit()
{
    FakeHttpServer server;
    QVERIFY(server.listen());
    std::unique_ptr<clientupdater> updater(announced(server, "1.0.0.5"));
    // The real starter: there is no updater beside the test program.
    QVERIFY(!QFile::exists(QCoreApplication::applicationDirPath() + "/updater"));
    QSignalSpy beginUpdate(updater.get(), &clientupdater::beginUpdate_s);

    LogCapture log;
    {
        StdoutCapture out;
        // A failed start returns false, emits no beginUpdate_s, and leaves one ERROR record naming
        // the updater.
        QVERIFY(!updater->startupdate());
    }
    QCOMPARE(beginUpdate.count(), 0);
    const QStringList errors = log.messages("Error", "ERROR");
    QCOMPARE(errors.size(), 1);
    QVERIFY(errors.first().contains("updater"));
}

void TestClientUpdater::settingsAreInTheFileWhenTheUpdaterStarts()
{
    FakeHttpServer server;
    QVERIFY(server.listen());
    std::unique_ptr<clientupdater> updater(announced(server, "1.0.0.5"));
    buildconfig::Values v = buildconfig::values();
    v.settingsFlushDelayMs = 3600 * 1000; // nothing reaches the file on its own meanwhile
    buildconfig::ScopedOverride longDelay(v);
    // Taken before the change: a settings object made after it would write the change itself.
    const QString settingsFile = sandbox.settingsFile();
    Settings::instance().setIden(QStringLiteral("written just before the update"));

    QByteArray fileWhenStarted;
    // The starter reads the settings file at the moment of the start.
    updater->setStarter([settingsFile, &fileWhenStarted](const QString&, const QStringList&, QString*) {
        QFile file(settingsFile);
        if (file.open(QIODevice::ReadOnly))
            fileWhenStarted = file.readAll();
        return true;
    });
    StdoutCapture out;
    QVERIFY(updater->startupdate());
    // startupdate writes settings to the file before starting, rather than leaving them to the
    // long delay.
    QVERIFY2(fileWhenStarted.contains("Iden=written just before the update"), fileWhenStarted.constData());
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestClientUpdater)
#include "tst_clientupdater.moc"
