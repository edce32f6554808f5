#pragma once

#include "clientframe.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QVector>

class QTcpSocket;

// A push server for tests and demos: accepts connections, records every frame a client sends
// (taken apart, see ClientFrame) and sends whatever the caller asks for, whole, as raw bytes or
// in pieces. It never answers on its own: connect to frameReceived() to reply.
//
// Connections are numbered from 1 in the order they are accepted; the newest one is the current
// connection, which every send and close acts on. Older connections are still read and recorded.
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

    // A server message frame: length, int16 type, int8 status, int32 data length, data.
    static QByteArray frame(int type, int status, const QByteArray& data);

    // Connections.
    int connectionCount() const { return int(connections.size()); }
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

    // Closes the current connection once what was sent has been written.
    void closeConnection();

    // While stalled the server reads nothing (the peer's data waits in the connection, nothing is
    // recorded) and soon stops taking more from the network; resume() reads what has piled up.
    void stall();
    void resume();
    bool isStalled() const { return stalled; }

signals:
    void connectionAccepted(int number);
    void frameReceived(const ClientFrame& frame);
    void connectionClosed(int number);

private:
    struct Connection
    {
        QTcpSocket* socket = nullptr;
        QByteArray pending; // received bytes not yet making up a whole frame
    };

    void accept();
    void readFrom(int number);
    QTcpSocket* current() const;

    QTcpServer server;
    QVector<Connection> connections; // index = number - 1
    QVector<ClientFrame> received;
    bool stalled = false;
};
