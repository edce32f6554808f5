#pragma once

#include <QByteArray>
#include <QNetworkReply>

#include <memory>

class QTcpSocket;

namespace util {

// The pieces of an HTTP/1.1 reply that the GET client reads, as pure functions.
namespace http {

struct StatusLine
{
    int code = 0;
    QByteArray reason;
};

// Parses "HTTP/1.x NNN reason". False when the line is not such a status line.
bool parseStatusLine(const QByteArray& line, StatusLine* status);
// The size of a chunk from its size line (an extension after ";" is ignored); -1 when the line
// is not a hexadecimal size, or the size would not fit a qint64.
qint64 parseChunkSize(const QByteArray& line);
// A Content-Length value; -1 when it is not a plain decimal number that fits a qint64.
qint64 parseContentLength(const QByteArray& value);
// The error Qt's own client gives a reply with this status (NoError below 400).
QNetworkReply::NetworkError errorOfStatus(int status);

} // namespace http

// A plain HTTP/1.1 GET over a socket of its own that never holds more than a bounded amount of
// the reply, whatever the server sends: the head is limited in size, a chunked body is decoded
// as it comes (each chunk size checked), a compressed body ("gzip", "deflate") is inflated a
// buffer at a time, and nothing more is read from the socket until the reader has taken what is
// ready (at most the read buffer, 64 KiB unless set). The request asks for an uncompressed body
// and closes the connection at its end; redirects are not followed. It behaves as Qt's replies
// do: status and headers as attributes and raw headers, an HTTP error status as the matching
// error once the body is in, abort() ending it at once with finished().
class HttpGetReply : public QNetworkReply
{
    Q_OBJECT

public:
    static const int maxHeadBytes = 16 * 1024; // the status line and headers, and again the trailers
    static const int maxChunkLineBytes = 1024; // a chunk size line with its extensions

    HttpGetReply(const QNetworkRequest& request, QObject* parent);
    ~HttpGetReply() override;

    void abort() override;
    void close() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }
    void setReadBufferSize(qint64 size) override;

signals:
    // The body, uncompressed, will be at least `bytes` long: a length or a chunk size says so.
    void bodyAnnounced(qint64 bytes);

protected:
    qint64 readData(char* data, qint64 maxSize) override;

private:
    enum class Stage
    {
        Connecting,
        StatusLine,
        Headers,
        Body, // with a length, or up to the end of the connection
        ChunkSize,
        ChunkData,
        ChunkEnd, // the line end after a chunk's data
        Trailers,
        Done,
    };
    enum class LineRead
    {
        Complete,
        Partial,
        TooLong,
    };
    class Inflater;

    void start();
    void sendRequest();
    void socketFailed();
    void schedulePump();
    void pump();
    bool step();
    bool fillRaw();
    LineRead takeLine(int maxBytes, const QString& tooLong, QByteArray* complete);
    LineRead takeHeadLine(const QString& part, QByteArray* complete);
    bool readStatusLine();
    bool readHeaderLine();
    bool beginBody();
    bool readChunkSize();
    bool readChunkEnd();
    bool readTrailer();
    bool takeBody();
    void decode(const QByteArray& bytes);
    bool inflatePending();
    void endOfStream();
    void bodyComplete();
    void finishNow();
    void failWith(NetworkError code, const QString& text);
    void stopSocket();
    qint64 room() const;
    bool announce(qint64 bytes);

    QTcpSocket* socket = nullptr;
    Stage stage = Stage::Connecting;
    QByteArray raw; // read from the socket, not yet parsed (at most one slice)
    QByteArray line; // the unfinished line of the head or of a chunk
    int headBytes = 0;
    int status = 0;
    bool chunked = false;
    qint64 remaining = -1; // of the body or of the current chunk; -1: up to the end of the connection
    qint64 announced = 0; // the body bytes the chunks so far have announced
    std::unique_ptr<Inflater> inflater;
    QByteArray decoded; // ready for the reader
    qint64 received = 0; // body bytes handed to decoded so far
    qint64 total = -1; // the uncompressed length when the head gave it
    qint64 bufferBytes = 64 * 1024;
    bool peerClosed = false;
    bool bodyDone = false;
    bool pumpScheduled = false;
    bool pumping = false;
};

} // namespace util
