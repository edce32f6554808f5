/*
 * Exercises the update helpers that install a package folder over an application folder:
 * copyDirectory, replaceFile, deleteDirectory, removeUnfinishedCopies and removeStaleWorkFolders.
 * Each test builds trees inside a QTemporaryDir with writeTree, runs one helper, then compares the
 * readTree listing of the result. Most tests also build an "outside" folder for links to point at,
 * and check that it is left unchanged. Data-driven tests take their rows through QFETCH; in the
 * copy rows, "%T" in the expected log and "%O" in the expected tree are replaced with real paths
 * after the run. Two scoped helpers shape the environment: Unremovable pins one file in place, and
 * FileSizeLimit imitates a full disk.
 */
#include "directorycopy.h"
#include "filetree.h"
#include "unprivileged.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keeps one file from being removed, whoever runs the test, until it goes.
class Unremovable
{
public:
    // Root ignores folder permissions, so for root the file itself is marked immutable. Anyone
    // else is stopped by taking write permission off the parent folder, since removing an entry
    // needs write access to its folder. ok records whether the chosen method took effect.
    explicit Unremovable(const QString& path)
        : path(path)
    {
        if (geteuid() == 0) {
            ok = setImmutable(true);
        } else {
            folder = QFileInfo(path).absolutePath();
            ok = QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
    }
    // Undoes nothing unless the constructor succeeded. An empty folder means the immutable flag
    // was used. Otherwise the folder gets owner read, write and execute, so QTemporaryDir can
    // remove it afterwards.
    ~Unremovable()
    {
        if (!ok)
            return;
        if (folder.isEmpty())
            setImmutable(false);
        else
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    bool isInForce() const { return ok; }

private:
    // Reads the inode flags, sets or clears FS_IMMUTABLE_FL, and writes them back. Returns false
    // if the file cannot be opened or either ioctl fails, for example on a file system without the
    // flag.
    bool setImmutable(bool on)
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
        // The && short-circuits, so the set call runs only when the flags were read.
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }

    QString path;
    // Stays empty on the root path; the destructor relies on this to choose how to undo.
    QString folder;
    bool ok = false;
};

// While it lives, no file of the process may grow beyond `bytes` (0: no limit), as on a full
// disk: a write past it fails (EFBIG) instead of raising SIGXFSZ. Root is held to it as well.
class FileSizeLimit
{
public:
    // A limit of zero or less leaves active false, so the destructor has nothing to restore.
    explicit FileSizeLimit(qint64 bytes)
    {
        if (bytes <= 0)
            return;
        ::getrlimit(RLIMIT_FSIZE, &previous);
        // Ignoring SIGXFSZ before lowering the limit is what makes an over-limit write fail with
        // EFBIG, rather than the signal's default action ending the test process.
        previousHandler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous;
        // Only the soft limit is lowered and the hard limit is kept, so the destructor can raise
        // the soft limit back without privilege.
        limit.rlim_cur = rlim_t(bytes);
        active = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        if (!active)
            return;
        ::setrlimit(RLIMIT_FSIZE, &previous);
        ::signal(SIGXFSZ, previousHandler);
    }

private:
    // Saved limits, restored in the destructor.
    rlimit previous = {};
    sighandler_t previousHandler = SIG_DFL;
    bool active = false;
};

} // namespace

class tst_DirectoryCopy : public QObject
{
    Q_OBJECT

private slots:
    void copyDirectory_data();
    void copyDirectory();
    void installedPermissions_data();
    void installedPermissions();
    void deleteDirectory_data();
    void deleteDirectory();
    void deleteDirectoryWithUnremovableFile();
    void removeUnfinishedCopies();
    void removeStaleWorkFolders();
    void foldersNeverWritableByOthers();
};

