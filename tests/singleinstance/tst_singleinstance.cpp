/*
 * Tests the single-instance lock: the path chosen from the runtime folder, the temporary folder
 * and the user id, and how SingleInstance and isLockHeld behave within one process and across
 * processes. The executable also plays the competing instance. When the lock variable is set, main
 * runs runAsInstance instead of the tests, and startInstance sets that variable to launch such a
 * copy. The copy reports on standard output, which nextLine reads a line at a time. Holders wait
 * until they are killed, so tests end them with SIGKILL to check that a dead holder frees the
 * lock.
 */
#include "childprocessmain.h"
#include "singleinstance.h"
#include "unprivileged.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace QTest {
// Lets QCOMPARE print an Outcome by name when a comparison fails. The text is allocated with
// qstrdup because QTest frees what toString returns.
template <> char* toString(const platform::SingleInstance::Outcome& outcome)
{
    switch (outcome) {
    case platform::SingleInstance::Outcome::Acquired:
        return qstrdup("Acquired");
    case platform::SingleInstance::Outcome::AlreadyRunning:
        return qstrdup("AlreadyRunning");
    case platform::SingleInstance::Outcome::CannotTell:
        return qstrdup("CannotTell");
    }
    // Reached only with a value outside the three enumerators.
    return qstrdup("?");
}
} // namespace QTest

namespace {

using Outcome = platform::SingleInstance::Outcome;

// With this variable set, the test program tries to take the lock at that path, as a starting
// instance would: it prints "holding" and keeps the lock until it is killed, or prints
// "another instance" and ends.
const char lockVariable[] = "NIMBRA_TEST_SINGLE_INSTANCE";
// With this one set as well, a holder starts a program of its own (the given one, with the
// argument "600") before it prints "holding", and prints that program's process id first.
const char spawnVariable[] = "NIMBRA_TEST_SPAWN";

// Body of the child process. Once the lock is held it never returns, since the loop calls pause()
// again after any caught signal.
int runAsInstance(const QString& lockPath)
{
    platform::SingleInstance instance(lockPath);
    const Outcome outcome = instance.acquire();
    if (outcome == Outcome::AlreadyRunning) {
        std::printf("another instance\n");
        // Exit code 0 together with this line is what the tests count as a proper refusal.
        return 0;
    }
    if (outcome != Outcome::Acquired) {
        std::printf("cannot tell\n");
        // Any outcome other than Acquired or AlreadyRunning ends with 1, and the ten-starts test
        // does not count it as a refusal.
        return 1;
    }
    const QByteArray spawn = qgetenv(spawnVariable);
    if (!spawn.isEmpty()) {
        qint64 pid = 0;
        // Started after the lock is taken and while it is held, so the spawn test can tell whether
        // this child still holds the lock once the holder dies.
        if (!QProcess::startDetached(QString::fromLocal8Bit(spawn), {QStringLiteral("600")}, QString(), &pid))
            return 1;
        // The id is printed before "holding", so the test reads it first and can kill the spawned
        // program later.
        std::printf("%lld\n", static_cast<long long>(pid));
    }
    std::printf("holding\n");
    // Standard output is a pipe here, so without the flush the lines would stay in the buffer and
    // nextLine would wait out its 30 seconds.
    std::fflush(stdout);
    for (;;)
        ::pause();
}

// Each row makes the lock's place unusable in one way; as root, rights alone do not.
enum class Spoil
{
    FolderIsAFile,
    FolderMissing,
    LockIsAFolder,
    LockIsALink,
    ReadOnlyFolder,
    // Making this needs root, and the row is skipped otherwise.
    LockOfAnotherUser,
};

} // namespace

// Registers Spoil so it can serve as a QTest data column.
Q_DECLARE_METATYPE(Spoil)

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void lockPath_data();
    void lockPath();
    void secondInstanceFindsTheFirst();
    void releaseLetsTheNextOneIn();
    void lockOfAKilledHolderIsFree();
    void lockHeldIsSeenWithoutTakingIt();
    void programsAnInstanceStartsDoNotKeepTheLock();
    void tenStartsAtOnceLeaveOneRunning();
    void unusableLockPlaceIsCannotTell_data();
    void unusableLockPlaceIsCannotTell();

