#include "buildconfig.h"
#include "cappedreply.h"
#include "childprocessmain.h"
#include "dialog.h"
#include "fakehttpserver.h"
#include "filetree.h"
#include "hostilereplies.h"
#include "logcapture.h"
#include "packagecontents.h"
#include "packagesignature.h"
#include "peakmemory.h"
#include "settings.h"
#include "settingssandbox.h"
#include "singleinstance.h"
#include "terminationsignals.h"
#include "testpackage.h"
#include "versionselection.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkReply>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <csignal>
#include <cstdio>

namespace {

const char childVariable[] = "NIMBRA_UPDATER_TEST_CHILD"; // the application folder of the child's run
const char markerVariable[] = "NIMBRA_UPDATER_TEST_MARKER"; // where the child notes the programs it starts
const char endVariable[] = "NIMBRA_UPDATER_TEST_END"; // how the child's run is to end (everyEndStartsNimbra)

struct StartCall
{
    QString program;
    QStringList arguments;
};

// Package entries from files written as "path=content".
QList<PackageEntry> entriesFrom(const QStringList& files)
{
    QList<PackageEntry> entries;
    for (const QString& file : files) {
        const int eq = file.indexOf(QLatin1Char('='));
        entries.append({file.left(eq), file.mid(eq + 1).toUtf8()});
    }
    return entries;
}

void putLittleEndian32(QByteArray& bytes, int at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xff);
}

int littleEndian16(const QByteArray& bytes, int at)
{
    return quint8(bytes.at(at)) | (quint8(bytes.at(at + 1)) << 8);
}

// The archive with the uncompressed size of the entry `name` replaced in its local header and in
// the central directory.
QByteArray withUncompressedSize(QByteArray archive, const QByteArray& name, quint32 size)
{
    struct Header
    {
        QByteArray signature;
        int nameLength, name, uncompressedSize;
    };
    for (const Header& header : {Header{"PK\x03\x04", 26, 30, 22}, Header{"PK\x01\x02", 28, 46, 24}}) {
        for (int at = archive.indexOf(header.signature); at >= 0; at = archive.indexOf(header.signature, at + 4)) {
            if (archive.mid(at + header.name, littleEndian16(archive, at + header.nameLength)) == name)
                putLittleEndian32(archive, at + header.uncompressedSize, size);
        }
    }
    return archive;
}

} // namespace

Q_DECLARE_METATYPE(QList<PackageEntry>)

namespace {

// Says when the window is done with a reply of `path`: the window lets go of every reply it has
// handled (deleteLater), and the deletion comes once its slot has returned.
class ReplyHandled : public QObject
{
    Q_OBJECT

public:
    explicit ReplyHandled(const QString& path)
        : path(path)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

    // Why the last such reply failed (Qt's "Unknown error" when it did not).
    QString failure;

signals:
    void handled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::DeferredDelete) {
            auto* reply = qobject_cast<QNetworkReply*>(watched);
            if (reply && reply->url().path() == path) {
                const util::CappedReply* capped = util::CappedReply::of(reply);
                failure = capped && capped->exceeded() ? capped->exceededText() : reply->errorString();
                emit handled();
            }
        }
        return false;
    }

private:
    QString path;
};

// What the window showed at each moment it handled events: every change of the status line, and
// the progress bar as it was last.
class WindowRecord : public QObject
{
public:
    explicit WindowRecord(Dialog& dialog)
        : label(dialog.findChild<QLabel*>())
        , progress(dialog.findChild<QProgressBar*>())
    {
        poll.setInterval(0);
        connect(&poll, &QTimer::timeout, this, &WindowRecord::look);
        poll.start();
        look();
    }

    void look()
    {
        if (statusLines.isEmpty() || statusLines.last() != label->text())
            statusLines << label->text();
        progressShown = {progress->value(), progress->maximum()};
    }

    QStringList statusLines;
    QPair<int, int> progressShown; // value, maximum

private:
    QLabel* label;
    QProgressBar* progress;
    QTimer poll;
};

// The package cap of the tests of hostile packages: above the memory bound, so that a download
// held in memory shows, and small enough to be written to disk quickly.
const qint64 packageCapBytes = 96 << 20;

} // namespace

class tst_UpdaterDialog : public QObject
{
    Q_OBJECT

signals:
    void runEnded();

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void unsafeEntryNames_data();
    void unsafeEntryNames();
    void finalMessages_data();
    void finalMessages();
    void wrapsAnywhere_data();
    void wrapsAnywhere();
    void outcomes_data();
    void outcomes();
    void runs_data();
    void runs();
    void descriptionAndStatusWhileDownloading();
    void earlyFailureEndsBeforeTheWindowShows();
    void leftoversOfKilledRuns_data();
    void leftoversOfKilledRuns();
    void descriptions_data();
    void descriptions();
    void hostileDescriptions_data();
    void hostileDescriptions();
    void hostilePackages_data();
    void hostilePackages();
    void statusAndProgress_data();
    void statusAndProgress();
    void builtInLimits_data();
    void builtInLimits();
    void everyEndStartsNimbra_data();
    void everyEndStartsNimbra();
    void versionsToTry_data();
    void versionsToTry();
    void noRollback_data();
    void noRollback();
    void oneRunAtATime_data();
    void oneRunAtATime();
    void quitQuestion_data();
    void quitQuestion();

private:
    buildconfig::Values valuesFor(const FakeHttpServer& server) const;
    update::Environment environment();
    // A package signed for `version` with `key` (the test's own unless given).
    QString signedPackage(const QString& name, const QList<PackageEntry>& entries, const QString& version,
        const QByteArray& key = QByteArray());
    // Runs the updater with `versions` until it ends; false when it never does.
    bool runToEnd(const QStringList& versions);
    QString workFolderOf() const;
    // The versions whose packages `server` was asked for, in order.
    static QStringList packagesRequested(const FakeHttpServer& server);

    SettingsSandbox sandbox;
    QString settingsFile;
    QByteArray runtimeDirBefore;
    TestKeyPair ownKey;
    TestKeyPair otherKey;
    QScopedPointer<QTemporaryDir> scratch;
    QString appDir;
    QString tempDir;
    QList<StartCall> starts;
    QList<int> exits;
    bool realStarter = false;
    bool mainProgramStarts = true; // the stand-in starter takes nimbra's single-instance lock
    bool recordFails = false;
    QScopedPointer<platform::SingleInstance> mainProgram; // held while the stand-in nimbra "runs"
    QScopedPointer<LogCapture> log;
};

void tst_UpdaterDialog::initTestCase()
{
    Settings::instance(); // names the application, as the first recorded version would
    settingsFile = sandbox.settingsFile();
    runtimeDirBefore = qgetenv("XDG_RUNTIME_DIR");
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY(ownKey.isValid() && otherKey.isValid());
}

