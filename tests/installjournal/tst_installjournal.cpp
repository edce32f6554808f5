/*
 * Tests the install journal of the updater: parsing journal text, telling its own work folders
 * from look-alikes, installing an unpacked package tree over a program folder, and finishing or
 * undoing at the next start an install that was killed part-way. The test binary doubles as its
 * own child: main hands control to runChild when the mode variable is set, and runInstallChild
 * starts the same executable with the mode, the program folder, the package tree and the record
 * file in its environment, then reads back what it printed. Before every row, init builds a fresh
 * scratch folder holding oldApp as the program folder and package inside a work folder. Each test
 * then expects either newApp or oldApp, never a mix.
 */
#include "childprocessmain.h"
#include "directorycopy.h"
#include "filetree.h"
#include "installjournal.h"
#include "logcapture.h"
#include "privatenamespaces.h"
#include "runlock.h"
#include "settings.h"
#include "settingssandbox.h"
#include "singleinstance.h"
#include "startrecovery.h"
#include "unprivileged.h"

#include <QProcess>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// The child installs the tree in NIMBRA_INSTALL_TEST_TREE over NIMBRA_INSTALL_TEST_APP and says
// on standard output what it logged, how the install ended and what the folder holds then.
const char modeVariable[] = "NIMBRA_INSTALL_TEST_MODE"; // "kill after N", "kill in record", ..., "full disk"
// The program folder the child installs into, filled in from appDir.
const char appVariable[] = "NIMBRA_INSTALL_TEST_APP";
const char treeVariable[] = "NIMBRA_INSTALL_TEST_TREE";
// The file the child's record callback writes the version into; the parent reads it afterwards to
// see whether recording happened.
const char recordVariable[] = "NIMBRA_INSTALL_TEST_RECORD";

// The version every install here records, so it is the expected content of the record file and of
// "ClientVersion".
const QString version = QStringLiteral("2.0");

// Sorted tree listings in the form writeTree takes and readTree returns: "path=content" for a file
// and "path/" for a folder.
const QStringList oldApp{"log4qt.properties=old-log", "nimbra=old-main", "resources/", "resources/a.js=old-a",
    "resources/index.html=old-index", "updater=old-updater"};
// The package replaces nimbra, index.html and updater, adds b.js, extra/c.png and z.txt, and
// carries neither log4qt.properties nor a.js.
const QStringList package{"nimbra=new-main", "resources/", "resources/b.js=new-b", "resources/extra/",
    "resources/extra/c.png=new-c", "resources/index.html=new-index", "updater=new-updater", "z.txt=new-z"};
// The package laid over oldApp: files only in the old folder (log4qt.properties, resources/a.js)
// stay, so an install deletes nothing.
const QStringList newApp{"log4qt.properties=old-log", "nimbra=new-main", "resources/", "resources/a.js=old-a",
    "resources/b.js=new-b", "resources/extra/", "resources/extra/c.png=new-c", "resources/index.html=new-index",
    "updater=new-updater", "z.txt=new-z"};
// The number of files in package (nimbra, b.js, c.png, index.html, updater, z.txt), so "kill after
// 6" dies after the last file is copied.
const int packageFiles = 6;

// Records the version in a file of its own, as the settings would.
bool recordInFile(const QString& file, const QString& recorded, QString* error)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a kill while
    // recording leaves the old record or none.
    QSaveFile out(file);
    // A failure at any of the three steps reports QSaveFile's own error text; an uncommitted
    // QSaveFile drops its temporary file when destroyed.
    if (!out.open(QIODevice::WriteOnly) || out.write(recorded.toUtf8()) < 0 || !out.commit()) {
        *error = out.errorString();
        return false;
    }
    return true;
}

// Each message is prefixed "ERROR " for type 1 and "INFO " for any other type, so tests can filter
// on the prefix; records must outlive the returned writer.
update::LogWriter collect(QStringList* records)
{
    return [records](const QString& message, int type) {
        *records << (type == 1 ? QStringLiteral("ERROR ") : QStringLiteral("INFO ")) + message;
    };
}