private:
    // Starts a process of this test program that tries to take the lock at `lockPath`.
    void startInstance(QProcess& process, const QString& lockPath, const QString& spawn = QString());
    // Reads the next line the process prints.
    QByteArray nextLine(QProcess& process);

    // Folder shared by the tests. Each test uses its own lock file name, so tests do not see each
    // other's locks.
    QTemporaryDir dir;
};

void TestSingleInstance::startInstance(QProcess& process, const QString& lockPath, const QString& spawn)
{
    // The copy inherits the whole environment plus the lock variable, so it runs as the same user
    // with the same paths.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(lockVariable), lockPath);
    if (!spawn.isEmpty())
        env.insert(QString::fromLatin1(spawnVariable), spawn);
    process.setProcessEnvironment(env);
    // Passing no arguments means the copy sees no test function names, and main picks the child
    // role from the environment alone.
    process.start(QCoreApplication::applicationFilePath(), QStringList());
}

QByteArray TestSingleInstance::nextLine(QProcess& process)
{
    // Waits in 30-second steps until a whole line is buffered. A silent or dead process gives an
    // empty result, which fails the caller's comparison instead of hanging.
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(30000))
            return QByteArray();
    }
    // trimmed() drops the newline so the line compares with a bare word.
    return process.readLine().trimmed();
}

void TestSingleInstance::lockPath_data()
{
    QTest::addColumn<QString>("runtimeDir");
    QTest::addColumn<QString>("tempDir");
    QTest::addColumn<uint>("uid");
    QTest::addColumn<QString>("expected");

    // With a runtime folder the lock goes straight into it and its name carries no user id. With
    // an empty runtime folder the temporary folder is used and the id goes into the name, so uid
    // 1000 gives "-1000.lock" and root gives "-0.lock".
    QTest::newRow("runtime folder") << "/run/user/1000"
                                    << "/tmp" << 1000u << "/run/user/1000/VantroSingleInstanceIdentify.lock";
    QTest::newRow("no runtime folder") << ""
                                       << "/tmp" << 1000u << "/tmp/VantroSingleInstanceIdentify-1000.lock";
    QTest::newRow("root without runtime folder") << ""
                                                 << "/var/tmp" << 0u << "/var/tmp/VantroSingleInstanceIdentify-0.lock";
}

void TestSingleInstance::lockPath()
{
    QFETCH(QString, runtimeDir);
    QFETCH(QString, tempDir);
    QFETCH(uint, uid);
    QFETCH(QString, expected);

    QCOMPARE(platform::singleInstanceLockPath(QStringLiteral("VantroSingleInstanceIdentify"), runtimeDir, tempDir, uid),
        expected);
}

void TestSingleInstance::secondInstanceFindsTheFirst()
{
    const QString lock = dir.filePath(QStringLiteral("second.lock"));
    platform::SingleInstance first(lock);
    // Both objects live in this one process, yet the second must still be refused.
    QCOMPARE(first.acquire(), Outcome::Acquired);

    platform::SingleInstance second(lock);
    QCOMPARE(second.acquire(), Outcome::AlreadyRunning);
    // The look of the second one must not have taken the first one's lock away.
    platform::SingleInstance third(lock);
    QCOMPARE(third.acquire(), Outcome::AlreadyRunning);

    QProcess other;
    // The same holds across processes: a separate copy prints the refusal and exits with 0.
    startInstance(other, lock);
    QCOMPARE(nextLine(other), QByteArray("another instance"));
    QVERIFY(other.waitForFinished(30000));
    QCOMPARE(other.exitCode(), 0);
}