void tst_UpdaterDialog::init()
{
    sandbox.clearSettings();
    Settings::instance().setValue(QStringLiteral("ClientVersion"), QStringLiteral("1.0"));
    Settings::instance().sync();
    scratch.reset(new QTemporaryDir);
    appDir = scratch->filePath("app");
    tempDir = scratch->filePath("tmp");
    QDir().mkpath(appDir);
    QDir().mkpath(tempDir);
    // The work folder goes below a temporary folder of this test alone, and so does the lock of
    // the run that removes what killed runs left.
    qputenv("TMPDIR", QFile::encodeName(tempDir));
    QDir().mkpath(scratch->filePath("runtime"));
    QFile::setPermissions(
        scratch->filePath("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(scratch->filePath("runtime")));
    starts.clear();
    exits.clear();
    realStarter = false;
    mainProgramStarts = true;
    recordFails = false;
    log.reset(new LogCapture);
}

void tst_UpdaterDialog::cleanup()
{
    log.reset();
    mainProgram.reset();
    qunsetenv("TMPDIR");
    if (runtimeDirBefore.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", runtimeDirBefore);
}

buildconfig::Values tst_UpdaterDialog::valuesFor(const FakeHttpServer& server) const
{
    buildconfig::Values v = buildconfig::builtIn();
    v.updatePackageUrlTemplate = server.baseUrl() + QStringLiteral("/downloadfile?version=%1");
    v.updateDescriptionUrlTemplate = server.baseUrl() + QStringLiteral("/getversiondesc?version=%1");
    v.updatePublicKeyPem = ownKey.publicPem;
    v.updaterRestartDelayMs = 0;
    v.updaterStartCheckMs = 0; // the stand-in nimbra runs at once, or never
    return v;
}

update::Environment tst_UpdaterDialog::environment()
{
    update::Environment environment;
    environment.applicationDir = appDir;
    environment.runningImage = appDir + QStringLiteral("/updater");
    if (realStarter) {
        environment.starter = platform::startDetached;
    } else {
        environment.starter = [this](const QString& program, const QStringList& arguments, QString*) {
            starts.append({program, arguments});
            if (mainProgramStarts) {
                mainProgram.reset(new platform::SingleInstance(
                    platform::singleInstanceLockPath(QStringLiteral("VantroSingleInstanceIdentify"))));
                mainProgram->acquire();
            }
            return true;
        };
    }
    if (recordFails) {
        environment.recordVersion = [](const QString&, QString* error) {
            *error = QStringLiteral("the settings file cannot be written");
            return false;
        };
    }
    environment.exit = [this](int code) {
        exits.append(code);
        emit runEnded();
    };
    return environment;
}

QString tst_UpdaterDialog::signedPackage(
    const QString& name, const QList<PackageEntry>& entries, const QString& version, const QByteArray& key)
{
    const QString path = scratch->filePath(name);
    if (!writeArchive(path, entries))
        return QString();
    QString error;
    if (!version.isNull() && !update::signPackageFile(path, version, key.isEmpty() ? ownKey.privatePem : key, &error))
        qWarning("signing failed: %s", qPrintable(error));
    return path;
}

bool tst_UpdaterDialog::runToEnd(const QStringList& versions)
{
    QSignalSpy ended(this, &tst_UpdaterDialog::runEnded);
    Dialog dialog(versions, nullptr, environment());
    if (ended.isEmpty() && !ended.wait(60000))
        return false;
    return true;
}

QString tst_UpdaterDialog::workFolderOf() const
{
    const QString prefix = QStringLiteral("创建临时下载目录：");
    for (const QString& message : log->messages(QStringLiteral("Update"), QStringLiteral("INFO")))
        if (message.startsWith(prefix))
            return message.mid(prefix.size());
    return QString();
}

void tst_UpdaterDialog::unsafeEntryNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");

    QTest::newRow("file") << "nimbra" << true;
    QTest::newRow("nested file") << "resources/images/a.png" << true;
    QTest::newRow("folder") << "resources/" << true;
    QTest::newRow("dots inside a name") << "a..b/c...txt" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("parent step first") << "../x" << false;
    QTest::newRow("parent step inside") << "a/../../x" << false;
    QTest::newRow("parent step alone") << ".." << false;
    QTest::newRow("absolute") << "/etc/x" << false;
    QTest::newRow("drive letter") << "C:/x" << false;
    QTest::newRow("drive-relative") << "c:x" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("NUL inside") << QString::fromUtf8("nimbra\0.txt", 11) << false;
    QTest::newRow("line feed") << "a\nb" << false;
    QTest::newRow("tab") << "a\tb" << false;
    QTest::newRow("escape") << "a\x1b[31m" << false;
    QTest::newRow("delete") << "a\x7f" << false;
    QTest::newRow("C1 control") << QString("a") + QChar(0x85) << false;
    QTest::newRow("non-ASCII letters") << QString::fromUtf8("资源/页面.html") << true;
}

void tst_UpdaterDialog::finalMessages_data()
{
    QTest::addColumn<QStringList>("versions");
    QTest::addColumn<bool>("recordFails");
    QTest::addColumn<QStringList>("appBefore");
    QTest::addColumn<bool>("mainProgramStarts");
    QTest::addColumn<QString>("status"); // the last status line
    QTest::addColumn<QStringList>("errors"); // the start of each ERROR record
    QTest::addColumn<QStringList>("appAfter");
    QTest::addColumn<QString>("clientVersion");

    const QString done = QStringLiteral("更新完毕，1秒后重启客户端...");
    const QString failed = QStringLiteral("更新失败，1秒后重启客户端...");
    const QString notRunning = QStringLiteral("更新失败，客户端未能启动...");
    const QStringList before{"a.txt=old", "nimbra=main"};
    const QStringList installed{"a.txt=new", "b.txt=new", "installed-version=1.0.0.6\n", "nimbra=main"};
    QTest::newRow("success") << QStringList{"1.0.0.6"} << false << before << true << done << QStringList() << installed
                             << "1.0.0.6";
    // The newest installed makes the older one moot: it is not even tried.
    QTest::newRow("skip as not newer after the newest") << QStringList{"1.0.0.6", "1.0.0.5"} << false << before << true
                                                        << done << QStringList() << installed << "1.0.0.6";
    QTest::newRow("recording fails") << QStringList{"1.0.0.6"} << true << before << true << failed
                                     << QStringList{"记录版本1.0.0.6失败：the settings file cannot be written"}
                                     << before << "1.0";
    // The real recording step: the program folder's record is one half of it.
    const QStringList blocked{"a.txt=old", "installed-version/", "nimbra=main"};
    QTest::newRow("the program folder's record cannot be written")
        << QStringList{"1.0.0.6"} << false << blocked << true << failed
        << QStringList{"记录版本1.0.0.6失败：%A/installed-version"} << blocked << "1.0";
    QTest::newRow("nimbra does not start") << QStringList{"1.0.0.6"} << false << before << false << notRunning
                                           << QStringList{"重启客户端后客户端未在运行"} << installed << "1.0.0.6";
    QTest::newRow("recording fails and nimbra does not start")
        << QStringList{"1.0.0.6"} << true << before << false << notRunning
        << QStringList{"记录版本1.0.0.6失败：the settings file cannot be written", "重启客户端后客户端未在运行"}
        << before << "1.0";
}

// The last words of a run: done only when every package is installed and recorded and nimbra
// runs. A package whose version cannot be recorded is put back.
void tst_UpdaterDialog::finalMessages()
{
    QFETCH(QStringList, versions);
    QFETCH(bool, recordFails);
    QFETCH(QStringList, appBefore);
    QFETCH(bool, mainProgramStarts);
    QFETCH(QString, status);
    QFETCH(QStringList, errors);
    QFETCH(QStringList, appAfter);
    QFETCH(QString, clientVersion);

    this->recordFails = recordFails;
    this->mainProgramStarts = mainProgramStarts;
    QVERIFY(writeTree(appDir, appBefore));
    const QString package6 = signedPackage("p6.zip", {{"a.txt", "new"}, {"b.txt", "new"}}, "1.0.0.6");
    const QString package5 = signedPackage("p5.zip", {{"a.txt", "older"}}, "1.0.0.5");
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.setHandler([&](const FakeHttpServer::Request& request) {
        if (request.path() == QLatin1String("/getversiondesc"))
            return FakeHttpServer::Reply::ok("about");
        return FakeHttpServer::Reply::file(request.queryValue("version") == "1.0.0.6" ? package6 : package5);
    });
    buildconfig::Values values = valuesFor(server);
    values.updaterRestartDelayMs = 3600 * 1000;
    buildconfig::ScopedOverride override(values);

    Dialog dialog(versions, nullptr, environment());
    auto* label = dialog.findChild<QLabel*>();
    QTRY_VERIFY_WITH_TIMEOUT(label->text().startsWith("更新失败") || label->text().startsWith("更新完毕，"), 60000);

    QCOMPARE(label->text(), status);
    QCOMPARE(starts.size(), 1);
    QVERIFY(exits.isEmpty()); // the restart delay is still running
    errors.replaceInStrings("%A", appDir);
    const QStringList logged = log->messages("Update", "ERROR");
    QCOMPARE(logged.size(), errors.size());
    for (int i = 0; i < errors.size(); ++i)
        QVERIFY2(logged.at(i).startsWith(errors.at(i)), qPrintable(logged.at(i)));
    QVERIFY(log->messages("Update", "INFO").contains(status.chopped(3)));
    QCOMPARE(readTree(appDir), appAfter);
    QCOMPARE(Settings::instance().value("ClientVersion").toString(), clientVersion);
}

void tst_UpdaterDialog::unsafeEntryNames()
{
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QCOMPARE(update::unsafeEntryReason(name).isEmpty(), safe);
}

void tst_UpdaterDialog::wrapsAnywhere_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("anywhere");

    QTest::newRow("empty") << "" << false;
    QTest::newRow("words") << QString("a list of changes ").repeated(1000) << false;
    QTest::newRow("a run just short enough") << QString(200, 'a') << false;
    QTest::newRow("a run one too long") << QString(201, 'a') << true;
    QTest::newRow("a long run after words") << "fixes: " + QString(300, 'a') << true;
    QTest::newRow("long runs on lines of their own") << (QString(150, 'a') + '\n').repeated(100) << false;
    QTest::newRow("Chinese breaks between characters") << QString::fromUtf8("更新日志").repeated(2000) << false;
    QTest::newRow("a long address") << "see http://update.example/" + QString(250, 'x') << true;
}

void tst_UpdaterDialog::wrapsAnywhere()
{
    QFETCH(QString, description);
    QFETCH(bool, anywhere);
    QCOMPARE(update::wrapsAnywhere(description), anywhere);
}

void tst_UpdaterDialog::outcomes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QStringList>("errors"); // a part of each ERROR record, in order; "%A" is the application folder

    using update::SignatureCheck;
    using update::signatureCheckText;
    QTest::newRow("good") << "good" << true << QStringList();
    QTest::newRow("HTTP 404") << "404" << false << QStringList{"Not Found"};
    QTest::newRow("refused connection") << "refused" << false << QStringList{"refused"};
    QTest::newRow("over the size cap") << "over cap" << false << QStringList{"larger than"};
    QTest::newRow("server never answers") << "never" << false << QStringList{"no data received"};
    QTest::newRow("server stalls") << "stall" << false << QStringList{"no data received"};
    QTest::newRow("endless package") << "endless" << false << QStringList{"larger than 1048576 bytes"};
    QTest::newRow("gzip package, over the cap once inflated")
        << "gzip" << false << QStringList{"larger than 1048576 bytes"};
    QTest::newRow("a few bytes now and then") << "trickle" << false << QStringList{"fewer than 65536 bytes received"};
    // Steady, and still slower than any real download: 256 bytes every 5 ms, some 10 KiB in a window.
    QTest::newRow("slower than 64 KiB in a window")
        << "slow" << false << QStringList{"fewer than 65536 bytes received"};
    QTest::newRow("unsigned") << "unsigned" << false << QStringList{signatureCheckText(SignatureCheck::Unsigned)};
    QTest::newRow("wrong key") << "wrong key" << false << QStringList{signatureCheckText(SignatureCheck::BadSignature)};
    QTest::newRow("signed for another version")
        << "other version" << false << QStringList{signatureCheckText(SignatureCheck::BadSignature)};
    QTest::newRow("truncated") << "truncated" << false << QStringList{"未通过校验"};
    QTest::newRow("one byte flipped") << "flipped" << false
                                      << QStringList{signatureCheckText(SignatureCheck::BadSignature)};
    QTest::newRow("corrupt ZIP") << "corrupt" << false << QStringList{signatureCheckText(SignatureCheck::NotAnArchive)};
    QTest::newRow("no public key built in")
        << "no key" << false << QStringList{signatureCheckText(SignatureCheck::NoPublicKey)};
    QTest::newRow("dot-dot entry") << "dotdot" << false << QStringList{"\"..\""};
    QTest::newRow("absolute entry") << "absolute" << false << QStringList{"absolute path"};
    QTest::newRow("backslash entry") << "backslash" << false << QStringList{"backslash"};
    QTest::newRow("NUL in an entry's name") << "nul" << false << QStringList{"control character (U+0000)"};
    QTest::newRow("symbolic link entry") << "symlink" << false << QStringList{"symbolic link"};
    QTest::newRow("empty archive") << "empty" << false << QStringList{"无法安装"};
    QTest::newRow("unpacks to more than the cap") << "unpack cap" << false << QStringList{"unpacks to 4103 bytes"};
    QTest::newRow("an entry larger than it says")
        << "understated" << false << QStringList{"the entry \"resources/big.bin\""};
    QTest::newRow("folder where a file must go")
        << "folder in place" << false << QStringList{"拷贝文件失败：%A/resources", "更新文件移动失败"};
}

