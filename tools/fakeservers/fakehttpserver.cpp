/*
 * Serves HTTP over real TCP sockets with scripted replies. acceptConnections tracks each new
 * socket in pending, and readFrom buffers its bytes until a whole head and body have arrived.
 * readFrom then records the request, asks the handler and passes the Reply to answer, which turns
 * it into bytes. Dropping a socket from pending marks it as answered. The streaming kinds write
 * more each time the socket drains (on bytesWritten), keeping about streamWindow queued. A plain
 * answer writes everything at once and disconnects.
 */
#include "fakehttpserver.h"

#include <QFile>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <memory>
#include <zlib.h>

namespace {

// Requests are small; a head longer than this is not HTTP this server speaks.
const int maxHeadSize = 64 * 1024;
// A body above 16 MiB is refused with 400 on its Content-Length alone, before any of the body is
// read.
const qint64 maxBodySize = 16 * 1024 * 1024;
// A streamed file goes out in chunks of this size, with at most a window of it unsent.
const qint64 streamChunk = 64 * 1024;
const qint64 streamWindow = 256 * 1024;
// An endless body still ends after this much, so that no test can run forever.
const qint64 endlessLimit = qint64(8) << 30;

// A status without a listed phrase still gets a well-formed status line; for example, 418 becomes
// "HTTP/1.1 418 Status".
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

// The head of an answer; without a length (-1) the body ends when the connection closes.
QByteArray responseHead(
    int status, const QByteArray& contentType, qint64 length, const QList<QByteArray>& extraHeaders = {})
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    head += "Content-Type: " + contentType + "\r\n";
    if (length >= 0)
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    for (const QByteArray& line : extraHeaders)
        head += line + "\r\n";
    head += "Connection: close\r\n\r\n";
    return head;
}

QByteArray gzip(const QByteArray& data)
{
    z_stream stream = {};
    // windowBits 15 + 16 makes zlib write a gzip header and trailer instead of a bare zlib stream.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();
    // deflateBound is the largest output this input can produce, so one deflate call with Z_FINISH
    // can complete. Any result other than Z_STREAM_END gives an empty array.
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.truncate(int(stream.total_out));
    deflateEnd(&stream);
    return result == Z_STREAM_END ? out : QByteArray();
}

// `pattern` (a single "x" when empty) repeated to one stream chunk, given out again and again.
std::function<QByteArray()> repeatedChunk(const QByteArray& pattern)
{
    QByteArray chunk = pattern.isEmpty() ? QByteArray("x") : pattern;
    // Doubling can overshoot the chunk size, but each chunk is always whole copies of the pattern.
    // For example, a 3-byte pattern grows to 3 · 2^15 = 98304 bytes, the first size past 65536.
    while (chunk.size() < streamChunk)
        chunk += chunk;
    return [chunk] { return chunk; };
}

// An endless gzip stream of zeros: each call gives the next piece, the first with the gzip header.
std::function<QByteArray()> gzipZeros()
{
    // Every copy of the returned function shares one stream, so repeated calls continue a single
    // gzip stream. deflateEnd runs when the last copy is destroyed.
    std::shared_ptr<z_stream> stream(new z_stream(), [](z_stream* s) {
        deflateEnd(s);
        delete s;
    });
    deflateInit2(stream.get(), Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 9, Z_RLE); // runs of zeros: fast, and as small
    return [stream] {
        // Each call feeds another 1 MiB of zeros and drains all the output. The loop goes on while
        // the buffer came back full or input is left, so each piece is exactly that 1 MiB
        // compressed.
        static const QByteArray zeros(1 << 20, '\0');
        stream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        stream->avail_in = uInt(zeros.size());
        QByteArray out;
        char buffer[16384];
        do { // a sync flush: each piece reaches the client whole
            stream->next_out = reinterpret_cast<Bytef*>(buffer);
            stream->avail_out = sizeof buffer;
            deflate(stream.get(), Z_SYNC_FLUSH);
            out.append(buffer, int(sizeof buffer - stream->avail_out));
        } while (stream->avail_out == 0 || stream->avail_in > 0);
        return out;
    };
}

// Parses a complete request head (without the blank line). Returns false when it is malformed.
bool parseHead(const QByteArray& head, FakeHttpServer::Request& request)
{
    const QList<QByteArray> lines = head.split('\n');
    // Only a first line of exactly three space-separated parts with a version starting "HTTP/" is
    // accepted. trimmed removes the "\r" left by splitting on "\n".
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/"))
        return false;
    request.method = requestLine.at(0);
    request.target = requestLine.at(1);
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const int colon = line.indexOf(':');
        // A line without a colon, or one that starts with a colon, is skipped instead of failing
        // the request.
        if (colon <= 0)
            continue;
        // insert replaces, so a repeated header keeps its last value.
        request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    return true;
}

} // namespace

