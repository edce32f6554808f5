/*
 * Turns on SO_KEEPALIVE through Qt, reads it back to check that it took effect, and on Linux sets
 * the idle time, probe interval and probe count on the socket's descriptor.
 */
#include "keepalive.h"

#include <QAbstractSocket>

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace wsdk {

namespace {

#ifdef Q_OS_LINUX
bool setTcpOption(qintptr descriptor, int option, int value)
{
    return ::setsockopt(int(descriptor), IPPROTO_TCP, option, &value, sizeof value) == 0;
}
#endif

} // namespace

bool enableKeepAlive(QAbstractSocket& socket, const KeepAlive& settings)
{
    socket.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    // Setting the option reports nothing, so it is read back.
    if (socket.socketOption(QAbstractSocket::KeepAliveOption).toInt() != 1)
        return false;
#ifdef Q_OS_LINUX
    const qintptr descriptor = socket.socketDescriptor();
    if (descriptor < 0)
        return false;
    // All three options are tried even when one fails; any failure makes the result false.
    const bool idle = setTcpOption(descriptor, TCP_KEEPIDLE, settings.idleSecs);
    const bool interval = setTcpOption(descriptor, TCP_KEEPINTVL, settings.intervalSecs);
    const bool probes = setTcpOption(descriptor, TCP_KEEPCNT, settings.probes);
    return idle && interval && probes;
#else
    Q_UNUSED(settings);
    return true;
#endif
}

} // namespace wsdk