// The entries of `tree` without the hidden files an install may leave (journal, kept files).
QStringList visible(const QStringList& tree)
{
    QStringList shown;
    for (const QString& entry : tree)
        if (!entry.section(QLatin1Char('/'), -1).startsWith(QLatin1Char('.')) && !entry.contains(QLatin1String("/.")))
            shown << entry;
    return shown;
}

// Child side: performs one install in the mode the parent chose and prints everything the parent
// checks, since a killed process can return nothing else.
int runChild(int argc, char** argv)
{
    const QString mode = qEnvironmentVariable(modeVariable);
    const QString app = qEnvironmentVariable(appVariable);
    if (mode == QLatin1String("full disk")) {
        // The program folder on a small file system of its own, seen by this process alone.
        const QStringList before = readTree(app);
        QString error;
        // 48 KiB is smaller than the 64 KiB file fullDisk adds to the package, so the copy runs
        // out of space part-way.
        if (!enterPrivateMounts(&error) || !mountSmallFileSystem(app, 48 * 1024, &error) || !writeTree(app, before)) {
            std::printf("no small file system: %s\n", qPrintable(error));
            // fullDisk checks that the output does not start with this line, so a host where the
            // mount fails is caught rather than passing silently.
            return 2;
        }
    }
    QCoreApplication application(argc, argv);
    QStringList records;
    update::CopyRun run;
    run.log = collect(&records);
    run.runningImage = app + QStringLiteral("/updater");
    int copied = 0;
    if (mode.startsWith(QLatin1String("kill after "))) {
        // "kill after " is 11 characters, so mid(11) of "kill after 3" gives 3.
        const int killAt = mode.mid(11).toInt();
        run.afterEachFile = [&copied, killAt] {
            // The counter rises once per copied file; on the N-th the process sends itself
            // SIGKILL, which the parent sees as a crash exit.
            if (++copied == killAt)
                ::kill(::getpid(), SIGKILL);
        };
    }
    const QString recordFile = qEnvironmentVariable(recordVariable);
    // Kills placed on either side of recording: "kill in record" dies before the record file is
    // written, and "kill after record" dies right after it is committed.
    const auto record = [&mode, &recordFile](const QString& recorded, QString* error) {
        if (mode == QLatin1String("kill in record"))
            ::kill(::getpid(), SIGKILL);
        const bool done = recordInFile(recordFile, recorded, error);
        if (mode == QLatin1String("kill after record"))
            ::kill(::getpid(), SIGKILL);
        return done;
    };
    const update::InstallResult result
        = update::installTree(qEnvironmentVariable(treeVariable), app, version, run, record);
    // The parent parses this output: the log records, then "result N", then one "tree " line per
    // entry of the program folder.
    for (const QString& line : records)
        std::printf("%s\n", qPrintable(line));
    std::printf("result %d\n", int(result));
    for (const QString& entry : readTree(app))
        std::printf("tree %s\n", qPrintable(entry));
    // Returns 0 even for a failed install; how it ended is carried by the "result" line.
    return 0;
}

} // namespace

class tst_InstallJournal : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void journalText_data();
    void journalText();
    void ownWorkTree_data();
    void ownWorkTree();
    void interruptedInstall_data();
    void interruptedInstall();
    void installEnds_data();
    void installEnds();
    void fullDisk();
    void readOnlyFolder();
    void startOfNimbra_data();
    void startOfNimbra();
    void recordingIsOneStep_data();
    void recordingIsOneStep();

private:
    // Runs the child in `mode`; its output.
    QByteArray runInstallChild(const QString& mode, bool* killed);

    // Keeps the settings the tests write away from the user's own; tests that check
    // "ClientVersion" clear it first.
    SettingsSandbox sandbox;
    // Recreated by init for every row; the reset deletes the previous scratch folder with
    // everything in it.
    QScopedPointer<QTemporaryDir> scratch;
    QString appDir;
    QString tempDir;
    // Named with the work folder prefix and a six-character suffix, the form isOwnWorkTree accepts
    // in the ownWorkTree rows.
    QString workFolder;
    QString tree;
    QString recordFile;
};

void tst_InstallJournal::init()
{
    // Runs before every row, so no row sees what an earlier one installed, killed or locked.
    scratch.reset(new QTemporaryDir);
    appDir = scratch->filePath("app");
    tempDir = scratch->filePath("tmp");
    workFolder = tempDir + "/vantro_update-Ab12Cd";
    tree = workFolder + "/package";
    recordFile = scratch->filePath("recorded");
    QVERIFY(writeTree(appDir, oldApp));
    // Writing the tree also creates tempDir and workFolder above it.
    QVERIFY(writeTree(tree, package));
}

