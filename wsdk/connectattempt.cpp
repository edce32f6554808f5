/*
 * Makes one non-blocking TCP connection attempt and reports how it ended as a Qt socket error.
 * start() builds the socket address, creates the socket and calls connect() once. An outcome known
 * at once is reported through a queued call; a pending connection is watched by a write notifier,
 * and finishConnecting() reads its result from SO_ERROR and getpeername(). Every failure goes
 * through fail(), which closes the descriptor and maps errno with connectFailure(). A connected
 * descriptor stays with the attempt until takeDescriptor() clears fd, so that closeDescriptor() in
 * the destructor leaves it open.
 */
#include "connectattempt.h"

#include <QNetworkInterface>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wsdk {

namespace {

// The socket address of `address` at `port`; its size, or 0 for an address of no known protocol.
socklen_t socketAddress(const QHostAddress& address, quint16 port, sockaddr_storage& out)
{
    // Zeroing leaves the fields set nowhere below at 0, so an IPv6 address without a scope id gets
    // scope 0.
    std::memset(&out, 0, sizeof out);
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto* in = reinterpret_cast<sockaddr_in*>(&out);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        in->sin_addr.s_addr = htonl(address.toIPv4Address());
        return sizeof(sockaddr_in);
    }
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&out);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in6->sin6_addr, bytes.c, sizeof bytes.c);
        // A scoped address names its interface, and the kernel wants that interface's index in
        // sin6_scope_id.
        if (!address.scopeId().isEmpty())
            in6->sin6_scope_id = uint32_t(QNetworkInterface::interfaceIndexFromName(address.scopeId()));
        return sizeof(sockaddr_in6);
    }
    // A size of 0 makes start() report EAFNOSUPPORT without creating a socket.
    return 0;
}

} // namespace

ConnectFailure connectFailure(int code)
{
    // The four reset-like codes share RemoteHostClosedError; any code not listed gets
    // UnknownSocketError with the system's own text for it.
    switch (code) {
    case ECONNREFUSED:
        return {QAbstractSocket::ConnectionRefusedError, QStringLiteral("Connection refused")};
    case ECONNRESET:
    case ECONNABORTED:
    case EPIPE:
    case ENOTCONN:
        return {QAbstractSocket::RemoteHostClosedError, QStringLiteral("The remote host closed the connection")};
    case ETIMEDOUT:
        return {QAbstractSocket::NetworkError, QStringLiteral("Connection timed out")};
    case EHOSTUNREACH:
        return {QAbstractSocket::NetworkError, QStringLiteral("Host unreachable")};
    case ENETUNREACH:
        return {QAbstractSocket::NetworkError, QStringLiteral("Network unreachable")};
    case EACCES:
    case EPERM:
        return {QAbstractSocket::SocketAccessError, QStringLiteral("Permission denied")};
    default:
        return {QAbstractSocket::UnknownSocketError, qt_error_string(code)};
    }
}

ConnectAttempt::ConnectAttempt(const QHostAddress& address, quint16 port, QObject* parent)
    : QObject(parent)
    , address(address)
    , port(port)
{ }

ConnectAttempt::~ConnectAttempt()
{
    closeDescriptor();
}

void ConnectAttempt::start()
{
    sockaddr_storage peer;
    const socklen_t size = socketAddress(address, port, peer);
    // Preset so that an address of no known protocol fails without a socket ever being made.
    int code = EAFNOSUPPORT;
    if (size > 0) {
        // SOCK_NONBLOCK makes connect() return at once; SOCK_CLOEXEC keeps the descriptor out of
        // programs started with exec.
        fd = ::socket(peer.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        code = fd < 0 ? errno : 0;
    }
    // A connect() that returns 0 has completed at once and leaves code at 0.
    if (code == 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&peer), size) != 0)
        code = errno;
    // On a non-blocking socket both codes mean the connection goes on in the background, so both
    // wait for writability.
    if (code == EINPROGRESS || code == EINTR) {
        // The outcome comes when the socket turns writable; connect() is never called again.
        writable = new QSocketNotifier(fd, QSocketNotifier::Write, this);
        connect(writable, &QSocketNotifier::activated, this, &ConnectAttempt::finishConnecting);
        return;
    }
    // The code is captured by value, and the queued call keeps succeeded() and failed() out of
    // start() even when the outcome is known at once.
    QMetaObject::invokeMethod(
        this,
        [this, code] {
            if (code != 0) {
                fail(code);
                return;
            }
            connected = true;
            emit succeeded();
        },
        Qt::QueuedConnection);
}

void ConnectAttempt::finishConnecting()
{
    // Switched off at once so that a socket that stays writable does not activate the notifier
    // again before it is dropped.
    writable->setEnabled(false);
    int code = 0;
    socklen_t size = sizeof code;
    // SO_ERROR holds the outcome of the background connect(); a failing getsockopt() reports its
    // own errno.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &code, &size) != 0)
        code = errno;
    // A peer that reset the connection as soon as it came up may leave no pending error behind:
    // the connection is up only when it still has a peer.
    sockaddr_storage peer;
    socklen_t peerSize = sizeof peer;
    // A connection without a peer fails here with ENOTCONN, which connectFailure() reports as the
    // remote host closing.
    if (code == 0 && ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0)
        code = errno;
    if (code != 0) {
        fail(code);
        return;
    }
    connected = true;
    emit succeeded();
}

void ConnectAttempt::fail(int code)
{
    closeDescriptor();
    const ConnectFailure failure = connectFailure(code);
    emit failed(failure.error, failure.text);
}

qintptr ConnectAttempt::takeDescriptor()
{
    // Before success, after a failure and after a first hand-over, connected is false, so -1 comes
    // back.
    if (!connected)
        return -1;
    // The notifier watches this descriptor, so it goes before the descriptor changes hands.
    dropNotifier();
    const int taken = fd;
    // With fd at -1, closeDescriptor() in the destructor leaves the handed-over descriptor open.
    fd = -1;
    connected = false;
    return taken;
}

// The notifier may be the sender of the signal being handled: it goes once that is over.
void ConnectAttempt::dropNotifier()
{
    if (!writable)
        return;
    writable->setEnabled(false);
    writable->deleteLater();
    writable = nullptr;
}

void ConnectAttempt::closeDescriptor()
{
    dropNotifier(); // before its descriptor goes
    // fd is already -1 after a hand-over or an earlier failure, so a second call closes nothing.
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    connected = false;
}

} // namespace wsdk
