/*
 * Plays the server side of the push protocol for tests. accept() appends each new socket to
 * `connections`, so its number is its index plus one, and entries are never removed. readFrom()
 * cuts each connection's bytes into length-prefixed frames, parses them into ClientFrames, records
 * them in `received` and emits frameReceived. send() and the calls built on it act only on the
 * newest connection. stall() and resume() stop and restart reading on every connection, and
 * `stalled` also applies to connections accepted later.
 */
#include "fakepushserver.h"

#include "byteorder.h"
#include "protocol.h"

#include <QTcpSocket>
#include <QTest>

namespace {

// Frames above this size are not followed: the connection is closed, as the client would do.
constexpr int largestFrameBody = 16 * 1024 * 1024;

// How much of the peer's data a stalled connection takes from the network.
constexpr qint64 stalledReadBuffer = 1;

} // namespace

FakePushServer::FakePushServer(QObject* parent)
    : QObject(parent)
{
    // Registering the type lets ClientFrame travel through queued connections and QSignalSpy.
    qRegisterMetaType<ClientFrame>();
    connect(&server, &QTcpServer::newConnection, this, &FakePushServer::accept);
}

FakePushServer::~FakePushServer()
{
    for (const Connection& c : qAsConst(connections)) {
        if (c.socket) {
            // Cutting this object's connections first keeps the abort from emitting
            // connectionClosed or running readFrom during destruction.
            c.socket->disconnect(this);
            c.socket->abort();
        }
    }
}

bool FakePushServer::listen(const QHostAddress& address, quint16 port)
{
    return server.listen(address, port);
}

quint16 FakePushServer::port() const
{
    return server.serverPort();
}

void FakePushServer::stopListening()
{
    server.close();
}

QByteArray FakePushServer::frame(int type, int status, const QByteArray& data)
{
    wsdk::result r;
    r.type = type;
    r.status = status;
    // `length` is the size of the payload alone; packResult lays out the whole frame.
    r.length = data.size();
    r.data.assign(data.constData(), std::size_t(data.size()));
    const std::vector<char> bytes = wsdk::protocol().packResult(r);
    return QByteArray(bytes.data(), int(bytes.size()));
}

bool FakePushServer::hasConnection() const
{
    QTcpSocket* socket = current();
    return socket && socket->state() == QAbstractSocket::ConnectedState;
}

bool FakePushServer::waitForConnections(int count, int timeoutMs)
{
    // Counts every connection accepted so far, closed ones too, since `connections` never shrinks.
    return QTest::qWaitFor([&] { return connectionCount() >= count; }, timeoutMs);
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
    // Counts frames since the last clearFrames(); qWaitFor runs the event loop while it waits.
    return QTest::qWaitFor([&] { return received.size() >= count; }, timeoutMs);
}

void FakePushServer::send(const QByteArray& bytes)
{
    QTcpSocket* socket = current();
    // With no connection yet, the bytes are dropped without notice.
    if (!socket)
        return;
    socket->write(bytes);
    // flush() writes as much as the socket takes now instead of waiting for the event loop.
    socket->flush();
}

void FakePushServer::sendFrame(int type, int status, const QByteArray& data)
{
    send(frame(type, status, data));
}

void FakePushServer::sendSplit(const QByteArray& bytes, const QVector<int>& cuts, int gapMs)
{
    int from = 0;
    // Cuts that do not move forward or lie outside the data are skipped. For 10 bytes and cuts {3,
    // 3, 12, 7}, the pieces are bytes 0–2, 3–6 and 7–9.
    for (int cut : cuts) {
        if (cut <= from || cut >= bytes.size())
            continue;
        send(bytes.mid(from, cut - from));
        // qWait runs the event loop, so frames arriving meanwhile are read and recorded.
        QTest::qWait(gapMs);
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
    for (const Connection& c : qAsConst(connections)) {
        if (c.socket)
            c.socket->setReadBufferSize(stalledReadBuffer);
    }
}

void FakePushServer::resume()
{
    stalled = false;
    for (int i = 0; i < connections.size(); ++i) {
        if (connections[i].socket) {
            // 0 means an unlimited buffer again.
            connections[i].socket->setReadBufferSize(0);
            // Data that arrived while stalled raises no new readyRead, so it is read here.
            readFrom(i + 1);
        }
    }
}

void FakePushServer::accept()
{
    while (QTcpSocket* socket = server.nextPendingConnection()) {
        // Appending first makes `number` equal the new size, so numbers start at 1.
        connections.append(Connection{socket, {}});
        const int number = connections.size();
        socket->setParent(this);
        if (stalled)
            socket->setReadBufferSize(stalledReadBuffer);
        // The lambdas capture the number, not an index that could shift; entries are never
        // removed, so it stays valid.
        connect(socket, &QTcpSocket::readyRead, this, [this, number] { readFrom(number); });
        connect(socket, &QTcpSocket::disconnected, this, [this, number] { emit connectionClosed(number); });
        emit connectionAccepted(number);
        // Reads at once in case bytes came in with the connection before readyRead was connected.
        readFrom(number);
    }
}

void FakePushServer::readFrom(int number)
{
    if (stalled)
        return;
    // A connection stays in `connections` after it closes, with its socket still set until
    // deleted.
    Connection& c = connections[number - 1];
    if (!c.socket)
        return;
    c.pending += c.socket->readAll();
    QVector<ClientFrame> complete;
    while (c.pending.size() >= 4) {
        // The four-byte prefix gives the size of what follows it, so a frame takes 4 + length
        // bytes. With 10 bytes pending and a prefix of 4, one 8-byte frame is parsed and 2 bytes
        // wait for more.
        const int length = readInt32(reinterpret_cast<const unsigned char*>(c.pending.constData()), 0);
        if (length < 0 || length > largestFrameBody) {
            c.pending.clear();
            // abort() emits disconnected, so listeners see connectionClosed for this number.
            c.socket->abort();
            break;
        }
        if (c.pending.size() - 4 < length)
            break;
        // The parser gets the whole frame, prefix included.
        ClientFrame f = parseClientFrame(c.pending.left(4 + length));
        f.connection = number;
        c.pending.remove(0, 4 + length);
        complete << f;
    }
    // Record the whole batch before telling anyone, so that a receiver that runs the event loop
    // cannot put later frames in front of these.
    received += complete;
    for (const ClientFrame& f : qAsConst(complete))
        emit frameReceived(f);
}

QTcpSocket* FakePushServer::current() const
{
    // The newest connection, whether it is still open or not.
    return connections.isEmpty() ? nullptr : connections.last().socket;
}
