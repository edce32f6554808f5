#include "buildconfig.h"
#include "endtoend.h"
#include "fakehttpserver.h"
#include "filetree.h"
#include "installjournal.h"
#include "mainpage.h"
#include "messageboxcontent.h"
#include "nimbrahome.h"
#include "packagesignature.h"
#include "testpackage.h"
#include "versionorder.h"
#include "xvfbdisplay.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

const int waitMs = 30000;
const QSize screen(1280, 1024);
const QSize mainWindow(670, 490);
const QString version = QStringLiteral("1.0.0.5");
const QString changedFile = QStringLiteral("resources/css/index.css");
const QString newFile = QStringLiteral("resources/update-note.txt");

bool copyTree(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    const QDir source(from);
    for (const QFileInfo& entry : source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString target = QDir(to).filePath(entry.fileName());
        const bool copied = entry.isDir() ? copyTree(entry.filePath(), target) : QFile::copy(entry.filePath(), target);
        if (!copied)
            return false;
    }
    return true;
}

// The processes whose program file lies in `directory`: the programs this test started there,
// directly or through one another.
QList<qint64> processesRunningFrom(const QString& directory)
{
    QList<qint64> found;
    const QString prefix = QFileInfo(directory).canonicalFilePath() + QLatin1Char('/');
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 id = pid.toLongLong(&isPid);
        if (isPid && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget().startsWith(prefix))
            found << id;
    }
    return found;
}

QString logText(const NimbraHome& home)
{
    QString text;
    QDirIterator it(home.path("data"), {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        text += QString::fromUtf8(readFileBytes(it.next()));
    return text;
}

} // namespace

// The update road with the real programs: the version check announces a version, nimbra asks, Yes
// starts the updater from the application directory, which verifies and installs the package,
// records the version and restarts nimbra. Everything runs in a copy of the application directory
// so that the build's own stays as built.
class TestUpdateEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void update_data();
    void update();
    void olderVersionIsNeitherOfferedNorInstalled_data();
    void olderVersionIsNeitherOfferedNorInstalled();
    void interruptedInstallIsFinishedWhenNimbraStarts();

private:
    FakeHttpServer::Reply answer(const FakeHttpServer::Request& request);
    // A copy of the application folder and a fresh home whose settings answer the first questions.
    bool prepareAppAndHome();
    // Starts the nimbra of the application folder in the test's home as `first`.
    bool startFirstNimbra();
    // Waits for the update question on the screen; its window id goes to *id.
    bool waitForQuestion(QString* id);
    int checksAfterDownload() const;
    // The requests so far and the windows on the screen, for a failure message.
    QString describe() const;

    std::unique_ptr<XvfbDisplay> display;
    std::unique_ptr<NimbraHome> home;
    std::unique_ptr<QTemporaryDir> appDir;
    FakeHttpServer server;
    QByteArray package;
    QProcess* first = nullptr;
};

void TestUpdateEndToEnd::initTestCase()
{
    const QString privateKey = QStringLiteral(NIMBRA_UPDATE_PRIVATE_KEY);
    if (privateKey.isEmpty() || !QFile::exists(privateKey))
        QSKIP("the build trusts no key whose private half lies beside it (scripts/test and scripts/run-demo "
              "configure the demo key)");
    const buildconfig::Values& built = buildconfig::builtIn();
    if (QHostAddress(built.updateHost) != QHostAddress::LocalHost)
        QSKIP("the built-in update server is not on 127.0.0.1");
    QVERIFY(QFile::exists(QStringLiteral(NIMBRA_APP_DIR "/nimbra")));
    QVERIFY(QFile::exists(QStringLiteral(NIMBRA_APP_DIR "/updater")));

    display = std::make_unique<XvfbDisplay>(screen);
    QVERIFY2(display->start(), qPrintable(display->errorString()));
    QVERIFY2(server.listen(quint16(built.updatePort)), "the update port is taken");
    server.setHandler([this](const FakeHttpServer::Request& request) { return answer(request); });
}

