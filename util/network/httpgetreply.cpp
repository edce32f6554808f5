#include "httpgetreply.h"

#include <QTcpSocket>

#include <limits>
#include <zlib.h>

namespace util {

namespace {

// The socket holds at most this much that the reply has not taken, and the reply takes this much
// at a time: together with the read buffer and zlib's window, all the reply ever holds.
const qint64 socketBufferBytes = 64 * 1024;
const int sliceBytes = 16 * 1024;
const qint64 defaultBufferBytes = 64 * 1024;
const qint64 largest = std::numeric_limits<qint64>::max();

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A number in `base` (10 or 16) of at least one digit that fits a qint64, or -1.
qint64 parseNumber(const QByteArray& text, int base)
{
    if (text.isEmpty())
        return -1;
    qint64 value = 0;
    for (const char c : text) {
        const int digit = hexDigit(c);
        if (digit < 0 || digit >= base || value > (largest - digit) / base)
            return -1;
        value = value * base + digit;
    }
    return value;
}

QNetworkReply::NetworkError errorOfSocket(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    case QAbstractSocket::RemoteHostClosedError:
        return QNetworkReply::RemoteHostClosedError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

} // namespace

namespace http {

bool parseStatusLine(const QByteArray& line, StatusLine* status)
{
    if (!line.startsWith("HTTP/1.") || line.size() < 12 || line.at(8) != ' ')
        return false;
    const QByteArray code = line.mid(9, 3);
    if (parseNumber(code, 10) < 100 || (line.size() > 12 && line.at(12) != ' '))
        return false;
    status->code = int(parseNumber(code, 10));
    status->reason = line.mid(13).trimmed();
    return true;
}

qint64 parseChunkSize(const QByteArray& line)
{
    const int extension = line.indexOf(';');
    return parseNumber((extension < 0 ? line : line.left(extension)).trimmed(), 16);
}

qint64 parseContentLength(const QByteArray& value)
{
    return parseNumber(value.trimmed(), 10);
}

QNetworkReply::NetworkError errorOfStatus(int status)
{
    switch (status) {
    case 400:
    case 418:
        return QNetworkReply::ProtocolInvalidOperationError;
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 407:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 410:
        return QNetworkReply::ContentGoneError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        if (status > 500)
            return QNetworkReply::UnknownServerError;
        if (status >= 400)
            return QNetworkReply::UnknownContentError;
        return QNetworkReply::NoError;
    }
}

} // namespace http

// Inflates a gzip or zlib stream into the space it is given, keeping the input it could not use
// yet: never more output at a time than there is room for.
class HttpGetReply::Inflater
{
public:
    explicit Inflater(bool gzip) { inflateInit2(&stream, gzip ? 15 + 16 : 15 + 32); }
    ~Inflater() { inflateEnd(&stream); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Input or output still waiting: it takes no new input before that is done.
    bool hasWork() const { return !ended && (offset < input.size() || outputFull); }
    bool started() const { return fed; }
    bool complete() const { return ended; }

    void feed(const QByteArray& bytes)
    {
        fed = fed || !bytes.isEmpty();
        if (!ended) { // what follows the end of the stream is not part of the body
            input = bytes;
            offset = 0;
        }
    }

    // Inflates into `out` (room for `space` bytes); false when the stream is corrupt.
    bool inflateInto(char* out, qint64 space, qint64* produced)
    {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData() + offset));
        stream.avail_in = uInt(input.size() - offset);
        stream.next_out = reinterpret_cast<Bytef*>(out);
        stream.avail_out = uInt(space);
        const int result = inflate(&stream, Z_NO_FLUSH);
        offset = input.size() - int(stream.avail_in);
        *produced = space - qint64(stream.avail_out);
        outputFull = stream.avail_out == 0;
        if (result == Z_STREAM_END)
            ended = true;
        else if (result == Z_BUF_ERROR && *produced == 0) // nothing to be done with this input
            offset = input.size();
        else if (result != Z_OK && result != Z_BUF_ERROR)
            return false;
        if (ended || offset >= input.size()) {
            input.clear();
            offset = 0;
        }
        return true;
    }

private:
    z_stream stream = {};
    QByteArray input;
    int offset = 0;
    bool outputFull = false;
    bool ended = false;
    bool fed = false;
};

HttpGetReply::HttpGetReply(const QNetworkRequest& request, QObject* parent)
    : QNetworkReply(parent)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(QNetworkAccessManager::GetOperation);
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // The caller connects to the reply once get() has returned: nothing happens before that.
    QMetaObject::invokeMethod(this, &HttpGetReply::start, Qt::QueuedConnection);
}

