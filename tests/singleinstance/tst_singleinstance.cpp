#include "singleinstance.h"

#include <QHash>
#include <QProcess>
#include <QSharedMemory>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <cstdio>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// With this variable set, the test program only holds the single-instance segment of that key
// until it is killed: it stands in for a running instance.
const char holderVariable[] = "NIMBRA_TEST_HOLD_SEGMENT";

int holdSegment(const QString& key)
{
    platform::SingleInstance instance(key);
    const bool acquired = instance.acquire() == platform::SingleInstance::Outcome::Acquired;
    std::printf("%s\n", acquired ? "holding" : "failed");
    std::fflush(stdout);
    if (!acquired)
        return 1;
    for (;;)
        ::pause();
}

QString freshKey()
{
    return QStringLiteral("NimbraTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void keyCarriesTheUserId();
    void secondInstanceFindsTheFirst();
    void releaseLetsTheNextOneIn();
    void segmentOfAKilledInstanceIsTakenOver();
    void segmentWhoseKeyFileWentIsTakenOver();
    void otherFailuresAreNotAnotherInstance();

private:
    // Starts a process of this test program that holds `key`; returns once it holds it.
    bool startHolder(QProcess& holder, const QString& key);
};

bool TestSingleInstance::startHolder(QProcess& holder, const QString& key)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(holderVariable), key);
    holder.setProcessEnvironment(env);
    holder.start(QCoreApplication::applicationFilePath(), QStringList());
    if (!holder.waitForStarted(30000))
        return false;
    if (!holder.canReadLine() && !holder.waitForReadyRead(30000))
        return false;
    return holder.readLine().trimmed() == "holding";
}

void TestSingleInstance::keyCarriesTheUserId()
{
    QCOMPARE(platform::singleInstanceKey(QStringLiteral("VantroSingleInstanceIdentify")),
        QStringLiteral("VantroSingleInstanceIdentify-%1").arg(::getuid()));
}

void TestSingleInstance::secondInstanceFindsTheFirst()
{
    const QString key = freshKey();
    platform::SingleInstance first(key);
    QCOMPARE(first.acquire(), platform::SingleInstance::Outcome::Acquired);

    platform::SingleInstance second(key);
    QCOMPARE(second.acquire(), platform::SingleInstance::Outcome::AlreadyRunning);

    // The look of the second one must not have taken the first one's segment away.
    platform::SingleInstance third(key);
    QCOMPARE(third.acquire(), platform::SingleInstance::Outcome::AlreadyRunning);
}

void TestSingleInstance::releaseLetsTheNextOneIn()
{
    const QString key = freshKey();
    {
        platform::SingleInstance first(key);
        QCOMPARE(first.acquire(), platform::SingleInstance::Outcome::Acquired);
        first.release();
        platform::SingleInstance second(key);
        QCOMPARE(second.acquire(), platform::SingleInstance::Outcome::Acquired);
    }
    // The destructor releases as well.
    platform::SingleInstance again(key);
    QCOMPARE(again.acquire(), platform::SingleInstance::Outcome::Acquired);
}

void TestSingleInstance::segmentOfAKilledInstanceIsTakenOver()
{
    const QString key = freshKey();
    QProcess holder;
    QVERIFY(startHolder(holder, key));

    platform::SingleInstance whileRunning(key);
    QCOMPARE(whileRunning.acquire(), platform::SingleInstance::Outcome::AlreadyRunning);

    holder.kill(); // SIGKILL: the segment stays behind, nobody attached to it
    QVERIFY(holder.waitForFinished(30000));

    platform::SingleInstance next(key);
    QCOMPARE(next.acquire(), platform::SingleInstance::Outcome::Acquired);
}

void TestSingleInstance::segmentWhoseKeyFileWentIsTakenOver()
{
    // A killed instance's segment outlives its key file when a cleaner empties the temporary
    // folder. A new key file that gets the freed inode gets the same key, and with it the segment.
    // Leave such segments behind for a few freed inodes: the key files made next reuse them.
    QTemporaryDir dir;
    const QByteArray previous = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(dir.path()));
    QHash<ino_t, int> leftBehind; // inode of the vanished key file -> its segment
    for (int i = 0; i < 8; ++i) {
        const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("gone-%1").arg(i)));
        QFile file(QString::fromLocal8Bit(path));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        struct stat info;
        QCOMPARE(::stat(path.constData(), &info), 0);
        const int id = ::shmget(::ftok(path.constData(), 'Q'), 1, IPC_CREAT | IPC_EXCL | 0600);
        if (id >= 0)
            leftBehind.insert(info.st_ino, id);
    }
    for (int i = 0; i < 8; ++i)
        QFile::remove(dir.filePath(QStringLiteral("gone-%1").arg(i)));

    const QString key = freshKey();
    const QByteArray keyFile = QFile::encodeName(QSharedMemory(platform::singleInstanceKey(key)).nativeKey());
    platform::SingleInstance instance(key);
    const platform::SingleInstance::Outcome outcome = instance.acquire();
    struct stat info;
    const bool collided = ::stat(keyFile.constData(), &info) == 0 && leftBehind.contains(info.st_ino);
    instance.release();
    for (const int id : qAsConst(leftBehind))
        ::shmctl(id, IPC_RMID, nullptr); // the taken-over one is gone already
    qputenv("TMPDIR", previous);

    QCOMPARE(outcome, platform::SingleInstance::Outcome::Acquired);
    if (!collided)
        QSKIP("the new key file got an inode of its own: no left-behind segment was in the way");
}

void TestSingleInstance::otherFailuresAreNotAnotherInstance()
{
    // The segment's key file lives in the temporary folder; a "folder" that is a plain file makes
    // the creation fail for a reason that is not another instance.
    QTemporaryDir dir;
    const QString notAFolder = dir.filePath(QStringLiteral("plain-file"));
    QFile file(notAFolder);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QByteArray previous = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(notAFolder));
    platform::SingleInstance instance(freshKey());
    const platform::SingleInstance::Outcome outcome = instance.acquire();
    qputenv("TMPDIR", previous);

    QCOMPARE(outcome, platform::SingleInstance::Outcome::Failed);
    QVERIFY(!instance.errorString().isEmpty());
}

int main(int argc, char** argv)
{
    const QByteArray heldKey = qgetenv(holderVariable);
    if (!heldKey.isEmpty())
        return holdSegment(QString::fromUtf8(heldKey));
    QCoreApplication app(argc, argv);
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"