void tst_UpdaterDialog::outcomes()
{
    QFETCH(QString, kind);
    QFETCH(bool, installed);
    QFETCH(QStringList, errors);

    const QStringList appTree{"keep.txt=keep", "log4qt.properties=old", "resources/", "resources/index.html=index"};
    QVERIFY(writeTree(appDir, appTree));
    const QString outsideTarget = scratch->filePath("evil");
    const QString version = QStringLiteral("2.0");
    const QList<PackageEntry> good{
        {"log4qt.properties", "new"}, {"resources/page.html", "page"}, {"resources/big.bin", QByteArray(4096, 'b')}};

    FakeHttpServer server;
    QVERIFY(server.listen());
    buildconfig::Values values = valuesFor(server);
    FakeHttpServer::Reply package;
    if (kind == "good" || kind == "no key") {
        package = FakeHttpServer::Reply::file(signedPackage("p.zip", good, version));
        if (kind == "no key")
            values.updatePublicKeyPem.clear();
    } else if (kind == "404") {
        package = FakeHttpServer::Reply::withStatus(404, "missing");
    } else if (kind == "refused") {
        values.updatePackageUrlTemplate
            = QStringLiteral("http://127.0.0.1:%1/downloadfile?version=").arg(FakeHttpServer::closedPort())
            + QStringLiteral("%1");
    } else if (kind == "over cap") {
        const QString path = signedPackage("p.zip", good, version);
        values.updatePackageMaxBytes = QFileInfo(path).size() - 1;
        package = FakeHttpServer::Reply::file(path);
    } else if (kind == "never") {
        package = FakeHttpServer::Reply::never();
        values.updateDownloadIdleMs = 50;
    } else if (kind == "stall") {
        const QByteArray bytes = readFileBytes(signedPackage("p.zip", good, version));
        package = FakeHttpServer::Reply::stall(bytes.left(bytes.size() / 2));
        values.updateDownloadIdleMs = 50;
    } else if (kind == "endless" || kind == "gzip") {
        values.updatePackageMaxBytes = 1 << 20;
        package = kind == "endless" ? FakeHttpServer::Reply::endless("PK")
                                    : FakeHttpServer::Reply::gzipped(QByteArray(8 << 20, '\0'));
    } else if (kind == "trickle" || kind == "slow") {
        // Never silent for long, and still far too slow: the idle limit alone would wait for ever.
        QByteArray noise(64 * 1024, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        const QString path = signedPackage("p.zip", good + QList<PackageEntry>{{"noise.bin", noise}}, version);
        package = FakeHttpServer::Reply::trickle(readFileBytes(path), kind == "slow" ? 256 : 16, 5);
        values.updateMinRateWindowMs = 200;
    } else if (kind == "unsigned") {
        package = FakeHttpServer::Reply::file(signedPackage("p.zip", good, QString()));
    } else if (kind == "wrong key") {
        package = FakeHttpServer::Reply::file(signedPackage("p.zip", good, version, otherKey.privatePem));
    } else if (kind == "other version") {
        package = FakeHttpServer::Reply::file(signedPackage("p.zip", good, QStringLiteral("9.9")));
    } else if (kind == "truncated" || kind == "flipped") {
        QByteArray bytes = readFileBytes(signedPackage("p.zip", good, version));
        if (kind == "truncated")
            bytes.chop(40);
        else
            bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x01);
        package = FakeHttpServer::Reply::ok(bytes);
    } else if (kind == "corrupt") {
        package = FakeHttpServer::Reply::ok(QByteArray("PK\x03\x04 this is not an archive"));
    } else if (kind == "dotdot") {
        package = FakeHttpServer::Reply::file(signedPackage("p.zip", {{"ok.txt", "x"}, {"../evil", "x"}}, version));
    } else if (kind == "absolute") {
        package = FakeHttpServer::Reply::file(signedPackage("p.zip", {{outsideTarget, "x"}}, version));
    } else if (kind == "nul") {
        // The name as it is stored: "nimbra", a NUL, ".txt" (the archive writer stops at a NUL).
        const QString path = signedPackage("p.zip", {{"nimbraZ.txt", "not the program"}}, QString());
        QVERIFY(writeFileBytes(
            path, readFileBytes(path).replace(QByteArray("nimbraZ.txt"), QByteArray("nimbra\0.txt", 11))));
        QVERIFY(ownKey.sign(path, version));
        package = FakeHttpServer::Reply::file(path);
    } else if (kind == "backslash") {
        package = FakeHttpServer::Reply::file(signedPackage("p.zip", {{"..\\evil", "x"}}, version));
    } else if (kind == "symlink") {
        PackageEntry link{"resources", scratch->path().toUtf8(), true};
        package = FakeHttpServer::Reply::file(signedPackage("p.zip", {link, {"resources/x", "x"}}, version));
    } else if (kind == "empty") {
        package = FakeHttpServer::Reply::file(signedPackage("p.zip", {}, version));
    } else if (kind == "unpack cap") {
        package = FakeHttpServer::Reply::file(signedPackage("p.zip", good, version));
        values.updateUnpackedMaxBytes = 4100;
    } else if (kind == "understated") {
        // The archive says its large entry unpacks to 100 bytes; the data unpack to 4096.
        const QString path = signedPackage("p.zip", good, QString());
        QVERIFY(writeFileBytes(path, withUncompressedSize(readFileBytes(path), "resources/big.bin", 100)));
        QVERIFY(ownKey.sign(path, version));
        package = FakeHttpServer::Reply::file(path);
    } else if (kind == "folder in place") {
        package = FakeHttpServer::Reply::file(signedPackage("p.zip", {{"resources", "a file"}}, version));
    }
    server.setHandler([package](const FakeHttpServer::Request& request) {
        if (request.path() == QLatin1String("/getversiondesc"))
            return FakeHttpServer::Reply::ok("about " + request.queryValue("version").toUtf8());
        return package;
    });
    buildconfig::ScopedOverride override(values);

    QVERIFY(runToEnd({version}));

    QCOMPARE(exits, QList<int>{0});
    QCOMPARE(starts.size(), 1);
    QCOMPARE(starts.first().program, appDir + QStringLiteral("/nimbra"));
    QCOMPARE(starts.first().arguments, QStringList());
    QCOMPARE(Settings::instance().value("ClientVersion").toString(), installed ? version : QStringLiteral("1.0"));
    const QString work = workFolderOf();
    QVERIFY(!work.isEmpty());
    QVERIFY2(!QFileInfo::exists(work), qPrintable(work));
    QCOMPARE(readTree(tempDir), QStringList());
    QVERIFY(!QFileInfo::exists(outsideTarget));

    const QStringList logged = log->messages("Update", "ERROR");
    if (installed) {
        QCOMPARE(logged, QStringList());
        QCOMPARE(readTree(appDir),
            (QStringList{"installed-version=2.0\n", "keep.txt=keep", "log4qt.properties=new", "resources/",
                "resources/big.bin=" + QString(4096, 'b'), "resources/index.html=index", "resources/page.html=page"}));
        const QStringList expected{"共有1个更新包需要下载", "创建临时下载目录：" + work,
            "创建临时文件：" + work + "/temp", "正在下载第1个更新包：2.0", "下载完毕", "写入数据完毕，开始解压",
            "清理临时下载文件：" + work + "/temp", "目标文件存在：" + appDir + "/log4qt.properties，执行删除操作",
            "拷贝文件成功：" + appDir + "/log4qt.properties", "拷贝文件成功：" + appDir + "/resources/big.bin",
            "拷贝文件成功：" + appDir + "/resources/page.html", "更新文件移动完毕，删除临时目录", "删除临时目录成功",
            "共有1个更新包需要下载", "更新完毕，1秒后重启客户端", "更新结束"};
        QCOMPARE(log->messages("Update", "INFO"), expected);
    } else {
        QCOMPARE(logged.size(), errors.size());
        errors.replaceInStrings("%A", appDir);
        for (int i = 0; i < errors.size(); ++i)
            QVERIFY2(logged.at(i).contains(errors.at(i)), qPrintable(logged.at(i)));
        QCOMPARE(readTree(appDir), appTree);
    }
}