HttpGetReply::~HttpGetReply()
{
    stopSocket();
}

void HttpGetReply::start()
{
    if (isFinished())
        return;
    socket = new QTcpSocket(this);
    socket->setReadBufferSize(socketBufferBytes);
    connect(socket, &QTcpSocket::connected, this, &HttpGetReply::sendRequest);
    connect(socket, &QTcpSocket::readyRead, this, &HttpGetReply::pump);
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        peerClosed = true;
        pump();
    });
    connect(socket, &QTcpSocket::errorOccurred, this, &HttpGetReply::socketFailed);
    socket->connectToHost(url().host(), quint16(url().port(80)));
}

void HttpGetReply::sendRequest()
{
    QByteArray target = url().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/'))
        target.prepend('/');
    QByteArray host = url().host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url().port() >= 0 && url().port() != 80)
        host += ':' + QByteArray::number(url().port());
    socket->write(
        "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nAccept-Encoding: identity\r\nConnection: close\r\n\r\n");
    stage = Stage::StatusLine;
    pump();
}

void HttpGetReply::socketFailed()
{
    if (isFinished())
        return;
    if (socket->error() == QAbstractSocket::RemoteHostClosedError) {
        peerClosed = true;
        pump();
        return;
    }
    failWith(errorOfSocket(socket->error()), socket->errorString());
}

void HttpGetReply::abort()
{
    if (isFinished()) {
        stopSocket();
        return;
    }
    decoded.clear();
    QNetworkReply::close();
    failWith(OperationCanceledError, tr("Operation canceled"));
}

void HttpGetReply::close()
{
    abort();
}

qint64 HttpGetReply::bytesAvailable() const
{
    return decoded.size() + QNetworkReply::bytesAvailable();
}

void HttpGetReply::setReadBufferSize(qint64 size)
{
    QNetworkReply::setReadBufferSize(size);
    bufferBytes = size > 0 ? size : defaultBufferBytes; // never unbounded
}

qint64 HttpGetReply::readData(char* data, qint64 maxSize)
{
    if (decoded.isEmpty())
        return isFinished() ? -1 : 0;
    const int taken = int(qMin(maxSize, qint64(decoded.size())));
    memcpy(data, decoded.constData(), size_t(taken));
    decoded.remove(0, taken);
    schedulePump(); // there is room again
    return taken;
}

void HttpGetReply::schedulePump()
{
    if (pumpScheduled || isFinished())
        return;
    pumpScheduled = true;
    QMetaObject::invokeMethod(this, &HttpGetReply::pump, Qt::QueuedConnection);
}

// Moves what has arrived on through the reply as far as there is room, then tells the reader.
void HttpGetReply::pump()
{
    pumpScheduled = false;
    if (isFinished() || stage == Stage::Connecting)
        return;
    if (pumping) { // called again from a reader's slot: once this run is over
        schedulePump();
        return;
    }
    pumping = true;
    const qint64 before = received;
    while (!isFinished() && step()) { }
    pumping = false;
    if (isFinished())
        return;
    if (received > before) {
        emit readyRead();
        if (isFinished())
            return;
        emit downloadProgress(received, total);
        if (isFinished())
            return;
    }
    if (bodyDone && !(inflater && inflater->hasWork()))
        finishNow();
}

// One step of the reply; false when it must wait (for the socket or the reader) or has ended.
bool HttpGetReply::step()
{
    if (inflater && inflater->hasWork())
        return inflatePending();
    if (bodyDone)
        return false;
    if ((stage == Stage::Body || stage == Stage::ChunkData) && !inflater && room() <= 0)
        return false;
    if (raw.isEmpty() && !fillRaw())
        return false;
    switch (stage) {
    case Stage::StatusLine:
        return readStatusLine();
    case Stage::Headers:
        return readHeaderLine();
    case Stage::Body:
    case Stage::ChunkData:
        return takeBody();
    case Stage::ChunkSize:
        return readChunkSize();
    case Stage::ChunkEnd:
        return readChunkEnd();
    case Stage::Trailers:
        return readTrailer();
    case Stage::Connecting:
    case Stage::Done:
        break;
    }
    return false;
}

bool HttpGetReply::fillRaw()
{
    raw = socket->read(sliceBytes);
    if (!raw.isEmpty())
        return true;
    if (peerClosed && socket->bytesAvailable() == 0)
        endOfStream();
    return false;
}

