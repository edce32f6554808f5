#include "privatenetwork.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString systemError(const char* what)
{
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(errno)));
}

bool writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Without the right to make a network namespace, a user namespace gives it, with the caller's own
// user and group ids mapped to themselves so that files and processes keep their owner.
bool enterUserAndNetworkNamespace(QString* error)
{
    const QByteArray uid = QByteArray::number(getuid());
    const QByteArray gid = QByteArray::number(getgid());
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        *error = systemError("unshare(CLONE_NEWUSER | CLONE_NEWNET)");
        return false;
    }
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
    bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags |= IFF_UP | IFF_RUNNING;
        up = ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    if (!up)
        *error = systemError("the loopback device cannot be brought up");
    close(fd);
    return up;
}

} // namespace

bool enterPrivateNetwork(QString* error)
{
    if (unshare(CLONE_NEWNET) != 0 && !enterUserAndNetworkNamespace(error))
        return false;
    return bringLoopbackUp(error);
}