QString FakeHttpServer::Request::path() const
{
    // QUrl::path decodes percent escapes by default, so "/a%20b" gives "/a b".
    return QUrl::fromEncoded(target).path();
}

QString FakeHttpServer::Request::queryValue(const QString& key) const
{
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

FakeHttpServer::Reply FakeHttpServer::Reply::stall(const QByteArray& partialBody)
{
    Reply reply;
    reply.kind = Kind::Stall;
    reply.body = partialBody;
    return reply;
}

FakeHttpServer::Reply FakeHttpServer::Reply::file(const QString& path)
{
    Reply reply;
    reply.kind = Kind::File;
    reply.filePath = path;
    reply.contentType = "application/zip";
    return reply;
}

FakeHttpServer::Reply FakeHttpServer::Reply::endless(const QByteArray& pattern)
{
    Reply reply;
    reply.kind = Kind::Endless;
    reply.body = pattern;
    return reply;
}

FakeHttpServer::Reply FakeHttpServer::Reply::gzipped(const QByteArray& body)
{
    Reply reply;
    reply.body = gzip(body);
    reply.extraHeaders.append("Content-Encoding: gzip");
    return reply;
}

FakeHttpServer::Reply FakeHttpServer::Reply::trickle(const QByteArray& body, int bytes, int intervalMs)
{
    Reply reply;
    reply.kind = Kind::Trickle;
    reply.body = body;
    reply.trickleBytes = bytes;
    reply.trickleMs = intervalMs;
    return reply;
}

FakeHttpServer::Reply FakeHttpServer::Reply::chunkedLie(const QByteArray& pattern)
{
    Reply reply;
    reply.kind = Kind::ChunkedLie;
    reply.body = pattern;
    return reply;
}

FakeHttpServer::Reply FakeHttpServer::Reply::endlessHead(const QByteArray& pattern)
{
    Reply reply;
    reply.kind = Kind::EndlessHead;
    reply.body = pattern;
    return reply;
}

FakeHttpServer::Reply FakeHttpServer::Reply::gzipBomb()
{
    Reply reply;
    reply.kind = Kind::GzipBomb;
    reply.extraHeaders.append("Content-Encoding: gzip");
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

// The probe is closed before the port is returned. A connection to that port is refused unless
// something else binds it in the meantime.
quint16 FakeHttpServer::closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

void FakeHttpServer::setHandler(Handler newHandler)
{
    handler = std::move(newHandler);
}

void FakeHttpServer::replyAlways(const Reply& reply)
{
    // The reply is captured by value, so later changes to the caller's Reply do not reach the
    // handler.
    handler = [reply](const Request&) { return reply; };
}

void FakeHttpServer::acceptConnections()
{
    while (QTcpSocket* socket = server.nextPendingConnection()) {
        // Parenting makes the socket die with the server at the latest; the disconnected handler
        // deletes it earlier.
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
    if (!pending.contains(socket)) {
        socket->readAll(); // answered already: the client gets nothing more on this connection
        return;
    }
    QByteArray& buffer = pending[socket];
    buffer += socket->readAll();

    // Until the blank line arrives, bytes pile up in the buffer. More than maxHeadSize without it
    // is answered with 400.
    const int headEnd = buffer.indexOf("\r\n\r\n");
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
    // A request without Content-Length has an empty body. With a head ending at index 100 and a
    // length of 20, reading waits until the buffer holds 124 bytes; any bytes past the body are
    // ignored.
    const qint64 length = request.headers.value("content-length", "0").toLongLong(&lengthOk);
    if (!lengthOk || length < 0 || length > maxBodySize) {
        answer(socket, Reply::withStatus(400));
        return;
    }
    if (buffer.size() - (headEnd + 4) < length)
        return; // the body is still coming
    request.body = buffer.mid(headEnd + 4, int(length));

    // The request is recorded before the handler runs, and requestReceived is emitted only after
    // answer. A slot therefore finds the request in requests() and can clear it.
    received.append(request);
    const Reply reply = handler ? handler(request) : Reply::withStatus(404);
    answer(socket, reply);
    emit requestReceived();
}

void FakeHttpServer::answer(QTcpSocket* socket, const Reply& reply)
{
    // The socket leaves pending first, whatever the kind, so any later readyRead on it is drained
    // and ignored.
    pending.remove(socket);
    switch (reply.kind) {
    case Reply::Kind::NeverAnswer:
        return; // the connection stays open, silent, until the client gives up or the server goes
    case Reply::Kind::CloseWithoutAnswer:
        socket->abort(); // the disconnected handler deletes the socket
        return;
    case Reply::Kind::Stall:
        // One byte more is announced than is ever sent: the client waits for it.
        socket->write(responseHead(reply.status, reply.contentType, reply.body.size() + 1) + reply.body);
        return;
    case Reply::Kind::File:
        streamFile(socket, reply.filePath);
        return;
    case Reply::Kind::Endless:
        streamEndless(socket, reply);
        return;
    case Reply::Kind::Trickle:
        streamTrickle(socket, reply);
        return;
    case Reply::Kind::ChunkedLie:
        streamForever(socket,
            responseHead(reply.status, reply.contentType, -1,
                reply.extraHeaders + QList<QByteArray>{"Transfer-Encoding: chunked"})
                + "7fffffffffffffff\r\n",
            repeatedChunk(reply.body));
        return;
    case Reply::Kind::EndlessHead:
        streamForever(socket, "HTTP/1.1 200 OK\r\nX-Filler: ", repeatedChunk(reply.body));
        return;
    case Reply::Kind::GzipBomb:
        streamForever(socket, responseHead(reply.status, reply.contentType, -1, reply.extraHeaders), gzipZeros());
        return;
    case Reply::Kind::Answer:
        break;
    }
    // A plain answer carries its exact Content-Length. disconnectFromHost closes only after the
    // queued bytes have been written.
    socket->write(responseHead(reply.status, reply.contentType, reply.body.size(), reply.extraHeaders) + reply.body);
    socket->disconnectFromHost();
}

// Writes the file in chunks as the socket drains, so that not even a large body is held whole.
void FakeHttpServer::streamFile(QTcpSocket* socket, const QString& path)
{
    // The file is a child of the socket. Because the file is also the context of the bytesWritten
    // connection, both the file and the pump go away with the socket.
    auto* file = new QFile(path, socket);
    if (!file->open(QIODevice::ReadOnly)) {
        // A file that cannot be opened becomes a 404 through the plain path, which writes the
        // answer and disconnects.
        answer(socket, Reply::withStatus(404));
        return;
    }
    socket->write(responseHead(200, "application/zip", file->size()));
    const auto pump = [socket, file] {
        if (!file->isOpen())
            return;
        // The queue is topped up until it holds at least streamWindow, so up to one chunk more
        // than 256 KiB can be pending.
        while (socket->bytesToWrite() < streamWindow && !file->atEnd())
            socket->write(file->read(streamChunk));
        if (file->atEnd()) {
            // Once the file is closed, later bytesWritten calls return at once, so the disconnect
            // is requested only once.
            file->close();
            socket->disconnectFromHost();
        }
    };
    connect(socket, &QTcpSocket::bytesWritten, file, pump);
    pump();
}

void FakeHttpServer::streamEndless(QTcpSocket* socket, const Reply& reply)
{
    streamForever(
        socket, responseHead(reply.status, reply.contentType, -1, reply.extraHeaders), repeatedChunk(reply.body));
}

// Writes `head`, then what `next` gives, again and again as the socket drains, until the client
// goes (or endlessLimit bytes have gone out).
void FakeHttpServer::streamForever(QTcpSocket* socket, const QByteArray& head, std::function<QByteArray()> next)
{
    socket->write(head);
    // The count sits behind a shared pointer because the lambda is copied into the connection, and
    // every call must update the same count.
    auto sent = std::make_shared<qint64>(0);
    const auto pump = [socket, next, sent] {
        // Writing stops when the client has gone, when the queue is full, or when 8 GiB have been
        // sent. Once the limit is reached, each pump call asks to disconnect.
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < streamWindow
            && *sent < endlessLimit) {
            const QByteArray chunk = next();
            socket->write(chunk);
            *sent += chunk.size();
        }
        if (*sent >= endlessLimit)
            socket->disconnectFromHost();
    };
    // Using the socket as the context ends the pump when the socket is deleted.
    connect(socket, &QTcpSocket::bytesWritten, socket, pump);
    pump();
}

void FakeHttpServer::streamTrickle(QTcpSocket* socket, const Reply& reply)
{
    socket->write(responseHead(reply.status, reply.contentType, reply.body.size(), reply.extraHeaders));
    // The timer is a child of the socket and goes with it. The first piece goes out after one
    // interval, not at once.
    auto* timer = new QTimer(socket);
    auto offset = std::make_shared<int>(0);
    const QByteArray body = reply.body;
    // A byte count below 1 is raised to 1 so the offset always advances. For example, 10 bytes at
    // 3 per tick take 4 ticks, and the last tick sends 1 byte.
    const int bytes = qMax(1, reply.trickleBytes);
    connect(timer, &QTimer::timeout, socket, [socket, timer, body, bytes, offset] {
        socket->write(body.mid(*offset, bytes));
        *offset += bytes;
        if (*offset >= body.size()) {
            timer->stop();
            socket->disconnectFromHost();
        }
    });
    // An interval of 0 fires once the event queue is processed, so the body then goes out a piece
    // per event loop pass.
    timer->start(reply.trickleMs);
}
