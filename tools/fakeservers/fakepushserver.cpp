/*
 * Implements a scriptable TCP push server for tests. QTcpServer accepts each connection, which
 * gets a number, a heartbeat timer and a pending-bytes buffer in the connections map. readyRead
 * drives readFrom, which cuts length-prefixed frames out of that buffer, appends them to the
 * shared received list, lets answerLogins apply the fault modes and then emits frameReceived.
 * Every send goes through sendTo and write, which restart the heartbeat timer, so heartbeats only
 * fill quiet gaps. A disconnect emits connectionClosed and queues forget, which drains the last
 * bytes before dropping the socket and waits while stalled; a separate POSIX-socket listener
 * imitates a server that never accepts.
 */
#include "fakepushserver.h"

#include "byteorder.h"
#include "eventwait.h"
#include "msgtype.h"
#include "protocol.h"

#include <QTcpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Frames above this size are not followed: the connection is closed, as the client would do.
constexpr int largestFrameBody = 16 * 1024 * 1024;

// How much of the peer's data a stalled connection takes from the network.
constexpr qint64 stalledReadBuffer = 1;

// A length field that no frame may carry: it breaks the stream.
const QByteArray brokenLength = QByteArray::fromHex("FFFFFFFF");

// The IPv4 address `host` at `port` (0: any free port).
sockaddr_in ipv4(quint32 host, quint16 port)
{
    // Value-initialised so that sin_zero and any padding are cleared before the address reaches
    // bind or connect.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // htonl and htons turn host-order values into the network byte order the sockets API expects;
    // for example, port 8080 is stored as the bytes 0x1F 0x90.
    address.sin_addr.s_addr = htonl(host);
    address.sin_port = htons(port);
    return address;
}