QByteArray tst_InstallJournal::runInstallChild(const QString& mode, bool* killed)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(modeVariable, mode);
    environment.insert(appVariable, appDir);
    environment.insert(treeVariable, tree);
    environment.insert(recordVariable, recordFile);
    child.setProcessEnvironment(environment);
    // The child's standard error goes to this test's own, so only standard output is parsed.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // No arguments: main recognises the child by the mode variable alone.
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    // After 60 s the output is empty and *killed keeps whatever the caller set.
    if (!child.waitForFinished(60000))
        return QByteArray();
    *killed = child.exitStatus() == QProcess::CrashExit;
    return child.readAllStandardOutput();
}

void tst_InstallJournal::journalText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QStringList>("changes"); // "path" for a new path, "path|kept" for a replaced file

    // Rows are built with the same writers the install uses, so the test follows the format rather
    // than a copy of it.
    const QByteArray header = update::journalHeader("2.0", "/tmp/vantro_update-Ab12Cd/package");
    const QByteArray replaced = update::journalChangeLine({"resources/index.html", ".nimbra-kept-Q1w2E3"});
    const QByteArray added = update::journalChangeLine({"resources/extra", QString()});
    QTest::newRow("header alone") << header << true << "2.0" << QStringList();
    QTest::newRow("changes in order") << header + replaced + added << true << "2.0"
                                      << QStringList{"resources/index.html|.nimbra-kept-Q1w2E3", "resources/extra"};
    // A last line cut short, as a kill while writing it would leave, is ignored: the complete
    // changes before it still count.
    QTest::newRow("last line cut short") << header + replaced + added.left(10) << true << "2.0"
                                         << QStringList{"resources/index.html|.nimbra-kept-Q1w2E3"};
    // A header cut short invalidates the whole text.
    QTest::newRow("header cut short") << header.left(20) << false << QString() << QStringList();
    // Blanks, line ends and percent signs inside names must come back exactly as written.
    QTest::newRow("names with blanks, line ends and percent signs")
        << update::journalHeader("2.0 a%b", "/t/x") + update::journalChangeLine({"a b\nc%d", QString()}) << true
        << "2.0 a%b" << QStringList{"a b\nc%d"};
    QTest::newRow("another format") << QByteArray("nimbra-install 2 2.0 x\n") << false << QString() << QStringList();
    // A kept name not of the journal's own kind, a path leaving the program folder or an absolute
    // path rejects the whole journal, not only its line.
    QTest::newRow("kept name that is not one of ours")
        << header + update::journalChangeLine({"nimbra", "../../etc/passwd"}) << false << QString() << QStringList();
    QTest::newRow("a path outside the program folder")
        << header + update::journalChangeLine({"../outside", QString()}) << false << QString() << QStringList();
    QTest::newRow("an absolute path") << header + update::journalChangeLine({"/etc/x", ".nimbra-kept-Q1w2E3"}) << false
                                      << QString() << QStringList();
    QTest::newRow("empty") << QByteArray() << false << QString() << QStringList();
}

void tst_InstallJournal::journalText()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(QString, version);
    QFETCH(QStringList, changes);

    const std::optional<update::InstallJournal> journal = update::parseJournal(text);
    QCOMPARE(bool(journal), valid);
    if (!journal)
        return;
    QCOMPARE(journal->version, version);
    QStringList found;
    for (const update::InstallJournal::Change& change : journal->changes)
        found << (change.kept.isEmpty() ? change.path : change.path + "|" + change.kept);
    QCOMPARE(found, changes);
}

