/*
 * Finds and holds the per-user single-instance lock file. The path comes from the runtime folder
 * or, when there is none, from the temporary folder plus the user id. acquire() opens the file
 * without following links and checks that it is a regular file owned by this user. It then takes a
 * non-blocking exclusive flock. isLockHeld() only reads /proc/locks to see whether a flock exists
 * on the same device and inode. release() closes the descriptor, which drops the lock; it runs
 * before each new attempt, after a failure and in the destructor.
 */
#include "singleinstance.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {

namespace {
// Reads errno, so it must be called before anything else can overwrite it.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}
} // namespace

QString singleInstanceLockPath(const QString& baseKey, const QString& runtimeDir, const QString& tempDir, uint uid)
{
    // An empty runtime folder counts as none: baseKey "app", uid 1000 and tempDir "/tmp" give
    // "/tmp/app-1000.lock".
    if (!runtimeDir.isEmpty())
        return runtimeDir + QLatin1Char('/') + baseKey + QStringLiteral(".lock");
    return tempDir + QLatin1Char('/') + baseKey + QLatin1Char('-') + QString::number(uid) + QStringLiteral(".lock");
}

QString singleInstanceLockPath(const QString& baseKey)
{
    return singleInstanceLockPath(
        baseKey, qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::tempPath(), static_cast<uint>(::getuid()));
}

bool isLockHeld(const QString& lockPath)
{
    struct stat info;
    // lstat, not stat: a symbolic link, a missing path or anything but a regular file counts as
    // not held.
    if (::lstat(QFile::encodeName(lockPath).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:5678 0 EOF": the device in hexadecimal, the inode in
    // decimal. A line with "->" is a process waiting for the lock, not one holding it.
    const QByteArray file = QByteArray::number(qulonglong(major(info.st_dev)), 16).rightJustified(2, '0') + ':'
        + QByteArray::number(qulonglong(minor(info.st_dev)), 16).rightJustified(2, '0') + ':'
        + QByteArray::number(qulonglong(info.st_ino));
    // Without /proc/locks nothing can be told, and the lock is taken as free.
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : locks.readAll().split('\n')) {
        // simplified() collapses the padding, so fields split on single spaces. A waiting line has
        // "->" as field 1, so the FLOCK test skips it.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields.at(1) == "FLOCK" && fields.at(5) == file)
            return true;
    }
    return false;
}

SingleInstance::SingleInstance(const QString& lockPath)
    : path(lockPath)
{ }

SingleInstance::~SingleInstance()
{
    release();
}

SingleInstance::Outcome SingleInstance::acquire()
{
    // Closes a descriptor left by an earlier call, so calling acquire() again never leaks one.
    release();
    // Never through a symbolic link, never inherited by a program this one starts.
    const QByteArray name = QFile::encodeName(path);
    // The 0600 mode applies only when the file is created here.
    fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return fail(QStringLiteral("cannot open %1: %2").arg(path, systemError()));
    // In a shared temporary folder someone else may have made the file first: theirs is no sign.
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return fail(QStringLiteral("cannot examine %1: %2").arg(path, systemError()));
    // The lock only counts on a regular file this user owns; anything else is refused rather than
    // locked.
    if (!S_ISREG(info.st_mode) || info.st_uid != ::getuid())
        return fail(QStringLiteral("%1 is not a file of this user").arg(path));
    int locked;
    // A signal can interrupt flock before it decides, so it is retried until it gives a real
    // answer.
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked == 0)
        return Outcome::Acquired;
    // Another open descriptor holds the lock. Ours is closed, so a running instance is reported
    // and nothing stays open.
    if (errno == EWOULDBLOCK) {
        release();
        return Outcome::AlreadyRunning;
    }
    return fail(QStringLiteral("cannot lock %1: %2").arg(path, systemError()));
}

SingleInstance::Outcome SingleInstance::fail(const QString& what)
{
    // The message stays until the next failure; a later success does not clear it.
    error = what;
    release();
    return Outcome::CannotTell;
}

QString SingleInstance::errorString() const
{
    return error;
}

void SingleInstance::release()
{
    if (fd >= 0) {
        ::close(fd);
        // -1 marks no descriptor, so release() may be called any number of times.
        fd = -1;
    }
}

} // namespace platform