// A socket listening on `host` at `*port` (0: a free port, written back) with an accept queue of
// one (backlog 0), or -1.
int listenWithoutBacklog(quint32 host, quint16* port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address = ipv4(host, *port);
    socklen_t size = sizeof address;
    // A bind to port 0 leaves the chosen port unknown, so getsockname reads it back. Every failing
    // step closes fd, so nothing is left open on -1.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd, 0) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

// A connection to host:port, completed by the system (it is never accepted), or -1.
int connectTo(quint32 host, quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const sockaddr_in address = ipv4(host, port);
    // A blocking connect returns once the kernel has completed the handshake and placed the
    // connection in the listener's queue; no accept call is needed for that.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Closes `socket` with a reset instead of an orderly close: the peer's next read or connect
// fails with "connection reset".
void resetAtOnce(QTcpSocket* socket)
{
    // l_onoff 1 with l_linger 0 makes the close send a reset and discard unsent data instead of a
    // normal FIN.
    const linger abortive{1, 0};
    ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    socket->abort();
}

} // namespace

FakePushServer::FakePushServer(QObject* parent)
    : QObject(parent)
{
    // Registration lets ClientFrame travel through queued signal connections.
    qRegisterMetaType<ClientFrame>();
    connect(&server, &QTcpServer::newConnection, this, &FakePushServer::accept);
}

FakePushServer::~FakePushServer()
{
    // Signals are detached before abort, so aborting does not run onDisconnected, emit
    // connectionClosed or queue a forget while the server is being destroyed.
    for (const Connection& c : qAsConst(connections)) {
        c.socket->disconnect(this);
        c.socket->abort();
    }
    // The raw descriptors have no Qt owner, so they must be closed by hand.
    closeNeverAccepting();
}

bool FakePushServer::listen(const QHostAddress& address, quint16 port)
{
    return server.listen(address, port);
}

quint16 FakePushServer::port() const
{
    // While the never-accepting listener is open, its port wins. QTcpServer::serverPort() returns
    // 0 when that server is not listening.
    return neverAcceptingFd >= 0 ? neverAcceptingPort : server.serverPort();
}

void FakePushServer::stopListening()
{
    server.close();
    closeNeverAccepting();
}

bool FakePushServer::listenNeverAccepting(const QHostAddress& address, quint16 port)
{
    // Any earlier never-accepting pair is closed first, so repeated calls do not keep old
    // descriptors open.
    closeNeverAccepting();
    bool ipv4Address = false;
    // Only IPv4 works because the helpers build a sockaddr_in. An IPv6 address fails here, before
    // any socket is made.
    const quint32 host = address.toIPv4Address(&ipv4Address);
    if (!ipv4Address)
        return false;
    neverAcceptingPort = port;
    neverAcceptingFd = listenWithoutBacklog(host, &neverAcceptingPort);
    if (neverAcceptingFd < 0)
        return false;
    // This single unaccepted connection fills the backlog-0 queue. Later client connects then find
    // the queue full and get neither an answer nor a refusal.
    queuedFd = connectTo(host, neverAcceptingPort);
    if (queuedFd < 0) {
        // Also closes the listener, leaving both descriptors at -1.
        closeNeverAccepting();
        return false;
    }
    return true;
}

void FakePushServer::closeNeverAccepting()
{
    // Each descriptor is set to -1 after closing. A second call, for example stopListening
    // followed by the destructor, then skips it instead of closing a number the system may have
    // reused.
    for (int* fd : {&queuedFd, &neverAcceptingFd}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

QByteArray FakePushServer::frame(int type, int status, const QByteArray& data)
{
    wsdk::result r;
    r.type = type;
    r.status = status;
    // length mirrors the data size, so the packed data-length field matches the bytes that follow.
    r.length = data.size();
    r.data.assign(data.constData(), std::size_t(data.size()));
    const std::vector<char> bytes = wsdk::protocol().packResult(r);
    return QByteArray(bytes.data(), int(bytes.size()));
}

bool FakePushServer::hasConnection() const
{
    QTcpSocket* socket = current();
    // False before any accept, after the newest connection has been forgotten, or once it is no
    // longer connected, even if older connections are still open.
    return socket && socket->state() == QAbstractSocket::ConnectedState;
}

bool FakePushServer::waitForConnections(int count, int timeoutMs)
{
    // Counts accepted connections, closed ones included. A wait for 2 therefore passes after one
    // reconnect, even if the first connection is already gone.
    return fakeservers::waitFor([&] { return connectionCount() >= count; }, timeoutMs);
}

QVector<ClientFrame> FakePushServer::framesOfType(int type) const
{
    QVector<ClientFrame> out;
    for (const ClientFrame& f : received) {
        if (f.type == type)
            out << f;
    }
    return out;
}

bool FakePushServer::waitForFrames(int count, int timeoutMs)
{
    // received counts only frames since the last clearFrames, so a wait after clearing needs new
    // frames.
    return fakeservers::waitFor([&] { return received.size() >= count; }, timeoutMs);
}

void FakePushServer::send(const QByteArray& bytes)
{
    // accepted is the newest connection's number, and 0 means none yet. sendTo then drops the
    // bytes if that connection has closed.
    if (accepted > 0)
        sendTo(accepted, bytes);
}

void FakePushServer::write(int number, const QByteArray& bytes)
{
    // Precondition: number is present in connections, which callers check with isOpen. operator[]
    // on a missing key would insert an empty Connection.
    Connection& c = connections[number];
    c.socket->write(bytes);
    // flush hands the bytes to the system now instead of at the next event-loop turn, so each
    // sendSplit piece leaves as its own write.
    c.socket->flush();
    // Restarting the timer on every write means a heartbeat follows only heartbeatMs of silence
    // from the server. Silent connections keep their timer stopped.
    if (heartbeatMs > 0 && !c.silent)
        c.heartbeat->start(heartbeatMs);
}

void FakePushServer::sendHeartbeat(int number)
{
    // A timer tick can arrive after the connection closed or fell silent. value() is only reached
    // once isOpen has shown the key exists.
    if (!isOpen(number) || connections.value(number).silent)
        return;
    // Goes through write, so the heartbeat itself restarts the timer and the next one comes
    // heartbeatMs later.
    write(number, frame(wsdk::MSG_HEARTBEAT, 0, QByteArray()));
    emit heartbeatSent(number);
}

void FakePushServer::setHeartbeatInterval(int ms)
{
    heartbeatMs = ms;
    // Running timers are retuned at once. An ms of 0 or below stops every timer.
    for (const Connection& c : qAsConst(connections)) {
        if (ms > 0 && !c.silent)
            c.heartbeat->start(ms);
        else
            c.heartbeat->stop();
    }
}

QByteArray FakePushServer::fallSilentMidFrame()
{
    if (!isOpen(accepted))
        return QByteArray();
    const QByteArray whole = frame(wsdk::MSG_EMERGENCY, 0, "a warning that never ends");
    // Integer halving rounds down; for example, a 41-byte frame sends 20 bytes, so the peer holds
    // an incomplete frame and waits for the rest.
    const QByteArray half = whole.left(whole.size() / 2);
    send(half);
    Connection& c = connections[accepted];
    // Set after the send, so write's timer restart is undone by the stop below. Later sends still
    // go out but never restart the timer.
    c.silent = true;
    c.heartbeat->stop();
    return half;
}

void FakePushServer::sendFrame(int type, int status, const QByteArray& data)
{
    send(frame(type, status, data));
}

void FakePushServer::sendTo(int number, const QByteArray& bytes)
{
    if (isOpen(number))
        write(number, bytes);
}

void FakePushServer::sendFrameTo(int number, int type, int status, const QByteArray& data)
{
    sendTo(number, frame(type, status, data));
}

bool FakePushServer::isOpen(int number) const
{
    const auto it = connections.constFind(number);
    return it != connections.cend() && it->socket->state() == QAbstractSocket::ConnectedState;
}

void FakePushServer::sendSplit(const QByteArray& bytes, const QVector<int>& cuts, int gapMs)
{
    int from = 0;
    for (int cut : cuts) {
        // Cuts that are not above the previous one, or that reach the end, are skipped. For
        // example, cuts {3, 3, 1, 99} on 10 bytes send bytes 0-2 and then 3-9.
        if (cut <= from || cut >= bytes.size())
            continue;
        send(bytes.mid(from, cut - from));
        // The event loop runs during the gap, so reads, timers and signals are handled between
        // pieces.
        fakeservers::runEventsFor(gapMs);
        from = cut;
    }
    send(bytes.mid(from));
}

void FakePushServer::closeConnection()
{
    if (QTcpSocket* socket = current())
        socket->disconnectFromHost();
}

void FakePushServer::stall()
{
    stalled = true;
    // A one-byte read buffer makes Qt stop draining the socket, so the system buffers fill up.
    // readFrom returns early while stalled, so nothing is parsed.
    for (const Connection& c : qAsConst(connections))
        c.socket->setReadBufferSize(stalledReadBuffer);
}

void FakePushServer::resume()
{
    stalled = false;
    // The numbers are copied and each is rechecked, because forget below, or code reacting to
    // frameReceived, can remove entries during the loop.
    const QList<int> numbers = connections.keys();
    for (int number : numbers) {
        if (!connections.contains(number))
            continue;
        // A size of 0 lifts the read-buffer limit.
        connections[number].socket->setReadBufferSize(0);
        readFrom(number);
        // forget only marked connections that closed during the stall. Now that their last bytes
        // are read, they are dropped.
        if (connections.contains(number) && connections[number].closed)
            forget(number);
    }
}

void FakePushServer::accept()
{
    // Looping handles several pending connections announced by one newConnection signal.
    while (QTcpSocket* socket = server.nextPendingConnection()) {
        // As the socket's child, the timer is deleted together with the socket.
        auto* heartbeat = new QTimer(socket);
        // Numbers start at 1 and are never reused, because accepted only grows.
        const int number = ++accepted;
        connections.insert(number, Connection{socket, {}, heartbeat, false, false});
        // Moves the socket's ownership from the QTcpServer to this object.
        socket->setParent(this);
        connect(heartbeat, &QTimer::timeout, this, [this, number] { sendHeartbeat(number); });
        if (heartbeatMs > 0)
            heartbeat->start(heartbeatMs);
        if (stalled)
            socket->setReadBufferSize(stalledReadBuffer);
        connect(socket, &QTcpSocket::readyRead, this, [this, number] { readFrom(number); });
        connect(socket, &QTcpSocket::disconnected, this, [this, number] { onDisconnected(number); });
        // Emitted before any read, so listeners see the accept before the connection's first
        // frame.
        emit connectionAccepted(number);
        // A reset socket is never read here. Its disconnect still leads to forget, whose readFrom
        // finds the socket closed.
        if (resetAtAccept)
            resetAtOnce(socket);
        else
            readFrom(number);
    }
}

void FakePushServer::readFrom(int number)
{
    // Bytes stay in the socket until resume() calls this again.
    if (stalled)
        return;
    const auto it = connections.find(number);
    if (it == connections.end())
        return;
    Connection& c = *it;
    if (c.socket->isOpen()) // a connection the server reset holds nothing more
        c.pending += c.socket->readAll();
    QVector<ClientFrame> complete;
    // Each frame starts with a 4-byte length that counts only the bytes after it. For example, 14
    // pending bytes with length 6 yield one 10-byte frame and keep 4 bytes for the next round.
    while (c.pending.size() >= 4) {
        const int length = readInt32(reinterpret_cast<const unsigned char*>(c.pending.constData()), 0);
        // A length outside 0 to largestFrameBody means framing is lost. The buffer is dropped and
        // the socket aborted, which ends the connection through disconnected.
        if (length < 0 || length > largestFrameBody) {
            c.pending.clear();
            c.socket->abort();
            break;
        }
        // An incomplete frame stays in pending until more bytes arrive.
        if (c.pending.size() - 4 < length)
            break;
        // The whole frame, length field included, is passed to parseClientFrame.
        ClientFrame f = parseClientFrame(c.pending.left(4 + length));
        f.connection = number;
        c.pending.remove(0, 4 + length);
        complete << f;
    }
    // Record the whole batch before telling anyone, so that a receiver that runs the event loop
    // cannot put later frames in front of these.
    received += complete;
    // Replies come after recording, so a test finds the login in received before any injected
    // reply takes effect.
    answerLogins(number, complete);
    for (const ClientFrame& f : qAsConst(complete))
        emit frameReceived(f);
}

void FakePushServer::answerLogins(int number, const QVector<ClientFrame>& frames)
{
    for (const ClientFrame& f : frames) {
        // Non-login frames get nothing. Once a reset has closed the connection, later logins in
        // the same batch are skipped as well.
        if (f.type != wsdk::MSG_LOGIN || !isOpen(number))
            continue;
        // The broken length field comes first, so the client never parses the weather frame after
        // it.
        if (breakEveryStream)
            sendTo(number, brokenLength + frame(wsdk::MSG_WEATHER, 0, "never read"));
        if (resetAfterLoginReply) {
            sendTo(number, frame(wsdk::MSG_LOGIN, 0, "answered"));
            // The reply is written and flushed first. The abortive close then discards anything
            // the system has not yet sent.
            resetAtOnce(connections[number].socket);
        }
    }
}

QTcpSocket* FakePushServer::current() const
{
    // Only the newest connection is current. Once it is forgotten, nothing is current, even while
    // older connections remain open.
    const auto it = connections.constFind(accepted);
    return it == connections.cend() ? nullptr : it->socket;
}

// The socket goes only after the signal has been handled (it may close from within a read), and
// a stalled server keeps it until resume() has read what is left in it.
void FakePushServer::onDisconnected(int number)
{
    emit connectionClosed(number);
    QMetaObject::invokeMethod(
        this, [this, number] { forget(number); }, Qt::QueuedConnection);
}

void FakePushServer::forget(int number)
{
    const auto it = connections.find(number);
    if (it == connections.end())
        return;
    // While stalled, the socket is kept and only marked, so resume() can read its leftover bytes
    // before dropping it.
    if (stalled) {
        it->closed = true;
        return;
    }
    // A last read collects frames still pending in the buffer or socket, and it may emit
    // frameReceived.
    readFrom(number);
    // Looked up again because handlers of frameReceived may have changed the map since the first
    // lookup.
    const auto left = connections.find(number);
    if (left == connections.end())
        return;
    // Signals are detached before deleteLater, so no readFrom or onDisconnected runs for a number
    // that is no longer in the map.
    left->socket->disconnect(this);
    left->socket->deleteLater();
    connections.erase(left);
}