void tst_UpdaterDialog::runs_data()
{
    QTest::addColumn<QStringList>("versions");
    QTest::addColumn<QVariantMap>("packages"); // version -> the package's files as "path=content"
    QTest::addColumn<QStringList>("appBefore");
    QTest::addColumn<QStringList>("appAfter");
    QTest::addColumn<QString>("clientVersion");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<int>("renames"); // records of the running image moved aside
    QTest::addColumn<bool>("realStarter"); // nimbra is started for real (a stand-in program)
    QTest::addColumn<QStringList>("fetched"); // the versions whose packages were requested, in order
    QTest::addColumn<bool>("allInstalled"); // the last status line says so, or that the update failed
    QTest::addColumn<int>("examined"); // the entries the run took in turn

    // The versions are tried newest first, and the first one installed ends the run: the older
    // ones only stand in for a newer one that fails.
    QTest::newRow("two packages both carrying the updater, the newer one fails")
        << QStringList{"2.0", "3.0"}
        << QVariantMap{{"2.0", QStringList{"updater=u2", "a.txt=a2"}}, {"3.0", QStringList{"updater=u3", "zz=file"}}}
        << QStringList{"nimbra=main", "updater=running", "zz/"}
        << QStringList{"a.txt=a2", "installed-version=2.0\n", "nimbra=main", "updater=u2", "zz/"} << "2.0"
        << QStringList{"拷贝文件失败：%A/zz", "更新文件移动失败"} << 1 << false << QStringList{"3.0", "2.0"} << false
        << 2;
    QTest::newRow("copy failure in the newest, the next one still installed")
        << QStringList{"2.0", "3.0"}
        << QVariantMap{{"3.0", QStringList{"a.txt=a3", "resources=file", "z.txt=z3"}}, {"2.0", QStringList{"b.txt=b2"}}}
        << QStringList{"nimbra=main", "resources/"}
        << QStringList{"b.txt=b2", "installed-version=2.0\n", "nimbra=main", "resources/"} << "2.0"
        << QStringList{"拷贝文件失败：%A/resources：a folder is in the way", "更新文件移动失败"} << 0 << false
        << QStringList{"3.0", "2.0"} << false << 2;
    QTest::newRow("the newest installed, the older ones moot")
        << QStringList{"2.0", "", "3.0"}
        << QVariantMap{{"2.0", QStringList{"a.txt=a2"}}, {"3.0", QStringList{"b.txt=b3"}}} << QStringList{"nimbra=main"}
        << QStringList{"b.txt=b3", "installed-version=3.0\n", "nimbra=main"} << "3.0" << QStringList() << 0 << false
        << QStringList{"3.0"} << true << 1;
    // Only a version newer than the installed one is fetched at all: signed packages of older
    // versions exist, and whoever answers for the server could hand them out again.
    QTest::newRow("older version refused, the newer one installed")
        << QStringList{"0.9", "2.0"} << QVariantMap{{"0.9", QStringList{"a.txt=old"}}, {"2.0", QStringList{"a.txt=a2"}}}
        << QStringList{"nimbra=main"} << QStringList{"a.txt=a2", "installed-version=2.0\n", "nimbra=main"} << "2.0"
        << QStringList() << 0 << false << QStringList{"2.0"} << true << 1;
    QTest::newRow("older version refused when the newer one fails")
        << QStringList{"0.9", "2.0"} << QVariantMap{{"0.9", QStringList{"a.txt=old"}}} << QStringList{"nimbra=main"}
        << QStringList{"nimbra=main"} << "1.0"
        << QStringList{"下载更新包2.0失败：", "更新包0.9不比已安装的版本1.0新，不予安装"} << 0 << false
        << QStringList{"2.0"} << false << 2;
    // Not newer than the version installed is moot, not a failure: nothing is missing.
    QTest::newRow("the installed version again")
        << QStringList{"1.0.0"} << QVariantMap{{"1.0.0", QStringList{"a=x"}}} << QStringList{"nimbra=main"}
        << QStringList{"nimbra=main"} << "1.0" << QStringList{"更新包1.0.0不比已安装的版本1.0新，不予安装"} << 0
        << false << QStringList() << true << 1;
    QTest::newRow("not newer than the version installed before it")
        << QStringList{"3.0", "2.0"} << QVariantMap{{"3.0", QStringList{"a.txt=a3"}}, {"2.0", QStringList{"a.txt=a2"}}}
        << QStringList{"nimbra=main"} << QStringList{"a.txt=a3", "installed-version=3.0\n", "nimbra=main"} << "3.0"
        << QStringList() << 0 << false << QStringList{"3.0"} << true << 1;
    QTest::newRow("a version that cannot be compared is not fetched")
        << QStringList{"2.0 &#+é/?", "0.9"}
        << QVariantMap{{"2.0 &#+é/?", QStringList{"a.txt=x"}}, {"0.9", QStringList{"b=b2"}}}
        << QStringList{"nimbra=main"} << QStringList{"nimbra=main"} << "1.0"
        << QStringList{"更新包0.9不比已安装的版本1.0新，不予安装", "更新包2.0 &#+é/?不比已安装的版本1.0新，不予安装"}
        << 0 << false << QStringList() << false << 2;
    QTest::newRow("an old image without a new one in its place is put back")
        << QStringList() << QVariantMap() << QStringList{"nimbra=main", "updater.old=old"}
        << QStringList{"nimbra=main", "updater=old"} << "1.0"
        << QStringList{"新版本updater不存在，恢复旧版本：%A/updater.old"} << 0 << false << QStringList() << true << 0;
    // A stand-in that never takes nimbra's single-instance lock: it does not run as nimbra.
    QTest::newRow("no versions, nimbra started for real")
        << QStringList() << QVariantMap() << QStringList{"keep=k"} << QStringList{"keep=k"} << "1.0"
        << QStringList{"重启客户端后客户端未在运行"} << 0 << true << QStringList() << false << 0;
    QTest::newRow("missing nimbra") << QStringList() << QVariantMap() << QStringList() << QStringList() << "1.0"
                                    << QStringList{"重启客户端出错，请检查客户端是否存在", "重启客户端后客户端未在运行"}
                                    << 0 << true << QStringList() << false << 0;
}

