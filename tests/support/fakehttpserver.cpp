/*
 * Serves canned HTTP/1.1 replies to tests over local TCP, one request per connection.
 * acceptConnections() gives each new socket an empty buffer in `pending`, which also marks it as
 * not yet answered. readFrom() collects bytes until the head and its Content-Length body are
 * complete, then parses them and records the request. It asks the handler for a Reply, and
 * answer() writes it, closes the connection or keeps it silent. answer() drops the socket from
 * `pending`, so any later data on that connection is read and thrown away.
 */
#include "fakehttpserver.h"

#include <QTcpSocket>
#include <QUrlQuery>

namespace {

// Requests are small; a head longer than this is not HTTP this server speaks.
const int maxHeadSize = 64 * 1024;
// A Content-Length above this, 16 MiB, is answered with 400 rather than buffered.
const qint64 maxBodySize = 16 * 1024 * 1024;

// Only the text after the number; statuses not listed get the generic phrase "Status", and clients
// go by the number.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Parses a complete request head (without the blank line). Returns false when it is malformed.
bool parseHead(const QByteArray& head, FakeHttpServer::Request& request)
{
    // Head lines end in "\r\n"; splitting on '\n' leaves a trailing '\r' that trimmed() removes.
    const QList<QByteArray> lines = head.split('\n');
    // The request line must have exactly three space-separated parts, e.g. "GET /list?x=1
    // HTTP/1.1" gives method "GET" and target "/list?x=1"; a doubled space makes an extra empty
    // part and fails.
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/"))
        return false;
    request.method = requestLine.at(0);
    request.target = requestLine.at(1);
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const int colon = line.indexOf(':');
        // Lines with no colon, or one at the start, are skipped rather than failing the request.
        if (colon <= 0)
            continue;
        // Names are lowercased so that lookups such as "content-length" match however the client
        // wrote them.
        request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    return true;
}

} // namespace

QString FakeHttpServer::Request::path() const
{
    // For the target "/list?x=1" this gives "/list".
    return QUrl::fromEncoded(target).path();
}

QString FakeHttpServer::Request::queryValue(const QString& key) const
{
    // For "/list?x=a%20b", the key "x" gives "a b"; a missing key gives an empty string.
    return QUrlQuery(QUrl::fromEncoded(target)).queryItemValue(key, QUrl::FullyDecoded);
}

FakeHttpServer::Reply FakeHttpServer::Reply::ok(const QByteArray& body)
{
    Reply reply;
    reply.body = body;
    return reply;
}

FakeHttpServer::Reply FakeHttpServer::Reply::withStatus(int status, const QByteArray& body)
{
    Reply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

FakeHttpServer::Reply FakeHttpServer::Reply::never()
{
    Reply reply;
    reply.kind = Kind::NeverAnswer;
    return reply;
}

FakeHttpServer::Reply FakeHttpServer::Reply::close()
{
    Reply reply;
    reply.kind = Kind::CloseWithoutAnswer;
    return reply;
}

FakeHttpServer::FakeHttpServer(QObject* parent)
    : QObject(parent)
{
    connect(&server, &QTcpServer::newConnection, this, &FakeHttpServer::acceptConnections);
}

FakeHttpServer::~FakeHttpServer()
{
    server.close();
}

bool FakeHttpServer::listen(quint16 port, const QHostAddress& address)
{
    return server.listen(address, port);
}

quint16 FakeHttpServer::port() const
{
    return server.serverPort();
}

QString FakeHttpServer::baseUrl() const
{
    return QStringLiteral("http://%1:%2").arg(server.serverAddress().toString()).arg(port());
}

void FakeHttpServer::setHandler(Handler newHandler)
{
    handler = std::move(newHandler);
}

void FakeHttpServer::replyAlways(const Reply& reply)
{
    // The lambda holds its own copy of `reply`, so every request gets the same answer.
    handler = [reply](const Request&) { return reply; };
}

void FakeHttpServer::acceptConnections()
{
    // Drains every connection that is waiting, since one signal may stand for several.
    while (QTcpSocket* socket = server.nextPendingConnection()) {
        // Parenting the socket to the server deletes it along with the server if the client never
        // disconnects.
        socket->setParent(this);
        pending.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            pending.remove(socket);
            socket->deleteLater();
        });
    }
}

void FakeHttpServer::readFrom(QTcpSocket* socket)
{
    // Not in `pending` means answer() already ran for this connection, including NeverAnswer ones.
    if (!pending.contains(socket)) {
        socket->readAll(); // answered already: the client gets nothing more on this connection
        return;
    }
    QByteArray& buffer = pending[socket];
    buffer += socket->readAll();

    const int headEnd = buffer.indexOf("\r\n\r\n");
    // No blank line yet: keep waiting, but give up with 400 once 64 KiB have come without one.
    if (headEnd < 0) {
        if (buffer.size() > maxHeadSize)
            answer(socket, Reply::withStatus(400));
        return;
    }
    Request request;
    if (!parseHead(buffer.left(headEnd), request)) {
        answer(socket, Reply::withStatus(400));
        return;
    }
    bool lengthOk = true;
    // A missing Content-Length counts as 0, so a request without a body is complete once the head
    // is.
    const qint64 length = request.headers.value("content-length", "0").toLongLong(&lengthOk);
    if (!lengthOk || length < 0 || length > maxBodySize) {
        answer(socket, Reply::withStatus(400));
        return;
    }
    // For headEnd 96 the body starts at 100; a Content-Length of 10 needs a buffer of at least 110
    // bytes. Bytes beyond that are ignored.
    if (buffer.size() - (headEnd + 4) < length)
        return; // the body is still coming
    request.body = buffer.mid(headEnd + 4, int(length));

    // Recorded before the handler runs, so the handler and anyone woken by requestReceived already
    // see it in `received`.
    received.append(request);
    // With no handler set, every request gets 404.
    const Reply reply = handler ? handler(request) : Reply::withStatus(404);
    answer(socket, reply);
    emit requestReceived();
}

void FakeHttpServer::answer(QTcpSocket* socket, const Reply& reply)
{
    // Removing the socket first makes readFrom() discard anything the client sends afterwards,
    // whatever the reply kind.
    pending.remove(socket);
    switch (reply.kind) {
    case Reply::Kind::NeverAnswer:
        return; // the connection stays open, silent, until the client gives up or the server goes
    case Reply::Kind::CloseWithoutAnswer:
        socket->abort(); // the disconnected handler deletes the socket
        return;
    case Reply::Kind::Answer:
        break;
    }
    // A 404 with an empty body gives "HTTP/1.1 404 Not Found", the content type, "Content-Length:
    // 0" and "Connection: close", then the blank line.
    QByteArray response = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    response += "Content-Type: " + reply.contentType + "\r\n";
    response += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    response += "Connection: close\r\n\r\n";
    response += reply.body;
    socket->write(response);
    // disconnectFromHost() waits until the written response has gone out before closing.
    socket->disconnectFromHost();
}