// Takes one line (without its line end) from what has arrived; a line that is not complete yet
// is kept, as long as it stays within `maxBytes`. A longer one ends the reply as `tooLong` says.
HttpGetReply::LineRead HttpGetReply::takeLine(int maxBytes, const QString& tooLong, QByteArray* complete)
{
    const int end = raw.indexOf('\n');
    line += end < 0 ? raw : raw.left(end);
    raw.remove(0, end < 0 ? raw.size() : end + 1);
    if (line.size() > maxBytes) {
        failWith(ProtocolFailure, tooLong);
        return LineRead::TooLong;
    }
    if (end < 0)
        return LineRead::Partial;
    if (line.endsWith('\r'))
        line.chop(1);
    *complete = line;
    line.clear();
    return LineRead::Complete;
}

// A line of the head, or of the trailers, which share one limit for all their lines.
HttpGetReply::LineRead HttpGetReply::takeHeadLine(const QString& part, QByteArray* complete)
{
    const LineRead read = takeLine(
        maxHeadBytes - headBytes, QStringLiteral("%1 larger than %2 bytes").arg(part).arg(maxHeadBytes), complete);
    if (read == LineRead::Complete)
        headBytes += complete->size() + 2;
    return read;
}

bool HttpGetReply::readStatusLine()
{
    QByteArray text;
    const LineRead read = takeHeadLine(QStringLiteral("the reply head is"), &text);
    if (read != LineRead::Complete)
        return read == LineRead::Partial;
    http::StatusLine parsed;
    if (!http::parseStatusLine(text, &parsed)) {
        failWith(ProtocolFailure, QStringLiteral("the server's reply is not HTTP/1.x"));
        return false;
    }
    status = parsed.code;
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, parsed.reason);
    stage = Stage::Headers;
    return true;
}

bool HttpGetReply::readHeaderLine()
{
    QByteArray text;
    const LineRead read = takeHeadLine(QStringLiteral("the reply head is"), &text);
    if (read != LineRead::Complete)
        return read == LineRead::Partial;
    if (text.isEmpty()) {
        if (status / 100 == 1) { // an interim reply: the real one follows (within the same head limit)
            stage = Stage::StatusLine;
            return true;
        }
        return beginBody();
    }
    const int colon = text.indexOf(':');
    if (colon <= 0)
        return true;
    const QByteArray name = text.left(colon).trimmed();
    const QByteArray value = text.mid(colon + 1).trimmed();
    // A header given twice counts with both values, as Qt's client has it: two lengths are no length.
    setRawHeader(name, hasRawHeader(name) ? rawHeader(name) + ", " + value : value);
    return true;
}

bool HttpGetReply::beginBody()
{
    const QByteArray encoding = rawHeader("Content-Encoding").trimmed().toLower();
    if (encoding == "gzip" || encoding == "x-gzip" || encoding == "deflate") {
        inflater = std::make_unique<Inflater>(encoding != "deflate");
    } else if (!encoding.isEmpty() && encoding != "identity") {
        failWith(
            ProtocolUnknownError, QStringLiteral("the reply is encoded as \"%1\"").arg(QString::fromLatin1(encoding)));
        return false;
    }
    emit metaDataChanged();
    if (isFinished())
        return false;
    stage = Stage::Body;
    if (status == 204 || status == 304) {
        bodyComplete();
        return false;
    }
    const QByteArray transfer = rawHeader("Transfer-Encoding").trimmed().toLower();
    if (!transfer.isEmpty()) {
        if (transfer != "chunked") {
            failWith(ProtocolUnknownError,
                QStringLiteral("the reply is transferred as \"%1\"").arg(QString::fromLatin1(transfer)));
            return false;
        }
        chunked = true;
        stage = Stage::ChunkSize;
        return true;
    }
    if (!hasRawHeader("Content-Length"))
        return true; // up to the end of the connection
    remaining = http::parseContentLength(rawHeader("Content-Length"));
    if (remaining < 0) {
        failWith(ProtocolFailure, QStringLiteral("the reply's length is not a number"));
        return false;
    }
    if (!inflater) {
        total = remaining;
        if (!announce(remaining))
            return false;
    }
    if (remaining == 0)
        bodyComplete();
    return true;
}

