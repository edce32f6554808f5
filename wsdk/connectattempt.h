#pragma once

#include <QAbstractSocket>
#include <QHostAddress>
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace wsdk {

// How a failed connect() is reported: the socket error and its text, in Qt's words where Qt has
// them, for the system's error number `code`. A reset by the peer counts as the remote end
// closing the connection.
struct ConnectFailure
{
    QAbstractSocket::SocketError error = QAbstractSocket::UnknownSocketError;
    QString text;
};
ConnectFailure connectFailure(int code);

// One connection attempt: exactly one connect() of a fresh non-blocking TCP socket to an address.
// Whatever the peer does (accept and reset at once, refuse, never answer), the attempt never
// connects again on its own: it ends in one succeeded() or one failed(), always reported from the
// event loop (never from start()), and a new attempt needs a new object. The descriptor of a
// connection that came up belongs to the attempt until takeDescriptor(); destroying the attempt
// closes whatever it still holds, which also abandons an attempt still pending.
class ConnectAttempt : public QObject
{
    Q_OBJECT

public:
    ConnectAttempt(const QHostAddress& address, quint16 port, QObject* parent = nullptr);
    ~ConnectAttempt() override;

    void start();
    // The connected descriptor, handed over once after succeeded(); -1 otherwise.
    qintptr takeDescriptor();

signals:
    void succeeded();
    void failed(QAbstractSocket::SocketError error, const QString& text);

private:
    void finishConnecting();
    void fail(int code);
    void dropNotifier();
    void closeDescriptor();

    QHostAddress address;
    quint16 port;
    int fd = -1;
    bool connected = false;
    QSocketNotifier* writable = nullptr;
};

} // namespace wsdk
