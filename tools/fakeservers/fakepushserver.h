#pragma once

#include "clientframe.h"

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <QTimer>
#include <QVector>

class QTcpSocket;

// A push server for tests and demos: accepts connections, records every frame a client sends
// (taken apart, see ClientFrame) and sends whatever the caller asks for, whole, as raw bytes or
// in pieces. It never answers on its own: connect to frameReceived() to reply.
//
// Connections are numbered from 1 in the order they are accepted; the newest one is the current
// connection, which every send and close acts on. Older connections are still read and recorded.
// A connection is forgotten once it has closed: its number and the frames it brought stay, its
// socket goes, so a server that runs for long holds only its open connections.
//
// Like a real server it sends a heartbeat (type 0) on each connection after every heartbeat
// interval without other traffic (30 s unless set). For tests of a client's liveness it can fall
// silent in the middle of a frame, answer every login with a broken stream, reset every connection
// as soon as it is accepted or right after its login reply, or never accept.
class FakePushServer : public QObject
{
    Q_OBJECT

public:
    explicit FakePushServer(QObject* parent = nullptr);
    ~FakePushServer() override;

    // Listens on address:port; port 0 lets the system pick a free one (see port()).
    bool listen(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0);
    quint16 port() const;
    // Stops accepting: later connection attempts are refused. Open connections stay.
    void stopListening();
    // Listens on an IPv4 address (port 0: a free port) but never accepts: the accept queue holds
    // one connection that is never taken, so every later connection attempt stays pending (no
    // answer, no refusal).
    bool listenNeverAccepting(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0);

    // A server message frame: length, int16 type, int8 status, int32 data length, data.
    static QByteArray frame(int type, int status, const QByteArray& data);

    // Connections.
    int connectionCount() const { return accepted; } // accepted in all, closed ones included
    bool hasConnection() const; // the current connection is open
    bool waitForConnections(int count, int timeoutMs = 10000); // until `count` were accepted in all

    // Every frame received, on any connection, in arrival order.
    QVector<ClientFrame> frames() const { return received; }
    QVector<ClientFrame> framesOfType(int type) const;
    bool waitForFrames(int count, int timeoutMs = 10000); // until `count` frames were received in all
    void clearFrames() { received.clear(); }

    // Sending on the current connection. Each call writes at once and flushes.
    void send(const QByteArray& bytes);
    void sendFrame(int type, int status, const QByteArray& data);
    // Sends `bytes` in pieces cut at the given ascending offsets. Between pieces the event loop runs
    // for gapMs so that the peer usually reads each piece by itself (TCP may still merge them).
    void sendSplit(const QByteArray& bytes, const QVector<int>& cuts, int gapMs = 50);

    // Sending on connection `number` (any accepted one, not only the current one); nothing
    // happens when it is closed.
    void sendTo(int number, const QByteArray& bytes);
    void sendFrameTo(int number, int type, int status, const QByteArray& data);
    bool isOpen(int number) const;

    // Closes the current connection once what was sent has been written.
    void closeConnection();

    // Heartbeats: sent on each connection after `ms` without other traffic from the server;
    // 0 sends none. Applies to open connections too.
    static constexpr int defaultHeartbeatMs = 30000;
    void setHeartbeatInterval(int ms);
    int heartbeatInterval() const { return heartbeatMs; }
    // Sends the first half of a frame on the current connection and then nothing on it, not even
    // heartbeats (later sends of the test still go out). Returns the bytes sent.
    QByteArray fallSilentMidFrame();
    // While on, every LOGIN is answered with a length field that breaks the stream.
    void setBreakEveryStream(bool on) { breakEveryStream = on; }
    // While on, every connection is reset (SO_LINGER 0, then closed) as soon as it is accepted.
    void setResetAtAccept(bool on) { resetAtAccept = on; }
    // While on, every LOGIN is answered with a login reply (status 0) and the connection is reset
    // right after it.
    void setResetAfterLoginReply(bool on) { resetAfterLoginReply = on; }

    // While stalled the server reads nothing (the peer's data waits in the connection, nothing is
    // recorded) and soon stops taking more from the network; resume() reads what has piled up.
    void stall();
    void resume();
    bool isStalled() const { return stalled; }

signals:
    void connectionAccepted(int number);
    void frameReceived(const ClientFrame& frame);
    void connectionClosed(int number);
    void heartbeatSent(int number);

private:
    struct Connection
    {
        QTcpSocket* socket = nullptr;
        QByteArray pending; // received bytes not yet making up a whole frame
        QTimer* heartbeat = nullptr; // child of the socket
        bool silent = false;
        bool closed = false; // closed while the server was stalled: forgotten once read
    };

    void accept();
    void readFrom(int number);
    QTcpSocket* current() const;
    void write(int number, const QByteArray& bytes);
    void sendHeartbeat(int number);
    void answerLogins(int number, const QVector<ClientFrame>& frames);
    void closeNeverAccepting();
    void onDisconnected(int number);
    void forget(int number);

    QTcpServer server;
    QMap<int, Connection> connections; // the open ones, by number
    int accepted = 0;
    QVector<ClientFrame> received;
    bool stalled = false;
    int heartbeatMs = defaultHeartbeatMs;
    bool breakEveryStream = false;
    bool resetAtAccept = false;
    bool resetAfterLoginReply = false;
    int neverAcceptingFd = -1; // listening socket of listenNeverAccepting
    int queuedFd = -1; // the connection that fills its accept queue
    quint16 neverAcceptingPort = 0;
};