void tst_UpdaterDialog::runs()
{
    QFETCH(QStringList, versions);
    QFETCH(QVariantMap, packages);
    QFETCH(QStringList, appBefore);
    QFETCH(QStringList, appAfter);
    QFETCH(QString, clientVersion);
    QFETCH(QStringList, errors);
    QFETCH(int, renames);
    QFETCH(bool, realStarter);
    QFETCH(QStringList, fetched);
    QFETCH(bool, allInstalled);
    QFETCH(int, examined);

    QVERIFY(writeTree(appDir, appBefore));
    const QString startedFile = scratch->filePath("started");
    const bool standIn = realStarter && appBefore.contains("keep=k");
    if (standIn) {
        // A stand-in for nimbra that records how it was started.
        QVERIFY(writeFileBytes(
            appDir + "/nimbra", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + startedFile.toUtf8() + "'\n"));
        QFile::setPermissions(
            appDir + "/nimbra", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        appAfter << "nimbra=" + QString::fromUtf8(readFileBytes(appDir + "/nimbra"));
        appAfter.sort();
    }
    this->realStarter = realStarter;

    QHash<QString, QString> files;
    for (auto it = packages.cbegin(); it != packages.cend(); ++it) {
        const QString name = QStringLiteral("p%1.zip").arg(files.size());
        files.insert(it.key(), signedPackage(name, entriesFrom(it.value().toStringList()), it.key()));
    }
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.setHandler([files](const FakeHttpServer::Request& request) {
        const QString version = request.queryValue("version");
        if (request.path() == QLatin1String("/getversiondesc"))
            return FakeHttpServer::Reply::ok("about " + version.toUtf8());
        return files.contains(version) ? FakeHttpServer::Reply::file(files.value(version))
                                       : FakeHttpServer::Reply::withStatus(404);
    });
    buildconfig::ScopedOverride override(valuesFor(server));

    QVERIFY(runToEnd(versions));

    QCOMPARE(exits, QList<int>{0});
    QCOMPARE(Settings::instance().value("ClientVersion").toString(), clientVersion);
    // The restarted nimbra reads the file: the version is there already, not only in memory. (Read
    // as bytes: a settings object made now would write what is pending itself.)
    const QByteArray settingsBytes = readFileBytes(settingsFile);
    QVERIFY2(settingsBytes.contains("\nClientVersion=" + clientVersion.toUtf8() + '\n'), settingsBytes.constData());
    errors.replaceInStrings("%A", appDir);
    const QStringList logged = log->messages("Update", "ERROR");
    QCOMPARE(logged.size(), errors.size());
    for (int i = 0; i < errors.size(); ++i)
        QVERIFY2(logged.at(i).startsWith(errors.at(i)), qPrintable(logged.at(i)));
    QCOMPARE(readTree(appDir), appAfter);
    QCOMPARE(readTree(tempDir), QStringList());
    const QStringList infos = log->messages("Update", "INFO");
    QCOMPARE(infos.filter("重命名文件成功").size(), renames);
    // Every package unpacks into a folder of its own.
    const QStringList workFolders = infos.filter("创建临时下载目录：");
    QCOMPARE(workFolders.size(), fetched.size());
    QCOMPARE(QSet<QString>(workFolders.begin(), workFolders.end()).size(), fetched.size());
    QCOMPARE(infos.filter("个更新包需要下载").size(), examined + 1);
    // The stand-ins started for real never run as nimbra.
    QVERIFY(infos.contains(allInstalled ? "更新完毕，1秒后重启客户端"
            : realStarter               ? "更新失败，客户端未能启动"
                                        : "更新失败，1秒后重启客户端"));
    QCOMPARE(infos.last(), QStringLiteral("更新结束"));

    QStringList requested;
    QStringList described;
    for (const FakeHttpServer::Request& request : server.requests()) {
        if (request.path() == QLatin1String("/downloadfile"))
            requested << request.queryValue("version");
        else if (request.path() == QLatin1String("/getversiondesc"))
            described << request.queryValue("version");
    }
    QCOMPARE(requested, fetched);
    // A description may still be on its way when the run ends; none is asked for a refused version.
    for (const QString& version : described)
        QVERIFY2(fetched.contains(version), qPrintable(version));

    if (!realStarter) {
        QCOMPARE(starts.size(), 1);
        QCOMPARE(starts.first().program, appDir + "/nimbra");
    } else if (standIn) {
        QTRY_VERIFY_WITH_TIMEOUT(readFileBytes(startedFile).endsWith('\n'), 30000);
        QCOMPARE(readFileBytes(startedFile), QByteArray("0\n"));
    }
}

void tst_UpdaterDialog::descriptionAndStatusWhileDownloading()
{
    FakeHttpServer server;
    QVERIFY(server.listen());
    const QByteArray description = "<b>not bold</b> & <i>plain</i>";
    server.setHandler([description](const FakeHttpServer::Request& request) {
        if (request.path() == QLatin1String("/getversiondesc"))
            return FakeHttpServer::Reply::ok(description + '\0' + "after the NUL");
        return FakeHttpServer::Reply::never();
    });
    buildconfig::ScopedOverride override(valuesFor(server));

    Dialog dialog({"2.0"}, nullptr, environment());
    auto* text = dialog.findChild<QTextEdit*>();
    auto* label = dialog.findChild<QLabel*>();
    QVERIFY(text && label);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Varnoth升级助手"));
    QCOMPARE(dialog.size(), QSize(400, 300));
    QCOMPARE(text->toPlainText(), QStringLiteral("正在获取更新日志..."));
    QVERIFY(text->isReadOnly());
    QCOMPARE(label->text(), QStringLiteral("正在下载第 1 个更新包：2.0..."));
    // The work folder is private to the user and lies below the temporary folder.
    const QFileInfo work(workFolderOf());
    QCOMPARE(work.absolutePath(), tempDir);
    QCOMPARE(work.permissions()
            & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
                | QFileDevice::ExeOther),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QTRY_COMPARE_WITH_TIMEOUT(text->toPlainText(), QString::fromUtf8(description), 30000);
    QVERIFY(exits.isEmpty());
}

void tst_UpdaterDialog::earlyFailureEndsBeforeTheWindowShows()
{
    // A temporary folder that is a file: the work folder cannot be made, whoever runs the test.
    const QString notAFolder = scratch->filePath("file");
    QVERIFY(writeFileBytes(notAFolder, "x"));
    qputenv("TMPDIR", QFile::encodeName(notAFolder));
    FakeHttpServer server;
    QVERIFY(server.listen());
    buildconfig::ScopedOverride override(valuesFor(server));

    Dialog dialog({"2.0"}, nullptr, environment());

    QVERIFY(dialog.hasEnded());
    QVERIFY(!dialog.isVisible());
    QCOMPARE(exits, QList<int>{0});
    QCOMPARE(starts.size(), 1);
    QVERIFY(log->messages("Update", "INFO").filter("创建临时下载目录失败").size() == 1);
}

void tst_UpdaterDialog::leftoversOfKilledRuns_data()
{
    QTest::addColumn<bool>("anotherRun"); // another updater is running: its work is not touched

    QTest::newRow("alone") << false;
    QTest::newRow("another run") << true;
}

void tst_UpdaterDialog::leftoversOfKilledRuns()
{
    QFETCH(bool, anotherRun);

    const QStringList tempBefore{"vantro_update-AbCdEf/", "vantro_update-AbCdEf/package/",
        "vantro_update-AbCdEf/package/x=y", "vantro_update-AbCdEf/temp=zip"};
    const QStringList appBefore{".nimbra-update-Q1w2E3=half", "nimbra=main", "sub/", "sub/.nimbra-update-R4t5Y6=half"};
    QVERIFY(writeTree(tempDir, tempBefore));
    QVERIFY(writeTree(appDir, appBefore));
    platform::SingleInstance other(platform::singleInstanceLockPath(QStringLiteral("vantro_update")));
    if (anotherRun)
        QCOMPARE(other.acquire(), platform::SingleInstance::Outcome::Acquired);
    FakeHttpServer server;
    QVERIFY(server.listen());
    buildconfig::ScopedOverride override(valuesFor(server));

    QVERIFY(runToEnd({}));

    QCOMPARE(readTree(tempDir), anotherRun ? tempBefore : QStringList());
    QCOMPARE(readTree(appDir), anotherRun ? appBefore : (QStringList{"nimbra=main", "sub/"}));
    QCOMPARE(log->messages("Update", "INFO").contains("删除遗留的临时目录：" + tempDir + "/vantro_update-AbCdEf"),
        !anotherRun);
}

void tst_UpdaterDialog::descriptions_data()
{
    QTest::addColumn<FakeHttpServer::Reply>("reply");
    QTest::addColumn<int>("limitMs"); // the description's idle limit and the rate window
    QTest::addColumn<QString>("shown"); // null: the description failed and the first text stays
    QTest::addColumn<bool>("anywhere"); // wrapped anywhere, not between words

    using Reply = FakeHttpServer::Reply;
    const int patient = 60000;
    const QByteArray atCap(64 * 1024, 'd');
    QTest::newRow("plain") << Reply::ok("fixes") << patient << "fixes" << false;
    QTest::newRow("markup shown as text") << Reply::ok("<b>x</b>") << patient << "<b>x</b>" << false;
    QTest::newRow("up to the first NUL") << Reply::ok(QByteArray("a\0b", 3)) << patient << "a" << false;
    QTest::newRow("exactly the cap") << Reply::ok(atCap) << patient << QString::fromLatin1(atCap) << true;
    QTest::newRow("gzip within the cap") << Reply::gzipped("zipped notes") << patient << "zipped notes" << false;
    QTest::newRow("HTTP 404") << Reply::withStatus(404, "missing") << patient << QString() << false;
    QTest::newRow("closed without answer") << Reply::close() << patient << QString() << false;
    QTest::newRow("over the cap") << Reply::ok(atCap + 'd') << patient << QString() << false;
    QTest::newRow("endless") << Reply::endless("notes ") << patient << QString() << false;
    QTest::newRow("gzip, over the cap once inflated")
        << Reply::gzipped(QByteArray(8 << 20, 'z')) << patient << QString() << false;
    // The package stays silent meanwhile, within its own idle limit: only the description fails.
    QTest::newRow("never answers") << Reply::never() << 50 << QString() << false;
    QTest::newRow("silent after the head") << Reply::stall("fixes") << 50 << QString() << false;
    QTest::newRow("a few bytes now and then")
        << Reply::trickle(QByteArray(4000, 'n'), 8, 5) << 200 << QString() << false;
}

void tst_UpdaterDialog::descriptions()
{
    QFETCH(FakeHttpServer::Reply, reply);
    QFETCH(int, limitMs);
    QFETCH(QString, shown);
    QFETCH(bool, anywhere);

    FakeHttpServer server;
    QVERIFY(server.listen());
    server.setHandler([reply](const FakeHttpServer::Request& request) {
        return request.path() == QLatin1String("/getversiondesc") ? reply : FakeHttpServer::Reply::never();
    });
    buildconfig::Values values = valuesFor(server);
    values.updateTextIdleMs = limitMs;
    values.updateMinRateWindowMs = limitMs;
    buildconfig::ScopedOverride override(values);
    ReplyHandled description(QStringLiteral("/getversiondesc"));
    QSignalSpy handled(&description, &ReplyHandled::handled);

    Dialog dialog({"2.0"}, nullptr, environment());
    QVERIFY(handled.wait(60000));
    auto* text = dialog.findChild<QTextEdit*>();
    QCOMPARE(text->toPlainText(), shown.isNull() ? QStringLiteral("正在获取更新日志...") : shown);
    QCOMPARE(text->wordWrapMode(), anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    QVERIFY(exits.isEmpty()); // a failed description does not stop the update
}

void tst_UpdaterDialog::hostileDescriptions_data()
{
    hostilereplies::addRows(buildconfig::builtIn().updateTextMaxBytes);
}

// Whatever the server sends as a description, the updater stays near its size, the description
// fails as over its cap and the update goes on.
void tst_UpdaterDialog::hostileDescriptions()
{
    QFETCH(FakeHttpServer::Reply, reply);
    QFETCH(QString, failure);

    FakeHttpServer server;
    QVERIFY(server.listen());
    server.setHandler([reply](const FakeHttpServer::Request& request) {
        return request.path() == QLatin1String("/getversiondesc") ? reply : FakeHttpServer::Reply::never();
    });
    buildconfig::ScopedOverride override(valuesFor(server));
    ReplyHandled description(QStringLiteral("/getversiondesc"));
    QSignalSpy handled(&description, &ReplyHandled::handled);

    Dialog dialog({"2.0"}, nullptr, environment()); // its requests go out once events are handled
    MemoryWatch memory(hostilereplies::memoryBoundBytes);
    QVERIFY(QTest::qWaitFor([&] { return !handled.isEmpty() || memory.exceeded(); }, 60000));
    QVERIFY2(memory.growth() < hostilereplies::memoryBoundBytes, qPrintable(memory.describe()));
    QCOMPARE(description.failure, failure);
    QCOMPARE(dialog.findChild<QTextEdit*>()->toPlainText(), QStringLiteral("正在获取更新日志..."));
    QVERIFY(exits.isEmpty());
}

void tst_UpdaterDialog::hostilePackages_data()
{
    hostilereplies::addRows(packageCapBytes);
}

// Whatever the server sends as a package, the updater stays near its size and the download fails
// as over its cap, also with a cap above the bound: nothing of the package is held in memory.
void tst_UpdaterDialog::hostilePackages()
{
    QFETCH(FakeHttpServer::Reply, reply);
    QFETCH(QString, failure);

    FakeHttpServer server;
    QVERIFY(server.listen());
    server.setHandler([reply](const FakeHttpServer::Request& request) {
        return request.path() == QLatin1String("/getversiondesc") ? FakeHttpServer::Reply::ok("notes") : reply;
    });
    buildconfig::Values values = valuesFor(server);
    values.updatePackageMaxBytes = packageCapBytes;
    buildconfig::ScopedOverride override(values);
    QSignalSpy ended(this, &tst_UpdaterDialog::runEnded);

    Dialog dialog({"2.0"}, nullptr, environment()); // its requests go out once events are handled
    MemoryWatch memory(hostilereplies::memoryBoundBytes);
    QVERIFY(QTest::qWaitFor([&] { return !ended.isEmpty() || memory.exceeded(); }, 120000));
    QVERIFY2(memory.growth() < hostilereplies::memoryBoundBytes, qPrintable(memory.describe()));
    QCOMPARE(log->messages("Update", "ERROR"), QStringList{QStringLiteral("下载更新包2.0失败：") + failure});
    QCOMPARE(starts.size(), 1); // nimbra comes back
}

void tst_UpdaterDialog::statusAndProgress_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("statusLines"); // from the end of the window's construction on

    const QString downloading = QStringLiteral("正在下载第 1 个更新包：2.0...");
    const QString installing = QStringLiteral("下载完毕，正在更新 2.0 ...");
    const QString failed = QStringLiteral("更新失败，1秒后重启客户端...");
    QTest::newRow("installed") << "good"
                               << QStringList{downloading, installing, QStringLiteral("2.0 更新完毕..."),
                                      QStringLiteral("更新完毕，1秒后重启客户端...")};
    QTest::newRow("copy fails") << "copy fails" << QStringList{downloading, installing, failed};
    QTest::newRow("download fails") << "404" << QStringList{downloading, failed};
    QTest::newRow("older version skipped") << "older" << QStringList{QStringLiteral("更新完毕，1秒后重启客户端...")};
}

// The status line through a run, the progress bar, and the restart that comes the configured
// delay after the last package.
void tst_UpdaterDialog::statusAndProgress()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, statusLines);

    QVERIFY(writeTree(appDir, {"resources/", "resources/index.html=index"}));
    QList<PackageEntry> entries{{"a.txt", "a2"}, {"resources/big.bin", QByteArray(300 * 1024, 'b')}};
    if (kind == "copy fails")
        entries.append(PackageEntry{"resources", "a file where a folder is"});
    const QString package = signedPackage("p.zip", entries, "2.0");
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.setHandler([package, kind](const FakeHttpServer::Request& request) {
        if (request.path() == QLatin1String("/getversiondesc"))
            return FakeHttpServer::Reply::ok("about");
        return kind == "404" ? FakeHttpServer::Reply::withStatus(404) : FakeHttpServer::Reply::file(package);
    });
    buildconfig::Values values = valuesFor(server);
    values.updaterRestartDelayMs = 3600 * 1000;
    buildconfig::ScopedOverride override(values);
    QSignalSpy ended(this, &tst_UpdaterDialog::runEnded);

    Dialog dialog(QStringList{kind == "older" ? "0.9" : "2.0"}, nullptr, environment());
    WindowRecord record(dialog);
    // After the last package the restart waits for the configured delay: a single-shot timer of
    // that length runs.
    const auto restartTimer = [&]() -> QTimer* {
        for (QTimer* timer : dialog.findChildren<QTimer*>())
            if (timer->isActive() && timer->isSingleShot() && timer->interval() == values.updaterRestartDelayMs)
                return timer;
        return nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(restartTimer() || !exits.isEmpty(), 60000);
    QVERIFY(exits.isEmpty());
    QTimer* restart = restartTimer();
    QVERIFY(restart);
    record.look();
    QCOMPARE(record.statusLines, statusLines);
    if (kind == "good")
        QCOMPARE(record.progressShown, qMakePair(int(QFileInfo(package).size()), int(QFileInfo(package).size())));

    restart->start(0);
    QVERIFY(ended.count() == 1 || ended.wait(60000));
    QCOMPARE(exits, QList<int>{0});
    QCOMPARE(starts.size(), 1);
}