void TestSingleInstance::releaseLetsTheNextOneIn()
{
    const QString lock = dir.filePath(QStringLiteral("release.lock"));
    {
        platform::SingleInstance first(lock);
        QCOMPARE(first.acquire(), Outcome::Acquired);
        // An explicit release frees the lock while the object still exists.
        first.release();
        platform::SingleInstance second(lock);
        QCOMPARE(second.acquire(), Outcome::Acquired);
    }
    // The destructor releases as well.
    platform::SingleInstance again(lock);
    QCOMPARE(again.acquire(), Outcome::Acquired);
}

void TestSingleInstance::lockOfAKilledHolderIsFree()
{
    const QString lock = dir.filePath(QStringLiteral("killed.lock"));
    QProcess holder;
    startInstance(holder, lock);
    QCOMPARE(nextLine(holder), QByteArray("holding"));

    platform::SingleInstance whileRunning(lock);
    QCOMPARE(whileRunning.acquire(), Outcome::AlreadyRunning);

    holder.kill(); // SIGKILL: the holder gives nothing up itself
    QVERIFY(holder.waitForFinished(30000));

    // Taking the lock must depend only on the holder having ended, not on any cleanup by it.
    platform::SingleInstance next(lock);
    QCOMPARE(next.acquire(), Outcome::Acquired);
}

// Whether an instance runs, seen from outside (the updater after restarting nimbra): only a look,
// which never keeps an instance that is starting from its lock.
void TestSingleInstance::lockHeldIsSeenWithoutTakingIt()
{
    const QString lock = dir.filePath(QStringLiteral("seen.lock"));
    // A path with no file is reported as not held.
    QVERIFY(!platform::isLockHeld(lock)); // no file yet
    QProcess holder;
    startInstance(holder, lock);
    QCOMPARE(nextLine(holder), QByteArray("holding"));
    QVERIFY(platform::isLockHeld(lock));
    // A lock at another path in the same folder is not reported as held.
    QVERIFY(!platform::isLockHeld(dir.filePath(QStringLiteral("other.lock"))));

    holder.kill();
    QVERIFY(holder.waitForFinished(30000));
    // After the holder dies, the check reports the lock as free. The check must also leave it free
    // to take, which the acquire right after confirms.
    QVERIFY(!platform::isLockHeld(lock));
    platform::SingleInstance next(lock);
    QCOMPARE(next.acquire(), Outcome::Acquired);
    // A holder in this same process is seen too.
    QVERIFY(platform::isLockHeld(lock));
    next.release();
    QVERIFY(!platform::isLockHeld(lock));
}

void TestSingleInstance::programsAnInstanceStartsDoNotKeepTheLock()
{
    // The client starts the updater, which starts the client again once the first has ended.
    const QString lock = dir.filePath(QStringLiteral("spawn.lock"));
    QProcess holder;
    // The holder starts "sleep 600", which outlives the holder, so it is still running when the
    // lock is tried.
    startInstance(holder, lock, QStringLiteral("sleep"));
    // The first line is the spawned program's id, printed before "holding".
    const qint64 started = nextLine(holder).toLongLong();
    QVERIFY(started > 0);
    QCOMPARE(nextLine(holder), QByteArray("holding"));

    holder.kill();
    QVERIFY(holder.waitForFinished(30000));
    platform::SingleInstance next(lock);
    // The outcome is taken while the spawned program still lives, so it shows whether that program
    // kept the lock. QCOMPARE comes after the kill, so a failure does not leave the program
    // running.
    const Outcome outcome = next.acquire();
    ::kill(static_cast<pid_t>(started), SIGKILL);
    QCOMPARE(outcome, Outcome::Acquired);
}

