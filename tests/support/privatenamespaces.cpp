/*
 * Moves the calling process into new Linux network or mount namespaces with unshare, and retries
 * inside a new user namespace when the direct call is refused. enterNamespaces does the unsharing
 * for both public entry points. The network path then raises the loopback device, and the mount
 * path makes the whole mount tree private so that later tmpfs mounts from mountSmallFileSystem
 * stay inside it.
 */
#include "privatenamespaces.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Reads errno, so it has to be called straight after the failing call, before anything else can
// change errno.
QString systemError(const char* what)
{
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(errno)));
}

bool writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    // True only when the whole text went in with one write; a short write counts as failure.
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// The namespaces `kinds` (CLONE_NEW...), alone or, without the right to make them, inside a user
// namespace of their own.
bool enterNamespaces(int kinds, QString* error)
{
    if (unshare(kinds) == 0)
        return true;
    // The ids are read before the second unshare, because inside the new user namespace they show
    // as the overflow id until the maps are written.
    const QByteArray uid = QByteArray::number(getuid());
    const QByteArray gid = QByteArray::number(getgid());
    if (unshare(CLONE_NEWUSER | kinds) != 0) {
        *error = systemError("unshare");
        return false;
    }
    // setgroups has to be denied before an unprivileged process may write gid_map. Each map line
    // is "inside outside count", so uid 1000 gives "1000 1000 1" and maps the caller to itself.
    if (!writeFile(QStringLiteral("/proc/self/setgroups"), "deny")
        || !writeFile(QStringLiteral("/proc/self/uid_map"), uid + ' ' + uid + " 1\n")
        || !writeFile(QStringLiteral("/proc/self/gid_map"), gid + ' ' + gid + " 1\n")) {
        *error = QStringLiteral("the user namespace's id maps cannot be written");
        return false;
    }
    return true;
}

bool bringLoopbackUp(QString* error)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = systemError("socket");
        return false;
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // The flags are read first and written back with the up bits added, so the device's other
    // flags stay as they were.
    bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags |= IFF_UP | IFF_RUNNING;
        up = ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    if (!up)
        *error = systemError("the loopback device cannot be brought up");
    // The socket serves only as a handle for the ioctls and is closed whether or not they
    // succeeded.
    close(fd);
    return up;
}

} // namespace

bool enterPrivateNetwork(QString* error)
{
    // The loopback is touched only after the namespace was entered, since a new network namespace
    // starts with lo down.
    return enterNamespaces(CLONE_NEWNET, error) && bringLoopbackUp(error);
}

bool enterPrivateMounts(QString* error)
{
    if (!enterNamespaces(CLONE_NEWNS, error))
        return false;
    // Mounts made from now on stay in this namespace, also where the system shares its mounts.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        *error = systemError("mount --make-rprivate /");
        return false;
    }
    return true;
}

bool mountSmallFileSystem(const QString& path, qint64 bytes, QString* error)
{
    // For bytes = 4096 the options read "size=4096,mode=0700".
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    if (mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
        *error = systemError("mount -t tmpfs");
        return false;
    }
    return true;
}
