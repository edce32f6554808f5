/*
 * Checks FakeHttpServer against real clients: QNetworkAccessManager for normal, never-answered and
 * stalled replies and for a streamed file, and a raw QTcpSocket for a request split across writes.
 * The server answers from the test thread's event loop, so waits for its replies use
 * QSignalSpy::wait or QTRY_* macros, which keep that loop running. The server records each
 * request; tests read the records with requests() and reset them with clearRequests(). Replies
 * come either from setHandler, which chooses per request, or from replyAlways.
 */
#include "fakehttpserver.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QtTest>

// The fake HTTP server the version-check tests and the demo server rely on.
class TestFakeHttpServer : public QObject
{
    Q_OBJECT

private slots:
    void answersWithTheHandlersReply();
    void withoutHandlerEverythingIsNotFound();
    void recordsRequests();
    void requestArrivingInPieces();
    void neverAnsweringKeepsTheClientWaiting();
    void stallSendsPartOfTheBodyAndWaits();
    void fileIsStreamedWhole();

private:
    QNetworkReply* get(QNetworkAccessManager& manager, const QString& url);
};

// Waits up to 60 s in the event loop for the reply to finish, and returns it whether or not it
// finished. Callers hold it in a unique_ptr declared after the manager, so the reply is deleted
// first.
QNetworkReply* TestFakeHttpServer::get(QNetworkAccessManager& manager, const QString& url)
{
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(url)));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    finished.wait(60000);
    return reply;
}

void TestFakeHttpServer::answersWithTheHandlersReply()
{
    FakeHttpServer server;
    QVERIFY(server.listen());
    QVERIFY(server.port() != 0);
    // /a gets 200 with a body; any other path gets 503 "later".
    server.setHandler([](const FakeHttpServer::Request& request) {
        return request.path() == "/a" ? FakeHttpServer::Reply::ok("body of a")
                                      : FakeHttpServer::Reply::withStatus(503, "later");
    });

    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> a(get(manager, server.baseUrl() + "/a"));
    QCOMPARE(a->error(), QNetworkReply::NoError);
    QCOMPARE(a->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(a->readAll(), QByteArray("body of a"));

    std::unique_ptr<QNetworkReply> b(get(manager, server.baseUrl() + "/b"));
    QCOMPARE(b->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 503);
    QCOMPARE(b->readAll(), QByteArray("later"));
}

void TestFakeHttpServer::withoutHandlerEverythingIsNotFound()
{
    FakeHttpServer server;
    QVERIFY(server.listen());
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(get(manager, server.baseUrl() + "/x"));
    // With no handler the server answers 404, which Qt reports as ContentNotFoundError.
    QCOMPARE(reply->error(), QNetworkReply::ContentNotFoundError);
}

void TestFakeHttpServer::recordsRequests()
{
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.replyAlways(FakeHttpServer::Reply::ok("ok"));

    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(get(manager, server.baseUrl() + "/checkversion?version=1.0%20b%26c"));
    QNetworkRequest post(QUrl(server.baseUrl() + "/upload"));
    post.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain");
    std::unique_ptr<QNetworkReply> posted(manager.post(post, QByteArray("payload")));
    // The POST is not awaited on its own; polling the request count covers both requests.
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 2, 60000);

    const FakeHttpServer::Request first = server.requests().at(0);
    QCOMPARE(first.method, QByteArray("GET"));
    // target keeps the raw percent-encoding, while queryValue decodes %20 and %26, giving "1.0
    // b&c".
    QCOMPARE(first.target, QByteArray("/checkversion?version=1.0%20b%26c"));
    QCOMPARE(first.path(), QStringLiteral("/checkversion"));
    QCOMPARE(first.queryValue("version"), QStringLiteral("1.0 b&c"));
    // Header names are looked up in lower case.
    QVERIFY(first.headers.value("host").startsWith("127.0.0.1:"));

    const FakeHttpServer::Request second = server.requests().at(1);
    QCOMPARE(second.method, QByteArray("POST"));
    QCOMPARE(second.body, QByteArray("payload"));
}

void TestFakeHttpServer::requestArrivingInPieces()
{
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.replyAlways(FakeHttpServer::Reply::ok("whole"));

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(socket.waitForConnected(30000));
    // The first write stops in the middle of the Host header, so the request is incomplete.
    socket.write("GET /piece HTTP/1.1\r\nHo");
    QVERIFY(socket.waitForBytesWritten(30000));
    // A whole request on a second connection, sent after the first piece: once the server has
    // taken it, it has read the piece too, and must not have taken that for a request.
    QTcpSocket other;
    other.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(other.waitForConnected(30000));
    other.write("GET /other HTTP/1.1\r\nHost: x\r\n\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, 60000);
    QCOMPARE(server.requests().first().path(), QStringLiteral("/other"));
    // Cleared so that the next count of 1 can only be the completed first request.
    server.clearRequests();
    socket.write("st: x\r\n\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, 60000);
    // The server writes its answer from the event loop of this thread: wait in the event loop,
    // not in a blocking call that would keep the answer from being sent.
    QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, 60000);
    const QByteArray response = socket.readAll();
    QVERIFY2(response.startsWith("HTTP/1.1 200 OK\r\n"), response);
    QVERIFY(response.endsWith("\r\n\r\nwhole"));
}

void TestFakeHttpServer::neverAnsweringKeepsTheClientWaiting()
{
    FakeHttpServer server;
    QVERIFY(server.listen());
    // The request is read but never answered. The 200 ms transfer timeout makes the client abort
    // with OperationCanceledError, and exactly one request is recorded.
    server.replyAlways(FakeHttpServer::Reply::never());

    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(server.baseUrl() + "/slow"));
    request.setTransferTimeout(200);
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QVERIFY(finished.wait(60000));
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
}

void TestFakeHttpServer::stallSendsPartOfTheBodyAndWaits()
{
    FakeHttpServer server;
    QVERIFY(server.listen());
    // Content-Length is 11, but "first half" is 10 bytes, so the client waits for the last byte
    // until its 200 ms timeout.
    server.replyAlways(FakeHttpServer::Reply::stall("first half"));

    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(server.baseUrl() + "/stall"));
    request.setTransferTimeout(200);
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    QByteArray received;
    // The body is gathered as it arrives, because the reply is aborted before it finishes.
    connect(reply.get(), &QNetworkReply::readyRead, this, [&] { received += reply->readAll(); });
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QVERIFY(finished.wait(60000));
    QCOMPARE(received, QByteArray("first half"));
    QCOMPARE(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(), qint64(11));
    QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
}

void TestFakeHttpServer::fileIsStreamedWhole()
{
    QTemporaryDir dir;
    QByteArray content;
    // 300000 entries, each a letter plus a decimal number, give 1,988,890 bytes.
    for (int i = 0; i < 300000; ++i)
        content += char('a' + i % 26) + QByteArray::number(i); // a few MB, larger than the stream window
    QFile file(dir.filePath("body"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Closing flushes the data to disk before the server streams it.
    file.close();
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.replyAlways(FakeHttpServer::Reply::file(file.fileName()));

    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(get(manager, server.baseUrl() + "/file"));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->readAll(), content);
}

QTEST_GUILESS_MAIN(TestFakeHttpServer)
#include "tst_fakehttpserver.moc"