void TestSingleInstance::tenStartsAtOnceLeaveOneRunning()
{
    const QString lock = dir.filePath(QStringLiteral("ten.lock"));
    std::vector<std::unique_ptr<QProcess>> starts;
    // All ten copies start without waiting for one another, so their attempts overlap.
    for (int i = 0; i < 10; ++i) {
        starts.push_back(std::make_unique<QProcess>());
        startInstance(*starts.back(), lock);
    }
    int holding = 0;
    int refused = 0;
    // Lines are read in start order. A refusal counts only with a clean exit code of 0, so a copy
    // that prints the line and then crashes is not counted.
    for (auto& start : starts) {
        const QByteArray said = nextLine(*start);
        if (said == "holding")
            ++holding;
        else if (said == "another instance" && start->waitForFinished(30000) && start->exitCode() == 0)
            ++refused;
    }
    // Every copy, including the holder, is killed before the counts are compared, so a failing
    // comparison leaves none running.
    for (auto& start : starts) {
        start->kill();
        start->waitForFinished(30000);
    }
    // One holder and nine refusals make up all ten starts.
    QCOMPARE(holding, 1);
    QCOMPARE(refused, 9);
}

void TestSingleInstance::unusableLockPlaceIsCannotTell_data()
{
    QTest::addColumn<Spoil>("spoil");

    QTest::newRow("folder is a file") << Spoil::FolderIsAFile;
    QTest::newRow("folder missing") << Spoil::FolderMissing;
    QTest::newRow("lock is a folder") << Spoil::LockIsAFolder;
    QTest::newRow("lock is a symbolic link") << Spoil::LockIsALink;
    QTest::newRow("read-only folder") << Spoil::ReadOnlyFolder;
    QTest::newRow("lock of another user") << Spoil::LockOfAnotherUser;
}

void TestSingleInstance::unusableLockPlaceIsCannotTell()
{
    QFETCH(Spoil, spoil);

    QTemporaryDir place;
    const QString folder = place.filePath(QStringLiteral("runtime"));
    QString lock = folder + QStringLiteral("/nimbra.lock");
    const bool root = ::geteuid() == 0;
    switch (spoil) {
    case Spoil::FolderIsAFile: {
        // Creates an empty file where the runtime folder should be, so the lock's parent is not a
        // folder.
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
        break;
    }
    case Spoil::FolderMissing:
        // Nothing is made, so the lock's folder does not exist.
        break;
    case Spoil::LockIsAFolder:
        QVERIFY(QDir().mkpath(lock));
        break;
    case Spoil::LockIsALink:
        QVERIFY(QDir().mkpath(folder));
        // The link points at a file that does not exist. The check after acquire makes sure that
        // following the link created nothing there.
        QVERIFY(QFile::link(place.filePath(QStringLiteral("elsewhere.lock")), lock));
        break;
    case Spoil::ReadOnlyFolder:
        UNPRIVILEGED_WHEN_ROOT(); // root writes into a read-only folder
        QVERIFY(QDir().mkpath(folder));
        // The owner keeps the rights to read and list the folder but not to write into it.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        break;
    case Spoil::LockOfAnotherUser: {
        if (!root)
            QSKIP("only root can make a file that belongs to another user");
        QVERIFY(QDir().mkpath(folder));
        QFile file(lock);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Hands the lock file to a different user id and group. This needs root, hence the skip
        // above.
        QCOMPARE(::chown(QFile::encodeName(lock).constData(), 65534, 65534), 0);
        QVERIFY(QFile::setPermissions(lock, QFileDevice::Permissions(0x6666)));
        break;
    }
    }

    // Every row must end in CannotTell, with the lock path in the error text.
    platform::SingleInstance instance(lock);
    QCOMPARE(instance.acquire(), Outcome::CannotTell);
    QVERIFY(instance.errorString().contains(lock));
    QVERIFY(!QFile::exists(place.filePath(QStringLiteral("elsewhere.lock"))));
    // Gives the owner write rights back, so QTemporaryDir can remove what the read-only row left
    // behind.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

int main(int argc, char** argv)
{
    // The child role reads the lock path from the same variable that selects it.
    const auto instance = [](int, char**) { return runAsInstance(QString::fromLocal8Bit(qgetenv(lockVariable))); };
    // A non-empty lock variable makes this run a competing instance instead of the test suite.
    return testOrChildMain<TestSingleInstance>(argc, argv, !qgetenv(lockVariable).isEmpty(), instance);
}

#include "tst_singleinstance.moc"