// As the rows use them, tree entries read "path=content" for a file, "path/" for a folder and
// "path->target" for a symbolic link.
void tst_DirectoryCopy::copyDirectory_data()
{
    QTest::addColumn<QStringList>("source");
    QTest::addColumn<QStringList>("target"); // empty: the target folder does not exist yet
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<QString>("runningImage"); // relative to the target
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("records"); // "%T" is the target folder
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<qint64>("writeLimit"); // the largest file the copy may write (a full disk), or 0

    // %1 is filled with the path relative to the target; %T is left in place and replaced after
    // the run.
    const QString removal = QStringLiteral("INFO 目标文件存在：%T/%1，执行删除操作");
    const QString copied = QStringLiteral("INFO 拷贝文件成功：%T/%1");
    // Every failure names its reason.
    const QString copyFailed = QStringLiteral("ERROR 拷贝文件失败：%T/%1：%2");

    QTest::newRow("empty source, missing target")
        << QStringList() << QStringList() << true << QString() << true << QStringList() << QStringList() << qint64(0);
    QTest::newRow("two missing levels created one at a time")
        << QStringList{"a/b/c.txt=new"} << QStringList() << true << QString() << true
        << QStringList{copied.arg("a/b/c.txt")} << QStringList{"a/", "a/b/", "a/b/c.txt=new"} << qint64(0);
    QTest::newRow("existing file replaced")
        << QStringList{"f.txt=new"} << QStringList{"f.txt=old", "keep.txt=k"} << true << QString() << true
        << QStringList{removal.arg("f.txt"), copied.arg("f.txt")} << QStringList{"f.txt=new", "keep.txt=k"}
        << qint64(0);
    QTest::newRow("existing file without overwrite")
        << QStringList{"f.txt=new"} << QStringList{"f.txt=old"} << false << QString() << false
        << QStringList{copyFailed.arg("f.txt", "the file exists")} << QStringList{"f.txt=old"} << qint64(0);
    QTest::newRow("hidden files are not installed")
        << QStringList{".hidden=h", "sub/.h2=h", "v.txt=v"} << QStringList{"x=x"} << true << QString() << true
        << QStringList{copied.arg("v.txt")} << QStringList{"sub/", "v.txt=v", "x=x"} << qint64(0);
    // Entries go in case-insensitive name order: a.txt, then B.txt, then c.txt. a.txt is copied.
    // B.txt meets a folder, so the removal is logged, the copy fails, and the run stops: c.txt is
    // never written.
    QTest::newRow("name order ignoring case, stop at a folder where a file must go")
        << QStringList{"c.txt=3", "B.txt=2", "a.txt=1"} << QStringList{"B.txt/"} << true << QString() << false
        << QStringList{copied.arg("a.txt"), removal.arg("B.txt"), copyFailed.arg("B.txt", "a folder is in the way")}
        << QStringList{"B.txt/", "a.txt=1"} << qint64(0);
    // The file at runningImage is renamed to "updater.old" instead of being deleted, and then the
    // new copy goes in its place.
    QTest::newRow("running image moved aside")
        << QStringList{"updater=new"} << QStringList{"updater=running"} << true << QStringLiteral("updater") << true
        << QStringList{removal.arg("updater"), "INFO 目标文件存在正在运行：%T/updater，执行重命名操作",
               "INFO 重命名文件成功：%T/updater -> %T/updater.old", copied.arg("updater")}
        << QStringList{"updater.old=running", "updater=new"} << qint64(0);
    // The log is the same as in the previous row. updater.old ends up with the running content, so
    // the stale file is dropped without a line of its own.
    QTest::newRow("stale old image removed first")
        << QStringList{"updater=new"} << QStringList{"updater=running", "updater.old=stale"} << true
        << QStringLiteral("updater") << true
        << QStringList{removal.arg("updater"), "INFO 目标文件存在正在运行：%T/updater，执行重命名操作",
               "INFO 重命名文件成功：%T/updater -> %T/updater.old", copied.arg("updater")}
        << QStringList{"updater.old=running", "updater=new"} << qint64(0);
    // bin/updater has the same name as the running image but a different path, so it is replaced
    // the ordinary way.
    QTest::newRow("running image recognised by path, not by name")
        << QStringList{"bin/updater=new"} << QStringList{"bin/updater=other", "updater=running"} << true
        << QStringLiteral("updater") << true << QStringList{removal.arg("bin/updater"), copied.arg("bin/updater")}
        << QStringList{"bin/", "bin/updater=new", "updater=running"} << qint64(0);
    QTest::newRow("link to an outside folder is not followed")
        << QStringList{"sub/f.txt=new"} << QStringList{"sub->%O"} << true << QString() << false
        << QStringList{"ERROR 目标目录是符号链接，不予跟随：%T/sub"} << QStringList{"sub->%O"} << qint64(0);
    QTest::newRow("link to an outside file is replaced, not written through")
        << QStringList{"f.txt=new"} << QStringList{"f.txt->%O/secret"} << true << QString() << true
        << QStringList{removal.arg("f.txt"), copied.arg("f.txt")} << QStringList{"f.txt=new"} << qint64(0);
    QTest::newRow("a link in the source is not copied")
        << QStringList{"l->%O/secret"} << QStringList{"x=x"} << true << QString() << false
        << QStringList{copyFailed.arg("l", "the package entry is a symbolic link")} << QStringList{"x=x"} << qint64(0);
    // A full disk: a copy that cannot be written completely changes nothing, the running image
    // included (never a moment, nor an end, without an updater).
    const QString bigImage = QStringLiteral("updater=") + QString(8192, 'n');
    // With a 4096-byte limit, the one-byte a.txt is copied, but the 8192-byte updater fails with
    // EFBIG, whose message is "File too large". The rename is announced but has no success line,
    // and updater still holds the running content with no updater.old left behind.
    QTest::newRow("running image kept when its copy cannot be written")
        << QStringList{"a.txt=a", bigImage} << QStringList{"updater=running"} << true << QStringLiteral("updater")
        << false
        << QStringList{copied.arg("a.txt"), removal.arg("updater"),
               "INFO 目标文件存在正在运行：%T/updater，执行重命名操作", copyFailed.arg("updater", "File too large")}
        << QStringList{"a.txt=a", "updater=running"} << qint64(4096);
    // The removal is logged, yet the failed copy leaves the old content in place.
    QTest::newRow("file kept when its copy cannot be written")
        << QStringList{"f.txt=" + QString(8192, 'f')} << QStringList{"f.txt=old"} << true << QString() << false
        << QStringList{removal.arg("f.txt"), copyFailed.arg("f.txt", "File too large")} << QStringList{"f.txt=old"}
        << qint64(4096);
    const QString longest(255, 'l'); // the longest name a Linux file system takes
    QTest::newRow("a name of 255 bytes") << QStringList{longest + "=x"} << QStringList{longest + "=old"} << true
                                         << QString() << true << QStringList{removal.arg(longest), copied.arg(longest)}
                                         << QStringList{longest + "=x"} << qint64(0);
}

