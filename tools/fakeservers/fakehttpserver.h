#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <functional>

class QTcpSocket;

// A small HTTP/1.1 server on a real socket, for tests and the demo server. Every request is
// recorded and answered with what the handler returns for it; a reply can also be held back for
// good (a server that never answers) or replaced by closing the connection. Each answer closes
// its connection.
class FakeHttpServer : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QByteArray method;
        QByteArray target; // as sent, for example "/checkversion?version=1.0"
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;

        QString path() const;
        // The decoded value of the query key `key` (empty when it is missing).
        QString queryValue(const QString& key) const;
    };

    struct Reply
    {
        enum class Kind
        {
            Answer,
            NeverAnswer,
            CloseWithoutAnswer,
            Stall, // sends the head and the body, announces more and then stays silent
            File, // streams the file at filePath as the body, as fast as the client takes it
            Endless, // a body without a length that repeats `body` as fast as the client takes it
            Trickle, // sends `body` a few bytes at a time: trickleBytes every trickleMs
            // Hostile answers that never end, as fast as the client takes them:
            ChunkedLie, // a chunked body whose first chunk claims 0x7fffffffffffffff bytes, then `body` repeated
            EndlessHead, // a head whose last header line never ends: `body` repeated
            GzipBomb, // "Content-Encoding: gzip" and no length: endless zeros, about a thousandfold compressed
        };

        Kind kind = Kind::Answer;
        int status = 200;
        QByteArray body;
        QByteArray contentType = "text/plain; charset=utf-8";
        QString filePath;
        QList<QByteArray> extraHeaders; // whole header lines without the line end
        int trickleBytes = 0;
        int trickleMs = 0;

        static Reply ok(const QByteArray& body);
        static Reply withStatus(int status, const QByteArray& body = QByteArray());
        static Reply never();
        static Reply close();
        static Reply stall(const QByteArray& partialBody);
        static Reply file(const QString& path);
        // Ends only when the client goes (or after 8 GiB).
        static Reply endless(const QByteArray& pattern);
        // `body` gzip-compressed, with "Content-Encoding: gzip": the client inflates it.
        static Reply gzipped(const QByteArray& body);
        static Reply trickle(const QByteArray& body, int bytes, int intervalMs);
        static Reply chunkedLie(const QByteArray& pattern);
        static Reply endlessHead(const QByteArray& pattern);
        static Reply gzipBomb();
    };

    using Handler = std::function<Reply(const Request&)>;

    explicit FakeHttpServer(QObject* parent = nullptr);
    ~FakeHttpServer() override;

    // Listens on `address`; port 0 picks a free port.
    bool listen(quint16 port = 0, const QHostAddress& address = QHostAddress::LocalHost);
    quint16 port() const;
    // "http://127.0.0.1:<port>"
    QString baseUrl() const;
    // A port on 127.0.0.1 where nothing listens (a refused connection).
    static quint16 closedPort();

    // Decides the reply to each request; without a handler every request gets 404.
    void setHandler(Handler handler);
    // Every request gets `reply`.
    void replyAlways(const Reply& reply);

    QList<Request> requests() const { return received; }
    void clearRequests() { received.clear(); }

signals:
    void requestReceived();

private:
    void acceptConnections();
    void readFrom(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const Reply& reply);
    void streamFile(QTcpSocket* socket, const QString& path);
    void streamEndless(QTcpSocket* socket, const Reply& reply);
    void streamForever(QTcpSocket* socket, const QByteArray& head, std::function<QByteArray()> next);
    void streamTrickle(QTcpSocket* socket, const Reply& reply);

    QTcpServer server;
    Handler handler;
    QHash<QTcpSocket*, QByteArray> pending; // bytes of requests not yet complete
    QList<Request> received;
};

// Replies go into test tables as data.
Q_DECLARE_METATYPE(FakeHttpServer::Reply)