void tst_InstallJournal::ownWorkTree_data()
{
    QTest::addColumn<QString>("tree"); // "%T" is the temporary folder
    QTest::addColumn<bool>("own");

    // Only a package folder inside a direct child of the temporary folder, named with the prefix
    // plus exactly six characters, and a real folder.
    QTest::newRow("a work folder's package") << "%T/vantro_update-Ab12Cd/package" << true;
    QTest::newRow("not the package folder") << "%T/vantro_update-Ab12Cd" << false;
    QTest::newRow("another name") << "%T/other-Ab12Cd/package" << false;
    QTest::newRow("name of another length") << "%T/vantro_update-Ab12Cde/package" << false;
    QTest::newRow("outside the temporary folder") << "%T/sub/vantro_update-Ab12Cd/package" << false;
    QTest::newRow("a step back") << "%T/vantro_update-Ab12Cd/../vantro_update-Ab12Cd/package" << false;
    // A link to a real work folder is still refused.
    QTest::newRow("a link to a folder") << "%T/vantro_update-Lnk123/package" << false;
    QTest::newRow("missing") << "%T/vantro_update-Zz99Zz/package" << false;
}

void tst_InstallJournal::ownWorkTree()
{
    QFETCH(QString, tree);
    QFETCH(bool, own);

    // Decoys next to init's real work folder; "%O" in the link entry is replaced by workFolder, so
    // the link points at a genuine work folder.
    QVERIFY(writeTree(tempDir,
        {"sub/vantro_update-Ab12Cd/package/", "vantro_update-Ab12Cde/package/", "other-Ab12Cd/package/",
            "vantro_update-Lnk123->%O"},
        workFolder));
    tree.replace("%T", tempDir);
    QCOMPARE(update::isOwnWorkTree(tree, tempDir, update::workFolderPrefix()), own);
}

void tst_InstallJournal::interruptedInstall_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("treeKept"); // the unpacked package is still there at the next start
    QTest::addColumn<bool>("recordWorks"); // the next start can record the version
    QTest::addColumn<bool>("newVersion"); // the folder ends wholly new and recorded (else wholly old)

    // With the tree kept, a kill after any one of the six files is finished by the next start.
    for (int k = 1; k <= packageFiles; ++k) {
        const QString mode = QStringLiteral("kill after %1").arg(k);
        QTest::newRow(qPrintable(mode + ", tree kept")) << mode << true << true << true;
    }
    QTest::newRow("kill in record, tree kept") << "kill in record" << true << true << true;
    QTest::newRow("kill after record, tree kept") << "kill after record" << true << true << true;
    // Without the tree, the next start cannot finish, so it puts the old folder back.
    for (int k : {1, 3, packageFiles}) {
        const QString mode = QStringLiteral("kill after %1").arg(k);
        QTest::newRow(qPrintable(mode + ", tree gone")) << mode << false << true << false;
    }
    // A record that fails at the next start also undoes the install.
    QTest::newRow("kill after 3, record fails at the next start") << "kill after 3" << true << false << false;
}

// A kill at any point of the copy leaves a folder that the next start makes wholly new and
// recorded, or wholly old.
void tst_InstallJournal::interruptedInstall()
{
    QFETCH(QString, mode);
    QFETCH(bool, treeKept);
    QFETCH(bool, recordWorks);
    QFETCH(bool, newVersion);

    bool killed = false;
    runInstallChild(mode, &killed);
    QVERIFY(killed);
    const QStringList afterKill = visible(readTree(appDir));
    // Every kill during the copy except after the last file must leave a folder that is neither
    // old nor new, so the row really tests a half install.
    if (mode.startsWith("kill after ") && mode != QStringLiteral("kill after %1").arg(packageFiles)) {
        // A real mix: the case is worth its name.
        QVERIFY(afterKill != oldApp);
        QVERIFY(afterKill != newApp);
    }
    // Every kill leaves the journal in the program folder for the next start to find.
    QVERIFY(QFileInfo::exists(update::journalPath(appDir)));
    if (!treeKept)
        QVERIFY(update::deleteDirectory(workFolder));
    // Only the "kill after record" run leaves a record of its own; otherwise any record found
    // afterwards must come from recovery.
    if (mode != "kill after record")
        QFile::remove(recordFile);

    QStringList records;
    const auto record = [&](const QString& recorded, QString* error) {
        if (!recordWorks) {
            *error = QStringLiteral("the settings file cannot be written");
            return false;
        }
        return recordInFile(recordFile, recorded, error);
    };
    // Recovery gets the same kind of record callback and log writer that the install takes.
    const update::Recovery recovery = update::cleanUpAfterKilledRuns(appDir, tempDir, record, collect(&records));

    QCOMPARE(recovery, newVersion ? update::Recovery::Finished : update::Recovery::Undone);
    // Compared in full, hidden entries included, so the journal and kept files must be gone in
    // both outcomes.
    QCOMPARE(readTree(appDir), newVersion ? newApp : oldApp);
    QCOMPARE(readFileBytes(recordFile), newVersion ? version.toUtf8() : QByteArray());
    // The work folder is removed whether the install was finished or undone.
    QCOMPARE(readTree(tempDir), QStringList());
    // ERROR records appear exactly when the install was undone.
    QCOMPARE(records.filter("ERROR").isEmpty(), newVersion);
}