// The outside tree is built first, so links in both trees can point into it. The target folder is
// created only when the row lists a target tree, which lets the missing-target rows check that it
// is created.
void tst_DirectoryCopy::copyDirectory()
{
    QFETCH(QStringList, source);
    QFETCH(QStringList, target);
    QFETCH(bool, overwrite);
    QFETCH(QString, runningImage);
    QFETCH(bool, result);
    QFETCH(QStringList, records);
    QFETCH(QStringList, after);
    QFETCH(qint64, writeLimit);

    QTemporaryDir dir;
    const QString from = dir.filePath("from");
    const QString to = dir.filePath("app");
    const QString outside = dir.filePath("outside");
    QVERIFY(writeTree(outside, {"secret=outside", "inner.txt=outside"}));
    QDir().mkpath(from);
    QVERIFY(writeTree(from, source, outside));
    if (!target.isEmpty()) {
        QDir().mkpath(to);
        QVERIFY(writeTree(to, target, outside));
    }

    QStringList logged;
    update::CopyRun run;
    // Type 1 maps to "ERROR ", and any other type to "INFO ", matching the prefixes in the
    // expected records.
    run.log = [&logged](const QString& message, int type) {
        logged << (type == 1 ? QStringLiteral("ERROR ") : QStringLiteral("INFO ")) + message;
    };
    if (!runningImage.isEmpty())
        run.runningImage = to + QLatin1Char('/') + runningImage;

    {
        // The limit is scoped to the copy alone, so the tree reads and comparisons that follow run
        // without it.
        FileSizeLimit limit(writeLimit);
        QCOMPARE(update::copyDirectory(from, to, overwrite, run), result);
    }
    records.replaceInStrings(QStringLiteral("%T"), to);
    QCOMPARE(logged, records);
    after.replaceInStrings(QStringLiteral("%O"), outside);
    QCOMPARE(readTree(to), after);
    // In every row the outside tree must be unchanged, whatever links pointed into it.
    QCOMPARE(readTree(outside), (QStringList{"inner.txt=outside", "secret=outside"}));
}