void TestUpdateEndToEnd::cleanup()
{
    if (appDir) {
        for (qint64 pid : processesRunningFrom(appDir->path()))
            ::kill(pid_t(pid), SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(processesRunningFrom(appDir->path()).isEmpty(), waitMs);
    }
    if (first) {
        if (QTest::currentTestFailed())
            qInfo().noquote() << "nimbra said:" << first->readAllStandardOutput() << first->readAllStandardError();
        first->waitForFinished(waitMs);
        delete first;
        first = nullptr;
    }
    if (home && QTest::currentTestFailed())
        qInfo().noquote() << "the log:" << logText(*home);
    QTRY_VERIFY_WITH_TIMEOUT(display->viewableWindows(mainWindow).isEmpty(), waitMs);
    appDir.reset();
    home.reset();
    server.clearRequests();
}

// The version check announces the version until its package has been fetched; then nothing.
FakeHttpServer::Reply TestUpdateEndToEnd::answer(const FakeHttpServer::Request& request)
{
    const QString path = request.path();
    if (path == QLatin1String("/checkversion"))
        return FakeHttpServer::Reply::ok(checksAfterDownload() < 0 ? version.toUtf8() : QByteArray());
    if (request.queryValue(QStringLiteral("version")) != version)
        return FakeHttpServer::Reply::withStatus(404);
    if (path == QLatin1String("/getversiondesc"))
        return FakeHttpServer::Reply::ok("A changed style sheet and a note.");
    if (path == QLatin1String("/downloadfile")) {
        FakeHttpServer::Reply reply = FakeHttpServer::Reply::ok(package);
        reply.contentType = "application/zip";
        return reply;
    }
    return FakeHttpServer::Reply::withStatus(404);
}

// How many version checks came after the package download; -1 before the download.
int TestUpdateEndToEnd::checksAfterDownload() const
{
    int checks = -1;
    for (const FakeHttpServer::Request& request : server.requests()) {
        if (request.path() == QLatin1String("/downloadfile"))
            checks = 0;
        else if (checks >= 0 && request.path() == QLatin1String("/checkversion"))
            ++checks;
    }
    return checks;
}

QString TestUpdateEndToEnd::describe() const
{
    QStringList lines;
    for (const FakeHttpServer::Request& request : server.requests())
        lines << QString::fromUtf8(request.target);
    lines << QStringLiteral("on the screen:");
    for (const XvfbDisplay::Window& window : display->topLevelWindows())
        if (window.viewable)
            lines << QStringLiteral("%1 %2 x %3")
                         .arg(window.name)
                         .arg(window.geometry.width())
                         .arg(window.geometry.height());
    return lines.join(QStringLiteral("; "));
}

bool TestUpdateEndToEnd::prepareAppAndHome()
{
    appDir = std::make_unique<QTemporaryDir>();
    home = std::make_unique<NimbraHome>();
    return copyTree(QStringLiteral(NIMBRA_APP_DIR), appDir->path()) && home->seedSettings();
}

bool TestUpdateEndToEnd::startFirstNimbra()
{
    first = new QProcess;
    first->setProcessEnvironment(home->environment(*display));
    first->setWorkingDirectory(home->path(""));
    first->start(appDir->filePath(QStringLiteral("nimbra")), QStringList());
    return first->waitForStarted(waitMs);
}

bool TestUpdateEndToEnd::waitForQuestion(QString* id)
{
    const QString title = mainpagetexts::updateQuestion().title;
    return QTest::qWaitFor(
        [&] {
            for (const XvfbDisplay::Window& window : display->topLevelWindows()) {
                if (window.viewable && window.name == title) {
                    *id = window.id;
                    return true;
                }
            }
            return false;
        },
        waitMs);
}

void TestUpdateEndToEnd::update_data()
{
    QTest::addColumn<bool>("signedWithBuildKey"); // else with a key of the test's own: a forged package
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("logged");

    QTest::newRow("signed package") << true << true << QStringLiteral("删除临时目录成功");
    QTest::newRow("forged package") << false << false
                                    << update::signatureCheckText(update::SignatureCheck::BadSignature);
}

void TestUpdateEndToEnd::update()
{
    QFETCH(bool, signedWithBuildKey);
    QFETCH(bool, installed);
    QFETCH(QString, logged);

    QVERIFY(prepareAppAndHome());
    // The version the build recorded in the program folder: a fresh profile has no other.
    const QByteArray built = readFileBytes(appDir->filePath(QStringLiteral("installed-version")));
    QVERIFY2(built.endsWith('\n') && util::isNewerVersion(version, QString::fromUtf8(built.trimmed())), built);

    const QByteArray original = readFileBytes(appDir->filePath(changedFile));
    const QByteArray changed = original + "\n/* " + version.toUtf8() + " */\n";
    QTemporaryDir packageDir;
    const QString packageFile = packageDir.filePath(QStringLiteral("package.zip"));
    QVERIFY(writeArchive(packageFile, {{changedFile, changed}, {newFile, QByteArray("installed\n")}}));
    TestKeyPair forger;
    const QByteArray signingKey
        = signedWithBuildKey ? readFileBytes(QStringLiteral(NIMBRA_UPDATE_PRIVATE_KEY)) : forger.privatePem;
    QString error;
    QVERIFY2(update::signPackageFile(packageFile, version, signingKey, &error), qPrintable(error));
    package = readFileBytes(packageFile);

    QVERIFY(startFirstNimbra());

    QString question;
    QVERIFY2(
        waitForQuestion(&question), qPrintable(QStringLiteral("nimbra did not ask whether to update; ") + describe()));
    QVERIFY(display->typeKey(question, QStringLiteral("y")));

    // nimbra ends once the updater runs; the updater restarts it when it is done.
    QVERIFY(first->waitForFinished(waitMs));
    QCOMPARE(first->exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(checksAfterDownload() >= 1, waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(display->viewableWindows(mainWindow).size(), 1, waitMs);

    // The restarted nimbra's version check sends the version now installed.
    QString checkedVersion;
    for (const FakeHttpServer::Request& request : server.requests())
        if (request.path() == QLatin1String("/checkversion"))
            checkedVersion = request.queryValue(QStringLiteral("version"));
    QCOMPARE(checkedVersion, installed ? version : QString::fromUtf8(built.trimmed()));
    QSettings settings(home->settingsFile(), QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("ClientVersion")).toString(), installed ? version : QString());
    QCOMPARE(readFileBytes(appDir->filePath(QStringLiteral("installed-version"))),
        installed ? version.toUtf8() + '\n' : built);

    QCOMPARE(readFileBytes(appDir->filePath(changedFile)), installed ? changed : original);
    QCOMPARE(QFile::exists(appDir->filePath(newFile)), installed);
    QVERIFY(QFileInfo(appDir->filePath(QStringLiteral("nimbra"))).isExecutable());
    QVERIFY(QFileInfo(appDir->filePath(QStringLiteral("updater"))).isExecutable());
    QTRY_VERIFY_WITH_TIMEOUT(logText(*home).contains(logged), waitMs);
}

void TestUpdateEndToEnd::olderVersionIsNeitherOfferedNorInstalled_data()
{
    QTest::addColumn<bool>("inSettings"); // the installed version is in "ClientVersion" too
    QTest::addColumn<bool>("inFolder"); // and in the program folder's record

    QTest::newRow("recorded in the settings") << true << false;
    QTest::newRow("fresh profile, recorded in the program folder") << false << true;
}

// A signed package of a version older than the installed one, announced as a man in the middle
// could: nimbra does not offer it, and the updater, started with it all the same, refuses it.
// Either record of the installed version is enough: a fresh profile has no "ClientVersion".
void TestUpdateEndToEnd::olderVersionIsNeitherOfferedNorInstalled()
{
    QFETCH(bool, inSettings);
    QFETCH(bool, inFolder);

    const QString installed = QStringLiteral("1.0.0.6");
    QVERIFY(prepareAppAndHome());
    if (inFolder)
        QVERIFY(writeFileBytes(appDir->filePath(QStringLiteral("installed-version")), installed.toUtf8() + '\n'));
    if (inSettings) {
        QSettings settings(home->settingsFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("ClientVersion"), installed);
    }
    const QByteArray original = readFileBytes(appDir->filePath(changedFile));
    QTemporaryDir packageDir;
    const QString packageFile = packageDir.filePath(QStringLiteral("package.zip"));
    QVERIFY(writeArchive(packageFile, {{changedFile, original + "/* older */"}, {newFile, QByteArray("older\n")}}));
    QString error;
    QVERIFY2(
        update::signPackageFile(packageFile, version, readFileBytes(QStringLiteral(NIMBRA_UPDATE_PRIVATE_KEY)), &error),
        qPrintable(error));
    package = readFileBytes(packageFile);

    QVERIFY(startFirstNimbra());
    // nimbra has decided once it says that the reply offers nothing; it asked no question.
    QByteArray said;
    const QByteArray line = "check version: no plain version newer than " + installed.toUtf8()
        + " in the reply: " + version.toUtf8() + '\n';
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     said += first->readAllStandardOutput();
                     return said.contains(line);
                 },
                 waitMs),
        said.constData());
    for (const XvfbDisplay::Window& window : display->topLevelWindows())
        QVERIFY(!window.viewable || window.name != mainpagetexts::updateQuestion().title);

    QProcess updater;
    updater.setProcessEnvironment(home->environment(*display));
    updater.setWorkingDirectory(home->path(""));
    updater.start(appDir->filePath(QStringLiteral("updater")), {version});
    QVERIFY(updater.waitForFinished(waitMs));
    QCOMPARE(updater.exitCode(), 0);

    for (const FakeHttpServer::Request& request : server.requests())
        QVERIFY2(request.path() != QLatin1String("/downloadfile"), request.target.constData());
    QCOMPARE(QSettings(home->settingsFile(), QSettings::IniFormat).value(QStringLiteral("ClientVersion")).toString(),
        inSettings ? installed : QString());
    QCOMPARE(readFileBytes(appDir->filePath(changedFile)), original);
    QVERIFY(!QFile::exists(appDir->filePath(newFile)));
    QTRY_VERIFY_WITH_TIMEOUT(logText(*home).contains(QStringLiteral("不比已安装的版本1.0.0.6新，不予安装")), waitMs);
}