bool HttpGetReply::readChunkSize()
{
    QByteArray text;
    const LineRead read = takeLine(
        maxChunkLineBytes, QStringLiteral("a chunk size line is longer than %1 bytes").arg(maxChunkLineBytes), &text);
    if (read != LineRead::Complete)
        return read == LineRead::Partial;
    const qint64 size = http::parseChunkSize(text);
    if (size < 0) {
        failWith(ProtocolFailure, QStringLiteral("a chunk size is not a number"));
        return false;
    }
    if (size == 0) {
        headBytes = 0; // the trailers have a head's limit of their own
        stage = Stage::Trailers;
        return true;
    }
    announced = size > largest - announced ? largest : announced + size;
    if (!inflater && !announce(announced))
        return false;
    remaining = size;
    stage = Stage::ChunkData;
    return true;
}

bool HttpGetReply::readChunkEnd()
{
    QByteArray text;
    const QString tooLong = QStringLiteral("a chunk is longer than its size says");
    const LineRead read = takeLine(2, tooLong, &text);
    if (read != LineRead::Complete)
        return read == LineRead::Partial;
    if (!text.isEmpty()) {
        failWith(ProtocolFailure, tooLong);
        return false;
    }
    stage = Stage::ChunkSize;
    return true;
}

bool HttpGetReply::readTrailer()
{
    QByteArray text;
    const LineRead read = takeHeadLine(QStringLiteral("the reply's trailers are"), &text);
    if (read != LineRead::Complete)
        return read == LineRead::Partial;
    if (text.isEmpty())
        bodyComplete();
    return true;
}

// Moves body bytes from what has arrived on to the reader (or the inflater), within the room.
bool HttpGetReply::takeBody()
{
    qint64 count = raw.size();
    if (remaining >= 0)
        count = qMin(count, remaining);
    if (!inflater)
        count = qMin(count, room());
    const QByteArray bytes = raw.left(int(count));
    raw.remove(0, int(count));
    if (remaining >= 0)
        remaining -= count;
    decode(bytes);
    if (remaining == 0) {
        if (chunked)
            stage = Stage::ChunkEnd;
        else
            bodyComplete();
    }
    return !isFinished();
}

void HttpGetReply::decode(const QByteArray& bytes)
{
    if (inflater) {
        inflater->feed(bytes);
        return;
    }
    decoded += bytes;
    received += bytes.size();
}

bool HttpGetReply::inflatePending()
{
    const qint64 space = room();
    if (space <= 0)
        return false;
    const int before = decoded.size();
    decoded.resize(before + int(space));
    qint64 produced = 0;
    const bool intact = inflater->inflateInto(decoded.data() + before, space, &produced);
    decoded.resize(before + int(produced));
    received += produced;
    if (!intact)
        failWith(ProtocolFailure, QStringLiteral("the compressed reply is corrupt"));
    return intact;
}

void HttpGetReply::endOfStream()
{
    if (stage == Stage::Body && remaining < 0) {
        bodyComplete();
        return;
    }
    failWith(RemoteHostClosedError,
        stage == Stage::StatusLine && headBytes == 0 && line.isEmpty()
            ? QStringLiteral("Connection closed")
            : QStringLiteral("the connection closed before the end of the reply"));
}

void HttpGetReply::bodyComplete()
{
    bodyDone = true;
    stage = Stage::Done;
    stopSocket();
}

void HttpGetReply::finishNow()
{
    if (inflater && inflater->started() && !inflater->complete()) {
        failWith(ProtocolFailure, QStringLiteral("the compressed reply ends early"));
        return;
    }
    if (status >= 400) { // the body stays readable, as with Qt's own client
        failWith(http::errorOfStatus(status),
            tr("Error transferring %1 - server replied: %2")
                .arg(url().toString(), attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()));
        return;
    }
    setFinished(true);
    emit readChannelFinished();
    emit finished();
}

void HttpGetReply::failWith(NetworkError code, const QString& text)
{
    if (isFinished())
        return;
    stage = Stage::Done;
    stopSocket();
    setError(code, text);
    emit errorOccurred(code);
    setFinished(true);
    emit readChannelFinished();
    emit finished();
}

void HttpGetReply::stopSocket()
{
    if (!socket)
        return;
    socket->disconnect(this);
    socket->abort();
    raw.clear();
}

qint64 HttpGetReply::room() const
{
    return bufferBytes - decoded.size();
}

// Tells whoever watches the size that the body will be at least `bytes`; false when that ended it.
bool HttpGetReply::announce(qint64 bytes)
{
    emit bodyAnnounced(bytes);
    return !isFinished();
}

} // namespace util