void tst_UpdaterDialog::builtInLimits_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<qint64>("expected");

    const buildconfig::Values& built = buildconfig::builtIn();
    QTest::newRow("restart 1 s after the last package") << qint64(built.updaterRestartDelayMs) << qint64(1000);
    QTest::newRow("a download silent for 60 s fails") << qint64(built.updateDownloadIdleMs) << qint64(60000);
    QTest::newRow("rate window 30 s") << qint64(built.updateMinRateWindowMs) << qint64(30000);
    QTest::newRow("at least 64 KiB in each window") << built.updateMinRateBytes << qint64(64 * 1024);
    QTest::newRow("package at most 1 GiB") << built.updatePackageMaxBytes << (qint64(1) << 30);
    QTest::newRow("unpacked at most 1 GiB") << built.updateUnpackedMaxBytes << (qint64(1) << 30);
    QTest::newRow("description at most 64 KiB") << built.updateTextMaxBytes << qint64(64 * 1024);
    QTest::newRow("a whole update ends within 15 minutes") << qint64(built.updateDeadlineMs) << qint64(15 * 60 * 1000);
    QTest::newRow("at most 3 versions tried") << qint64(built.updateMaxVersions) << qint64(3);
}

void tst_UpdaterDialog::builtInLimits()
{
    QFETCH(qint64, value);
    QFETCH(qint64, expected);
    QCOMPARE(value, expected);
}