// An updater killed after the first file of its package: the next start of nimbra finishes the
// copy from the kept tree, records the version and removes what killed runs left.
void TestUpdateEndToEnd::interruptedInstallIsFinishedWhenNimbraStarts()
{
    QVERIFY(prepareAppAndHome());
    const QByteArray original = readFileBytes(appDir->filePath(changedFile));
    const QByteArray changed = original + "\n/* " + version.toUtf8() + " */\n"; // as the package brings it
    const QString tree = home->path("tmp/vantro_update-Kil123/package");
    QVERIFY(writeTree(tree, {changedFile + "=" + QString::fromUtf8(changed), newFile + "=installed\n"}));
    QVERIFY(writeTree(home->path("tmp"), {"vantro_update-Old456/", "vantro_update-Old456/temp=zip"}));
    // The state the kill left: the journal names the install, the first file is replaced and its
    // old content kept beside it, the second not yet copied.
    QString error;
    std::optional<update::JournalFile> journal = update::JournalFile::begin(appDir->path(), version, tree, &error);
    QVERIFY2(journal, qPrintable(error));
    QVERIFY2(journal->keepOldFile(appDir->filePath(changedFile), &error), qPrintable(error));
    QVERIFY(writeFileBytes(appDir->filePath(changedFile), changed));
    package.clear(); // nothing to download: nimbra must not ask

    QVERIFY(startFirstNimbra());
    QTRY_COMPARE_WITH_TIMEOUT(display->viewableWindows(mainWindow).size(), 1, waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!server.requests().isEmpty(), waitMs);

    QCOMPARE(server.requests().first().queryValue(QStringLiteral("version")), version);
    QCOMPARE(QSettings(home->settingsFile(), QSettings::IniFormat).value(QStringLiteral("ClientVersion")).toString(),
        version);
    QCOMPARE(readFileBytes(appDir->filePath(changedFile)), changed);
    QCOMPARE(readFileBytes(appDir->filePath(newFile)), QByteArray("installed\n"));
    QCOMPARE(readFileBytes(appDir->filePath(QStringLiteral("installed-version"))), version.toUtf8() + '\n');
    QVERIFY(!update::installPending(appDir->path()));
    QCOMPARE(QDir(appDir->filePath(QStringLiteral("resources/css")))
                 .entryList(QDir::Hidden | QDir::Files)
                 .filter(QStringLiteral(".nimbra-")),
        QStringList());
    QCOMPARE(QDir(home->path("tmp")).entryList({QStringLiteral("vantro_update-*")}, QDir::AllEntries), QStringList());
    for (const XvfbDisplay::Window& window : display->topLevelWindows())
        QVERIFY(!window.viewable || window.name != mainpagetexts::updateQuestion().title);
}

int main(int argc, char** argv)
{
    return e2e::run<TestUpdateEndToEnd>(argc, argv);
}
#include "tst_updateendtoend.moc"