void tst_DirectoryCopy::installedPermissions_data()
{
    QTest::addColumn<QString>("name");
    // Modes are octal. For example, a new "updater" from a 0600 source becomes 0711, and a 0666
    // source becomes 0664 whether or not a target existed.
    QTest::addColumn<int>("existing"); // -1: the target does not exist
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("expected");

    QTest::newRow("program keeps its execute bits") << QStringLiteral("nimbra") << 0755 << 0644 << 0755;
    QTest::newRow("new program is executable") << QStringLiteral("updater") << -1 << 0600 << 0711;
    QTest::newRow("replaced file keeps its mode") << QStringLiteral("a.txt") << 0640 << 0777 << 0640;
    QTest::newRow("new file loses world write") << QStringLiteral("a.txt") << -1 << 0666 << 0664;
    QTest::newRow("world-writable target is not kept so") << QStringLiteral("a.txt") << 0666 << 0644 << 0664;
}

void tst_DirectoryCopy::installedPermissions()
{
    QFETCH(QString, name);
    QFETCH(int, existing);
    QFETCH(int, source);
    QFETCH(int, expected);

    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("from/") + name);
    const QString to = dir.filePath(QStringLiteral("to/") + name);
    QVERIFY(writeTree(dir.path(), {QStringLiteral("from/") + name + QStringLiteral("=new")}));
    // The chmod comes after writeTree, because writeTree creates files with the default mode.
    QVERIFY(::chmod(QFile::encodeName(from).constData(), mode_t(source)) == 0);
    QDir().mkpath(dir.filePath("to"));
    if (existing >= 0) {
        QVERIFY(writeTree(dir.path(), {QStringLiteral("to/") + name + QStringLiteral("=old")}));
        QVERIFY(::chmod(QFile::encodeName(to).constData(), mode_t(existing)) == 0);
    }

    QString error;
    // On failure, QVERIFY2 prints the reason that replaceFile wrote into error.
    QVERIFY2(update::replaceFile(from, to, &error), qPrintable(error));
    struct stat st;
    QVERIFY(::stat(QFile::encodeName(to).constData(), &st) == 0);
    // The 07777 mask keeps the setuid, setgid and sticky bits, so a stray special bit would fail
    // the comparison.
    QCOMPARE(int(st.st_mode & 07777), expected);
    QCOMPARE(readTree(dir.filePath("to")), QStringList{name + QStringLiteral("=new")});
}

void tst_DirectoryCopy::deleteDirectory_data()
{
    QTest::addColumn<QStringList>("tree"); // empty: the path does not exist
    QTest::addColumn<bool>("result");

    // A missing path returns false, but the path must still not exist afterwards.
    QTest::newRow("missing path") << QStringList() << false;
    QTest::newRow("nested folders and hidden files")
        << QStringList{"a/b/c.txt=1", "a/.h=2", ".top=3", "d/", "e.txt=4"} << true;
    QTest::newRow("link to an outside folder goes as a link")
        << QStringList{"link->%O", "sub/l2->%O/inner.txt"} << true;
    QTest::newRow("broken link") << QStringList{"gone->%O/missing"} << true;
}

void tst_DirectoryCopy::deleteDirectory()
{
    QFETCH(QStringList, tree);
    QFETCH(bool, result);

    QTemporaryDir dir;
    const QString outside = dir.filePath("outside");
    QVERIFY(writeTree(outside, {"inner.txt=outside", "deep/x=outside"}));
    const QString path = dir.filePath("work");
    if (!tree.isEmpty()) {
        QDir().mkpath(path);
        QVERIFY(writeTree(path, tree, outside));
    }

    QCOMPARE(update::deleteDirectory(path), result);
    // Links are removed as links: the checks that the path is gone and that the outside tree is
    // intact hold for every row.
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(readTree(outside), (QStringList{"deep/", "deep/x=outside", "inner.txt=outside"}));
}

void tst_DirectoryCopy::deleteDirectoryWithUnremovableFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("work");
    QDir().mkpath(path);
    QVERIFY(writeTree(path, {"a.txt=1", "locked/stuck=2", "z/y.txt=3"}));
    // For a user other than root, this makes "locked" read-only, so stuck.txt's siblings elsewhere
    // still go, but nothing inside "locked" can be removed.
    Unremovable stuck(path + QStringLiteral("/locked/stuck"));
    if (!stuck.isInForce()) {
        // Root on a file system without the immutable flag: a read-only folder keeps the file for
        // an unprivileged user.
        UNPRIVILEGED_WHEN_ROOT();
        QSKIP("this file system cannot keep a file from being removed");
    }

    // Deletion carries on past the stuck file: a.txt and z/ are gone, and only the folder holding
    // the file, with the file itself, remains.
    QVERIFY(!update::deleteDirectory(path));
    QCOMPARE(readTree(path), (QStringList{"locked/", "locked/stuck=2"}));
}