QStringList tst_UpdaterDialog::packagesRequested(const FakeHttpServer& server)
{
    QStringList versions;
    for (const FakeHttpServer::Request& request : server.requests())
        if (request.path() == QLatin1String("/downloadfile"))
            versions << request.queryValue("version");
    return versions;
}

void tst_UpdaterDialog::everyEndStartsNimbra_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<QStringList>("downloads"); // the packages the run asked for, in order

    // A package that keeps coming, fast enough for every limit of a download, ended by the run's
    // deadline; a hundred versions whose packages never come, of which the newest three are
    // tried; the user's Esc and Yes; a log-out (SIGTERM).
    QTest::newRow("slow package") << "slow package" << QStringList{"2.0"};
    QTest::newRow("many versions frozen") << "many versions frozen" << QStringList{"1.0.100", "1.0.99", "1.0.98"};
    QTest::newRow("user quits") << "user quits" << QStringList{"2.0"};
    QTest::newRow("signal") << "signal" << QStringList{"2.0"};
}

// However the updater's run ends, it ends, and nimbra, which quit for the update, is started
// again; the work folder goes. The updater's window runs as the program runs it, in a child.
void tst_UpdaterDialog::everyEndStartsNimbra()
{
    QFETCH(QString, end);
    QFETCH(QStringList, downloads);

    const QString marker = scratch->filePath("started");
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(childVariable, appDir);
    environment.insert(markerVariable, marker);
    environment.insert(endVariable, end);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForStarted(60000));
    QByteArray said;
    QVERIFY(QTest::qWaitFor(
        [&] {
            child.waitForReadyRead(100);
            said += child.readAllStandardOutput();
            return said.contains("downloading") || child.state() == QProcess::NotRunning;
        },
        60000));
    QVERIFY2(said.contains("downloading"), said.constData());

    if (end == QLatin1String("signal")) {
        QCOMPARE(readTree(tempDir).filter(QRegularExpression("^vantro_update-[^/]*/$")).size(), 1);
        QCOMPARE(::kill(pid_t(child.processId()), SIGTERM), 0);
    }
    // Far less than the slow package would take to come (about three minutes).
    QVERIFY2(child.waitForFinished(60000), said.constData());
    said += child.readAllStandardOutput();
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(readFileBytes(marker), (appDir + "/nimbra").toUtf8());
    QCOMPARE(readTree(tempDir), QStringList());
    QStringList asked;
    for (const QByteArray& line : said.split('\n'))
        if (line.startsWith("downloading "))
            asked << QString::fromUtf8(line.mid(12));
    QCOMPARE(asked, downloads);
}

void tst_UpdaterDialog::versionsToTry_data()
{
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("tried");
    QTest::addColumn<QStringList>("left");

    QStringList many;
    for (int i = 1; i <= 12684; ++i)
        many << QStringLiteral("1.0.%1").arg(i);
    QTest::newRow("newest first") << QStringList{"1.0.0.5", "1.0.0.7", "1.0.0.6"}
                                  << QStringList{"1.0.0.7", "1.0.0.6", "1.0.0.5"} << QStringList();
    QTest::newRow("numbers, not text") << QStringList{"1.9", "1.10"} << QStringList{"1.10", "1.9"} << QStringList();
    QTest::newRow("only the newest three") << QStringList{"1.1", "1.5", "1.2", "1.4", "1.3"}
                                           << QStringList{"1.5", "1.4", "1.3"} << QStringList{"1.2", "1.1"};
    QTest::newRow("a list of 12,684 versions")
        << many << QStringList{"1.0.12684", "1.0.12683", "1.0.12682"} << QStringList(); // the rest: only counted
    QTest::newRow("the same version twice")
        << QStringList{"1.2", "1.1", "1.2.0"} << QStringList{"1.2", "1.1"} << QStringList{"1.2.0"};
    QTest::newRow("entries that are no versions come last")
        << QStringList{"", "latest", "2.0"} << QStringList{"2.0", "", "latest"} << QStringList();
    QTest::newRow("and only while places are left")
        << QStringList{"latest", "2.0", "3.0", "4.0", "latest"} << QStringList{"4.0", "3.0", "2.0"}
        << QStringList{"latest", "latest"};
    QTest::newRow("none") << QStringList() << QStringList() << QStringList();
}

void tst_UpdaterDialog::versionsToTry()
{
    QFETCH(QStringList, given);
    QFETCH(QStringList, tried);
    QFETCH(QStringList, left);

    QStringList notTried;
    QCOMPARE(update::versionsToTry(given, 3, &notTried), tried);
    if (given.size() > 1000)
        QCOMPARE(notTried.size(), given.size() - 3);
    else
        QCOMPARE(notTried, left);
}

void tst_UpdaterDialog::noRollback_data()
{
    QTest::addColumn<QString>("recorded"); // in the program folder before the runs, or none
    QTest::addColumn<QStringList>("first"); // a run before "ClientVersion" is removed
    QTest::addColumn<QStringList>("second"); // the run after it
    QTest::addColumn<QStringList>("fetched"); // by the second run
    QTest::addColumn<QStringList>("appAfter");

    QTest::newRow("fresh profile, an older package") << "1.0.0.6" << QStringList() << QStringList{"1.0.0.5"}
                                                     << QStringList() << QStringList{"installed-version=1.0.0.6\n"};
    QTest::newRow("setting removed after an update")
        << QString() << QStringList{"1.0.0.6"} << QStringList{"1.0.0.5"} << QStringList()
        << QStringList{"a.txt=6", "installed-version=1.0.0.6\n"};
    QTest::newRow("fresh profile, a newer package")
        << "1.0.0.5" << QStringList() << QStringList{"1.0.0.6"} << QStringList{"1.0.0.6"}
        << QStringList{"a.txt=6", "installed-version=1.0.0.6\n"};
}

// The version recorded in the program folder is a floor of its own: without "ClientVersion" (a
// fresh profile, another user of the folder, the setting removed) an older package is still refused.
void tst_UpdaterDialog::noRollback()
{
    QFETCH(QString, recorded);
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QStringList, fetched);
    QFETCH(QStringList, appAfter);

    if (!recorded.isNull())
        QVERIFY(writeFileBytes(appDir + "/installed-version", recorded.toUtf8() + '\n'));
    QHash<QString, QString> files;
    files.insert("1.0.0.5", signedPackage("p5.zip", {{"a.txt", "5"}}, "1.0.0.5"));
    files.insert("1.0.0.6", signedPackage("p6.zip", {{"a.txt", "6"}}, "1.0.0.6"));
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.setHandler([files](const FakeHttpServer::Request& request) {
        if (request.path() == QLatin1String("/getversiondesc"))
            return FakeHttpServer::Reply::ok("about");
        return FakeHttpServer::Reply::file(files.value(request.queryValue("version")));
    });
    buildconfig::ScopedOverride override(valuesFor(server));

    if (!first.isEmpty())
        QVERIFY(runToEnd(first));
    sandbox.clearSettings();
    server.clearRequests();
    log.reset(new LogCapture);
    QVERIFY(runToEnd(second));

    QCOMPARE(packagesRequested(server), fetched);
    QCOMPARE(readTree(appDir), appAfter);
    if (fetched.isEmpty())
        QCOMPARE(log->messages("Update", "ERROR"),
            QStringList{QStringLiteral("更新包%1不比已安装的版本1.0.0.6新，不予安装").arg(second.first())});
}

void tst_UpdaterDialog::oneRunAtATime_data()
{
    QTest::addColumn<QString>("first"); // the version of the run that comes first, slowly
    QTest::addColumn<QString>("second"); // the version of a run started meanwhile, whose package is fast
    QTest::addColumn<QString>("recordedMeanwhile"); // written into the folder meanwhile, as another installer would
    QTest::addColumn<QStringList>("appAfter");

    QTest::newRow("older slow, newer fast")
        << "2.0"
        << "3.0" << QString() << QStringList{"a.txt=2.0", "installed-version=2.0\n", "pad.bin"};
    QTest::newRow("newer slow, older fast")
        << "3.0"
        << "2.0" << QString() << QStringList{"a.txt=3.0", "installed-version=3.0\n", "pad.bin"};
    QTest::newRow("a newer version recorded meanwhile")
        << "2.0" << QString() << "3.0" << QStringList{"installed-version=3.0\n"};
}