void tst_InstallJournal::installEnds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("errors"); // a part of each ERROR record

    using update::InstallResult;
    QTest::newRow("installed") << "good" << int(InstallResult::Installed) << QStringList();
    QTest::newRow("record fails") << "record fails" << int(InstallResult::NotRecorded)
                                  << QStringList{"记录版本2.0失败：the settings file cannot be written"};
    // A folder in the way of z.txt makes the copy fail; two ERROR records follow, the first naming
    // the path, with %A standing for appDir.
    QTest::newRow("a file cannot be installed") << "folder in place" << int(InstallResult::NotCopied)
                                                << QStringList{"拷贝文件失败：%A/z.txt：", "更新文件移动失败"};
    // A journal left by an earlier install blocks a new one before any file is touched.
    QTest::newRow("an earlier install is not over")
        << "pending" << int(InstallResult::NotNoted) << QStringList{"an earlier install"};
}

// An install that fails after it began puts every replaced file back.
void tst_InstallJournal::installEnds()
{
    QFETCH(QString, kind);
    QFETCH(int, result);
    QFETCH(QStringList, errors);

    QStringList before = oldApp;
    if (kind == "folder in place") {
        // Adds a z.txt folder to the existing old folder; before is read afterwards to include it.
        QVERIFY(writeTree(appDir, {"z.txt/"}));
        before = readTree(appDir);
    }
    if (kind == "pending") {
        // A journal for another version, left in place as if an earlier install had been killed.
        QVERIFY(writeFileBytes(update::journalPath(appDir), update::journalHeader("1.5", "/nowhere")));
        before = readTree(appDir);
    }
    QStringList records;
    update::CopyRun run;
    run.log = collect(&records);
    const auto record = [&](const QString& recorded, QString* error) {
        if (kind == "record fails") {
            *error = QStringLiteral("the settings file cannot be written");
            return false;
        }
        return recordInFile(recordFile, recorded, error);
    };

    QCOMPARE(int(update::installTree(tree, appDir, version, run, record)), result);

    const bool installed = result == int(update::InstallResult::Installed);
    // Any failure must leave the folder exactly as before, journal and kept files included.
    QCOMPARE(readTree(appDir), installed ? newApp : before);
    QCOMPARE(readFileBytes(recordFile), installed ? version.toUtf8() : QByteArray());
    // ERROR records are matched in order, each needing to contain its expected part.
    const QStringList logged = records.filter(QRegularExpression("^ERROR "));
    QCOMPARE(logged.size(), errors.size());
    errors.replaceInStrings("%A", appDir);
    for (int i = 0; i < errors.size(); ++i)
        QVERIFY2(logged.at(i).contains(errors.at(i)), qPrintable(logged.at(i)));
}

// A full disk part-way through the copy: the failure names its reason, and the folder is as it
// was.
void tst_InstallJournal::fullDisk()
{
    // A 64 KiB file does not fit on the child's 48 KiB file system, so the copy fails part-way.
    QVERIFY(writeTree(tree, {"resources/big.bin=" + QString(64 * 1024, 'b')}));
    bool killed = false;
    const QByteArray said = runInstallChild("full disk", &killed);
    QVERIFY2(!killed && !said.startsWith("no small file system"), said.constData());
    // The error names the target path and the system's reason.
    QVERIFY2(said.contains("ERROR 拷贝文件失败：" + appDir.toUtf8() + "/resources/big.bin：No space left on device\n"),
        said.constData());
    QVERIFY2(said.contains("\nresult " + QByteArray::number(int(update::InstallResult::NotCopied)) + "\n"),
        said.constData());
    QStringList left;
    for (const QByteArray& line : said.split('\n'))
        if (line.startsWith("tree "))
            left << QString::fromUtf8(line.mid(5));
    // Compared with hidden entries too, so the rollback also removed the journal and kept files.
    QCOMPARE(left, oldApp);
}