// A run that was killed while it wrote a copy, or kept an old file beside its replacement, leaves
// it behind; the next run removes exactly those.
void tst_DirectoryCopy::removeUnfinishedCopies()
{
    QTemporaryDir dir;
    const QString app = dir.filePath("app");
    const QString outside = dir.filePath("outside");
    QVERIFY(writeTree(outside, {".nimbra-update-Out123=outside"}));
    QVERIFY(writeTree(app,
        {".nimbra-update-AbC123=half", "sub/.nimbra-update-x9Z8y7=half", ".nimbra-update-longer7=kept", ".hidden=kept",
            "sub/.nimbra-kept-Q1w2E3=old", ".nimbra-kept-toolong=kept", "nimbra=main", "linked->%O",
            ".nimbra-update-Lnk456->%O/.nimbra-update-Out123"},
        outside));

    // The four removed entries are the two update copies with a six-character suffix, the kept
    // copy in sub/, and the link, which is removed as a link. The names with a seven-character
    // suffix stay. The link's target outside is not touched.
    QCOMPARE(update::removeUnfinishedCopies(app), 4);
    QCOMPARE(readTree(app),
        (QStringList{".hidden=kept", ".nimbra-kept-toolong=kept", ".nimbra-update-longer7=kept", "linked->" + outside,
            "nimbra=main", "sub/"}));
    QCOMPARE(readTree(outside), QStringList{".nimbra-update-Out123=outside"});
}

// Work folders that killed runs left: only this user's folders go, never through a link.
void tst_DirectoryCopy::removeStaleWorkFolders()
{
    QTemporaryDir dir;
    const QString temp = dir.filePath("tmp");
    const QString outside = dir.filePath("outside");
    QVERIFY(writeTree(outside, {"vantro_update-in/", "vantro_update-in/keep=outside", "keep=outside"}));
    QVERIFY(writeTree(temp,
        {"vantro_update-a1B2c3/", "vantro_update-a1B2c3/temp=zip", "vantro_update-a1B2c3/package/resources/.h=h",
            "vantro_update-d4E5f6/", "vantro_update-link->%O", "vantro_update-file=kept", "other/",
            "vantro_update-5.lock=lock"},
        outside));

    // The returned list has no set order, so it is sorted before the comparison.
    QStringList removed = update::removeStaleWorkFolders(temp, QStringLiteral("vantro_update-"));
    removed.sort();
    // Only real folders with the prefix go, including a non-empty one holding a hidden file. The
    // link, the plain file, the lock file and "other" all stay, and the untouched vantro_update-in
    // outside shows the link was not followed.
    QCOMPARE(removed, (QStringList{temp + "/vantro_update-a1B2c3", temp + "/vantro_update-d4E5f6"}));
    QCOMPARE(readTree(temp),
        (QStringList{
            "other/", "vantro_update-5.lock=lock", "vantro_update-file=kept", "vantro_update-link->" + outside}));
    QCOMPARE(readTree(outside), (QStringList{"keep=outside", "vantro_update-in/", "vantro_update-in/keep=outside"}));
}

// Under a file-creation mask of 000 the folders an installation creates are still writable only
// by their owner.
void tst_DirectoryCopy::foldersNeverWritableByOthers()
{
    QTemporaryDir dir;
    const QString from = dir.filePath("from");
    const QString to = dir.filePath("app");
    QVERIFY(writeTree(from, {"a/b/c.txt=c"}));
    QVERIFY(QDir().mkpath(to));
    update::CopyRun run;
    run.log = [](const QString&, int) {};
    // The mask is restored before any check, so a failing QVERIFY cannot leave the process with a
    // 000 mask.
    const mode_t previous = ::umask(0);
    const bool copied = update::copyDirectory(from, to, true, run);
    ::umask(previous);
    QVERIFY(copied);
    for (const QString& folder : {to + "/a", to + "/a/b"}) {
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &info), 0);
        // 0755 has no group or world write, even though a 000 mask would allow 0777.
        QCOMPARE(info.st_mode & 0777, mode_t(0755));
    }
}

// Creates a QCoreApplication-based main without a GUI application object.
QTEST_GUILESS_MAIN(tst_DirectoryCopy)
#include "tst_directorycopy.moc"