// One run at a time installs into a program folder: a run started while another runs ends at once
// (and brings nimbra back) without asking for its package, so the slower run's package can never
// land over the faster one's. And right before its copy, a run checks once more that its version
// is newer than the one installed.
void tst_UpdaterDialog::oneRunAtATime()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, recordedMeanwhile);
    QFETCH(QStringList, appAfter);

    QByteArray pad(2048, Qt::Uninitialized); // does not compress: the slow package takes its time
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(pad.data()), pad.size() / 4);
    QHash<QString, QByteArray> packages;
    for (const QString& version : {QStringLiteral("2.0"), QStringLiteral("3.0")})
        packages.insert(version,
            readFileBytes(signedPackage(version + ".zip", {{"a.txt", version.toUtf8()}, {"pad.bin", pad}}, version)));
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.setHandler([packages, first](const FakeHttpServer::Request& request) {
        if (request.path() == QLatin1String("/getversiondesc"))
            return FakeHttpServer::Reply::ok("about");
        const QString version = request.queryValue("version");
        // About 16 bytes every 5 ms: well within every limit of a download, and it takes a while.
        return version == first ? FakeHttpServer::Reply::trickle(packages.value(version), 16, 5)
                                : FakeHttpServer::Reply::ok(packages.value(version));
    });
    buildconfig::ScopedOverride override(valuesFor(server));
    QSignalSpy received(&server, &FakeHttpServer::requestReceived);

    Dialog slow({first}, nullptr, environment());
    // The slow package is on its way; it cannot come while this test does not let events run.
    while (!packagesRequested(server).contains(first))
        QVERIFY(received.wait(60000));
    if (!second.isNull()) {
        Dialog fast({second}, nullptr, environment());
        QVERIFY(fast.hasEnded());
        QCOMPARE(exits, QList<int>{0});
        QCOMPARE(starts.size(), 1);
        QVERIFY2(log->messages("Update", "ERROR").filter("另一个更新程序正在更新" + appDir).size() == 1,
            qPrintable(log->messages("Update", "ERROR").join('\n')));
    }
    if (!recordedMeanwhile.isNull())
        QVERIFY(writeFileBytes(appDir + "/installed-version", recordedMeanwhile.toUtf8() + '\n'));
    QTRY_COMPARE_WITH_TIMEOUT(exits.size(), second.isNull() ? 1 : 2, 60000);

    QCOMPARE(packagesRequested(server), QStringList{first});
    QStringList tree = readTree(appDir);
    tree.replaceInStrings(QRegularExpression("^pad.bin=.*", QRegularExpression::DotMatchesEverythingOption), "pad.bin");
    QCOMPARE(tree, appAfter);
    QCOMPARE(starts.size(), second.isNull() ? 1 : 2);
    if (!recordedMeanwhile.isNull())
        QVERIFY(log->messages("Update", "ERROR").contains("更新包2.0不比已安装的版本3.0新，不予安装"));
}

void tst_UpdaterDialog::quitQuestion_data()
{
    QTest::addColumn<bool>("escape"); // Esc on the window, or the window closed
    QTest::addColumn<int>("answer");

    QTest::newRow("close, No") << false << int(QMessageBox::No);
    QTest::newRow("Esc, No") << true << int(QMessageBox::No);
    QTest::newRow("close, Yes") << false << int(QMessageBox::Yes);
    QTest::newRow("Esc, Yes") << true << int(QMessageBox::Yes);
}

void tst_UpdaterDialog::quitQuestion()
{
    QFETCH(bool, escape);
    QFETCH(int, answer);

    FakeHttpServer server;
    QVERIFY(server.listen());
    const QString package = signedPackage("p.zip", {{"a.txt", "a2"}}, "2.0");
    server.setHandler([package](const FakeHttpServer::Request& request) {
        if (request.path() == QLatin1String("/getversiondesc"))
            return FakeHttpServer::Reply::ok("about");
        return FakeHttpServer::Reply::file(package);
    });
    buildconfig::ScopedOverride override(valuesFor(server));
    QSignalSpy ended(this, &tst_UpdaterDialog::runEnded);

    auto dialog = std::make_unique<Dialog>(QStringList{"2.0"}, nullptr, environment());
    dialog->show();
    QString title;
    QString text;
    bool yesIsDefault = false;
    // The question runs its own event loop: this answers it from inside, once it is the active modal box.
    std::function<void()> answerQuestion = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(0, answerQuestion);
            return;
        }
        title = box->windowTitle();
        text = box->text();
        yesIsDefault = box->defaultButton() == box->button(QMessageBox::Yes);
        box->button(QMessageBox::StandardButton(answer))->click();
    };
    QTimer::singleShot(0, answerQuestion);
    if (escape)
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
    else
        dialog->close();

    QCOMPARE(title, QStringLiteral("退出程序"));
    QCOMPARE(text, QStringLiteral("正在进行更新，强制退出会导致更新失败，是否要强制退出？"));
    QVERIFY(yesIsDefault);
    if (answer == QMessageBox::Yes) {
        QCOMPARE(exits, QList<int>{0});
        QVERIFY(!dialog->isVisible());
        dialog.reset(); // as the program does once its event loop has ended
        // nimbra quit for the update: it comes back when the user ends it.
        QCOMPARE(starts.size(), 1);
        QCOMPARE(starts.first().program, appDir + QStringLiteral("/nimbra"));
        QCOMPARE(Settings::instance().value("ClientVersion").toString(), QStringLiteral("1.0"));
        QCOMPARE(readTree(tempDir), QStringList());
    } else {
        QVERIFY(exits.isEmpty());
        QVERIFY(dialog->isVisible());
        QVERIFY(ended.wait(60000));
        QCOMPARE(exits, QList<int>{0});
        QCOMPARE(starts.size(), 1);
        QCOMPARE(Settings::instance().value("ClientVersion").toString(), QStringLiteral("2.0"));
        QCOMPARE(readTree(appDir), (QStringList{"a.txt=a2", "installed-version=2.0\n"}));
    }
}

namespace {

// The child: the updater's window as the program runs it (main.cpp), ended as `endVariable` says.
// Says "downloading" and the version on standard output for each package it asks for.
int runChild(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString appDir = qEnvironmentVariable(childVariable);
    const QString marker = qEnvironmentVariable(markerVariable);
    const QString end = qEnvironmentVariable(endVariable);
    std::unique_ptr<Dialog> dialog;
    // Esc on the window and Yes to the question, as the user would.
    std::function<void()> answerYes = [&answerYes] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(10, answerYes);
            return;
        }
        box->button(QMessageBox::Yes)->click();
    };
    FakeHttpServer server;
    if (!server.listen())
        return 2;
    server.setHandler([&](const FakeHttpServer::Request& request) {
        if (request.path() == QLatin1String("/getversiondesc"))
            return FakeHttpServer::Reply::ok("about");
        std::fputs(qPrintable("downloading " + request.queryValue("version") + '\n'), stdout);
        std::fflush(stdout);
        if (end == QLatin1String("user quits")) {
            QTimer::singleShot(0, [&] {
                QTimer::singleShot(0, answerYes);
                QTest::keyClick(dialog.get(), Qt::Key_Escape);
            });
        }
        if (end == QLatin1String("slow package"))
            return FakeHttpServer::Reply::trickle(QByteArray(1 << 20, 'x'), 64, 10);
        return FakeHttpServer::Reply::never();
    });
    buildconfig::Values values = buildconfig::builtIn();
    values.updatePackageUrlTemplate = server.baseUrl() + QStringLiteral("/downloadfile?version=%1");
    values.updateDescriptionUrlTemplate = server.baseUrl() + QStringLiteral("/getversiondesc?version=%1");
    QStringList versions{"2.0"};
    if (end == QLatin1String("slow package")) {
        // Long enough for the package's request to reach the server on a loaded machine, far
        // shorter than the package would take to come (about three minutes).
        values.updateDeadlineMs = 5000;
    } else if (end == QLatin1String("many versions frozen")) {
        // Long enough for the server to see each request on a loaded machine: a shorter limit
        // may end a download before its request has been read, and the next one is asked for.
        values.updateDownloadIdleMs = 1000;
        versions.clear();
        for (int i = 1; i <= 100; ++i)
            versions << QStringLiteral("1.0.%1").arg(i);
    }
    buildconfig::ScopedOverride override(values);
    update::Environment environment;
    environment.applicationDir = appDir;
    environment.runningImage = appDir + QStringLiteral("/updater");
    environment.starter = [marker](const QString& program, const QStringList&, QString*) {
        return writeFileBytes(marker, program.toUtf8());
    };
    environment.exit = [](int code) { QCoreApplication::exit(code); };

    platform::quitOnTerminationSignals(); // as the program's main() does
    dialog = std::make_unique<Dialog>(versions, nullptr, environment);
    if (dialog->hasEnded())
        return 3;
    dialog->show();
    const int code = app.exec();
    dialog.reset(); // as the program's main() does when it returns
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    return testOrChildMain<tst_UpdaterDialog, QApplication>(
        argc, argv, qEnvironmentVariableIsSet(childVariable), runChild);
}
#include "tst_updaterdialog.moc"