// A program folder the user may not write: nothing changes, and the record says why.
void tst_InstallJournal::readOnlyFolder()
{
    // Permission bits do not stop root, so the test runs unprivileged when started as root.
    UNPRIVILEGED_WHEN_ROOT();
    // Owner may read and enter the folder but not write, so even the journal cannot be created.
    QVERIFY(QFile::setPermissions(appDir, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QStringList records;
    update::CopyRun run;
    run.log = collect(&records);
    const auto record
        = [&](const QString& recorded, QString* error) { return recordInFile(recordFile, recorded, error); };
    const update::InstallResult result = update::installTree(tree, appDir, version, run, record);
    // Write access is given back so the scratch folder can be deleted.
    QFile::setPermissions(appDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // Nothing was copied, and the single ERROR record carries the system's "Permission denied".
    QCOMPARE(result, update::InstallResult::NotNoted);
    QCOMPARE(records.size(), 1);
    QVERIFY2(records.first().startsWith("ERROR 更新文件移动失败：") && records.first().contains("Permission denied"),
        qPrintable(records.first()));
    QCOMPARE(readTree(appDir), oldApp);
}

void tst_InstallJournal::startOfNimbra_data()
{
    // An updater holds a lock: its work is not touched.
    QTest::addColumn<bool>("updateRuns"); // the lock of this user's work folders
    QTest::addColumn<bool>("updateWorksHere"); // the run lock of this program folder

    QTest::newRow("no update runs") << false << false;
    // Holding either lock must make the start leave the program folder and every work folder
    // alone.
    QTest::newRow("an update runs") << true << false;
    QTest::newRow("an update works in this folder") << false << true;
}

// What nimbra's start calls: an interrupted install is finished and recorded (in the settings and
// in the program folder), and the work folders of killed runs go (this user's, never through a
// link).
void tst_InstallJournal::startOfNimbra()
{
    QFETCH(bool, updateRuns);
    QFETCH(bool, updateWorksHere);

    // Cleared so that any "ClientVersion" afterwards comes from recovery alone.
    sandbox.clearSettings();
    bool killed = false;
    runInstallChild("kill after 3", &killed);
    QVERIFY(killed);
    const QString outside = scratch->filePath("outside");
    QVERIFY(writeTree(outside, {"keep=outside"}));
    // Leftovers: a real work folder with content, a link to a folder outside, a name without a
    // six-character suffix and a plain file; only the first is this user's work folder of a killed
    // run.
    QVERIFY(writeTree(tempDir,
        {"vantro_update-Zz98Yx/", "vantro_update-Zz98Yx/temp=zip", "vantro_update-Lnk123->%O", "vantro_update-other/",
            "vantro_update-file=x"},
        outside));
    const QStringList appBefore = readTree(appDir);
    const QStringList tempBefore = readTree(tempDir);
    QDir().mkpath(scratch->filePath("runtime"));
    const QByteArray runtimeBefore = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray tempBeforeVariable = qgetenv("TMPDIR");
    // Set before the lock paths are built and recoverAtStart runs, so locks and work folders are
    // looked for inside the scratch folder.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(scratch->filePath("runtime")));
    qputenv("TMPDIR", QFile::encodeName(tempDir));
    // Each lock is taken here, as if an updater held it, only in the rows that call for it.
    platform::SingleInstance update(update::leftoversLockPath());
    if (updateRuns)
        QCOMPARE(update.acquire(), platform::SingleInstance::Outcome::Acquired);
    platform::SingleInstance run(update::runLockPath(appDir));
    if (updateWorksHere)
        QCOMPARE(run.acquire(), platform::SingleInstance::Outcome::Acquired);

    update::recoverAtStart(appDir, QStringLiteral("Error"));

    // Restored before any comparison so that a failing QCOMPARE cannot leave them changed.
    qputenv("XDG_RUNTIME_DIR", runtimeBefore);
    qputenv("TMPDIR", tempBeforeVariable);
    if (updateRuns || updateWorksHere) {
        QCOMPARE(readTree(appDir), appBefore);
        QCOMPARE(readTree(tempDir), tempBefore);
        return;
    }
    // Besides finishing the install, recovery writes the folder's record of the version, ending in
    // a line feed.
    QStringList recorded = newApp + QStringList{"installed-version=" + version + "\n"};
    recorded.sort();
    QCOMPARE(readTree(appDir), recorded);
    QCOMPARE(Settings::instance().value("ClientVersion").toString(), version);
    // Only the real work folder is removed; the link, the oddly named folder and the file stay.
    QCOMPARE(readTree(tempDir),
        (QStringList{"vantro_update-Lnk123->" + outside, "vantro_update-file=x", "vantro_update-other/"}));
    // The link's target is never followed.
    QCOMPARE(readTree(outside), QStringList{"keep=outside"});
}

void tst_InstallJournal::recordingIsOneStep_data()
{
    // "/" puts a folder at the record's path so that writing the record fails.
    QTest::addColumn<QString>("folderBefore"); // the program folder's record before ("/": a folder in its way)
    QTest::addColumn<bool>("settingsBlocked"); // a folder where the settings file would be written
    QTest::addColumn<bool>("recorded");
    QTest::addColumn<QString>("folderAfter");

    QTest::newRow("both written") << "1.0\n" << false << true << "2.0\n";
    QTest::newRow("no record in the folder before") << QString() << false << true << "2.0\n";
    QTest::newRow("the settings cannot be written") << "1.0\n" << true << false << "1.0\n";
    QTest::newRow("the settings cannot be written, no record before") << QString() << true << false << QString();
    QTest::newRow("the folder's record cannot be written") << "/" << false << false << "/";
}

// The install and the recovery record a version in one step: the program folder's record and
// "ClientVersion" both, or neither.
void tst_InstallJournal::recordingIsOneStep()
{
    QFETCH(QString, folderBefore);
    QFETCH(bool, settingsBlocked);
    QFETCH(bool, recorded);
    QFETCH(QString, folderAfter);

    sandbox.clearSettings();
    Settings::instance().setValue(QStringLiteral("ClientVersion"), QStringLiteral("1.0"));
    QVERIFY(Settings::instance().sync());
    const QString record = appDir + QStringLiteral("/installed-version");
    // A folder in the record's place, a file with the row's text, or, for a null string, no record
    // at all.
    if (folderBefore == QLatin1String("/"))
        QVERIFY(QDir().mkpath(record));
    else if (!folderBefore.isNull())
        QVERIFY(writeFileBytes(record, folderBefore.toUtf8()));
    const QString settingsFile = sandbox.settingsFile();
    if (settingsBlocked)
        QVERIFY(QFile::remove(settingsFile) && QDir().mkpath(settingsFile));

    QString error;
    const bool result = update::recordInstalledVersion(appDir, version, &error);
    if (settingsBlocked)
        QVERIFY(QDir(settingsFile).removeRecursively());

    QCOMPARE(result, recorded);
    QCOMPARE(error.isEmpty(), recorded);
    // On failure "ClientVersion" must still read "1.0", both in memory and in the file on disk.
    QCOMPARE(Settings::instance().value("ClientVersion").toString(), recorded ? version : QStringLiteral("1.0"));
    QVERIFY(Settings::instance().sync());
    QCOMPARE(QSettings(settingsFile, QSettings::IniFormat).value("ClientVersion").toString(),
        recorded ? version : QStringLiteral("1.0"));
    // "/": the blocking folder is still there; null: no record was left behind.
    if (folderAfter == QLatin1String("/"))
        QVERIFY(QFileInfo(record).isDir());
    else if (folderAfter.isNull())
        QVERIFY(!QFileInfo::exists(record));
    else
        QCOMPARE(readFileBytes(record), folderAfter.toUtf8());
}

int main(int argc, char** argv)
{
    // testOrChildMain runs the test object, or runChild when the mode variable marks this process
    // as a child started by runInstallChild.
    return testOrChildMain<tst_InstallJournal>(argc, argv, qEnvironmentVariableIsSet(modeVariable), runChild);
}

#include "tst_installjournal.moc"
