/*
 * Exercises CappedReply, which reads a QNetworkReply against a byte cap and optional time limits,
 * along with the bounded HTTP client and its chunk-size and status-line parsers, over a real local
 * socket served by FakeHttpServer. Each network test follows one order: the server listens and is
 * given its reply, a manager issues the GET, CappedReply::attach wraps the reply, limits and body
 * collection are set, and the test waits for finished before checking the outcome. It then
 * compares exceeded(), exceededText(), body() and the reply's error. The test owns every reply it
 * gets and deletes it at the end.
 */
#include "boundedaccessmanager.h"
#include "cappedreply.h"
#include "fakehttpserver.h"
#include "httpgetreply.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>

namespace {

// 64 KiB, the 65536 that every over-cap failure text names.
const qint64 cap = 64 * 1024;

// Cycles 'a' to 'z' so that equal sizes give equal bodies and a dropped or shifted byte changes
// the comparison; index 27, for example, holds 'b'.
QByteArray repeated(qint64 size)
{
    QByteArray bytes(int(size), Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char('a' + i % 26);
    return bytes;
}

// `body` in chunks of `size` bytes, with the last chunk and the end of the body.
QByteArray chunked(const QByteArray& body, int size)
{
    QByteArray out;
    for (int at = 0; at < body.size(); at += size) {
        const QByteArray part = body.mid(at, size);
        // Each chunk is a hex size line with no prefix, its bytes, and CRLF; a 65536-byte body in
        // parts of 1000 gives 65 chunks headed "3e8" and a last one of 536 bytes headed "218".
        out += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
    }
    // The zero-size chunk ends the body, and the blank line after it closes an empty trailer
    // section.
    return out + "0\r\n\r\n";
}

// The reply is taken by value, so only the returned copy carries the extra header.
FakeHttpServer::Reply withHeader(FakeHttpServer::Reply reply, const QByteArray& header)
{
    reply.extraHeaders.append(header);
    return reply;
}

} // namespace

// A reply read against a cap on the bytes it delivers, with the fake server on a real socket.
class TestCappedReply : public QObject
{
    Q_OBJECT

private slots:
    // Each _data slot fills the table that QtTest runs its sibling slot over, once per row.
    void collectedBody_data();
    void collectedBody();
    void streamed_data();
    void streamed();
    void chunkSizes_data();
    void chunkSizes();
    void statusLines_data();
    void statusLines();
    void boundedReplies_data();
    void boundedReplies();
    void boundedRequest();
    void boundedBufferHoldsNoMore_data();
    void boundedBufferHoldsNoMore();
};

void TestCappedReply::collectedBody_data()
{
    QTest::addColumn<FakeHttpServer::Reply>("reply");
    QTest::addColumn<int>("limitMs"); // the idle limit and the rate window; 0: no time limits
    QTest::addColumn<QByteArray>("expected"); // the body, when it is within the limits
    QTest::addColumn<QString>("failure"); // why it is not

    using Reply = FakeHttpServer::Reply;
    const int patient = 60000;
    const QString none;
    // Compared whole with exceededText(), so the wording CappedReply produces must match exactly.
    const QString overCap = QStringLiteral("the reply is larger than 65536 bytes");
    QTest::newRow("small") << Reply::ok("1.0.0.5,1.0.0.6") << patient << QByteArray("1.0.0.5,1.0.0.6") << none;
    QTest::newRow("empty") << Reply::ok("") << patient << QByteArray("") << none;
    // Exactly at the cap is still within it; one byte more is the first size that fails.
    QTest::newRow("exactly the cap") << Reply::ok(repeated(cap)) << patient << repeated(cap) << none;
    QTest::newRow("one byte over the cap") << Reply::ok(repeated(cap + 1)) << patient << QByteArray() << overCap;
    QTest::newRow("far over the cap") << Reply::ok(repeated(8 * cap)) << patient << QByteArray() << overCap;
    // A reply that never ends can only be stopped by the cap, since the idle and rate limits are
    // 60 s here.
    QTest::newRow("endless") << Reply::endless("1.0.0.5,") << patient << QByteArray() << overCap;
    // The cap applies to inflated bytes, so a gzip body of exactly 65536 bytes once decoded still
    // passes.
    QTest::newRow("gzip within the cap") << Reply::gzipped(repeated(cap)) << patient << repeated(cap) << none;
    // Small on the wire, over the cap once inflated: the cap counts what the program receives.
    QTest::newRow("gzip over the cap once inflated")
        << Reply::gzipped(QByteArray(64 * cap, 'a')) << patient << QByteArray() << overCap;
    // With limitMs 0 the test never calls limitTime, so the cap alone has to end the endless
    // reply.
    QTest::newRow("endless, no time limits") << Reply::endless("1.0.0.5,") << 0 << QByteArray() << overCap;
    // Every reply ends: one that delivers nothing, or too little in a window, fails.
    QTest::newRow("never answers") << Reply::never() << 50 << QByteArray() << "no data received for 50 ms";
    QTest::newRow("silent after the head")
        << Reply::stall("1.0.0.5") << 50 << QByteArray() << "no data received for 50 ms";
    // A byte now and then keeps the idle limit from ever falling due (at most 8 bytes every 5 ms:
    // far below 1 KiB in a window, whatever the load on the machine).
    QTest::newRow("a few bytes now and then")
        << Reply::trickle(repeated(cap), 8, 5) << 200 << QByteArray() << "fewer than 1024 bytes received in 200 ms";
}

void TestCappedReply::collectedBody()
{
    QFETCH(FakeHttpServer::Reply, reply);
    QFETCH(int, limitMs);
    QFETCH(QByteArray, expected);
    QFETCH(QString, failure);

    FakeHttpServer server;
    QVERIFY(server.listen());
    server.replyAlways(reply);
    QNetworkAccessManager manager;
    QNetworkReply* networkReply = manager.get(QNetworkRequest(QUrl(server.baseUrl() + "/checkversion")));
    // attach returns the object that of() later finds for the same reply, which the check after
    // collectBody confirms.
    util::CappedReply* capped = util::CappedReply::attach(networkReply, cap);
    if (limitMs > 0)
        capped->limitTime({limitMs, limitMs, 1024});
    // From here on the reply's data builds up in body() instead of being read by the test.
    capped->collectBody();
    QCOMPARE(util::CappedReply::of(networkReply), capped);
    // The spy is made before the event loop runs, so it cannot miss the finished signal.
    QSignalSpy finished(networkReply, &QNetworkReply::finished);
    QVERIFY(finished.wait(60000));

    const bool within = failure.isEmpty();
    QCOMPARE(capped->exceeded(), !within);
    // Going over a limit must also put the reply in an error state, so callers that only look at
    // error() still see a failure.
    QCOMPARE(networkReply->error() == QNetworkReply::NoError, within);
    // A failed reply gives an empty body, never the part that arrived before the limit was hit.
    QCOMPARE(capped->body(), within ? expected : QByteArray());
    // The count may reach one byte past the cap, the byte that proves the reply is over it.
    QVERIFY(capped->delivered() <= cap + 1);
    QCOMPARE(capped->exceededText(), failure);
    delete networkReply;
}

void TestCappedReply::streamed_data()
{
    // Sizes are chosen against the cap and the 4096-byte read buffer set below.
    QTest::addColumn<qint64>("size"); // of the body; -1 for an endless one
    QTest::addColumn<bool>("within");

    QTest::newRow("below the cap") << qint64(40 * 1024) << true;
    // 65536 bytes fill sixteen 4096-byte buffers, so the body comes through many reads yet stays
    // within the cap.
    QTest::newRow("several buffers, within the cap") << qint64(cap) << true;
    QTest::newRow("over the cap") << qint64(3 * cap) << false;
    QTest::newRow("endless") << qint64(-1) << false;
}

// A package is read chunk by chunk as it arrives: what is read adds up to the body, and no more
// than the cap is ever handed out.
void TestCappedReply::streamed()
{
    QFETCH(qint64, size);
    QFETCH(bool, within);

    FakeHttpServer server;
    QVERIFY(server.listen());
    server.replyAlways(size < 0 ? FakeHttpServer::Reply::endless("abc") : FakeHttpServer::Reply::ok(repeated(size)));
    QNetworkAccessManager manager;
    QNetworkReply* networkReply = manager.get(QNetworkRequest(QUrl(server.baseUrl() + "/downloadfile")));
    // The third argument sets the reply's read buffer size, which the next line checks on the
    // QNetworkReply itself.
    util::CappedReply* capped = util::CappedReply::attach(networkReply, cap, 4096);
    QCOMPARE(networkReply->readBufferSize(), qint64(4096));
    QByteArray received;
    // Each readyRead drains what capped->read hands out, and those reads together never exceed the
    // cap.
    connect(networkReply, &QNetworkReply::readyRead, this, [&] { received += capped->read(); });
    QSignalSpy finished(networkReply, &QNetworkReply::finished);
    QVERIFY(finished.wait(60000));
    // One more read after finished collects any bytes still buffered when the last readyRead was
    // handled.
    received += capped->read();

    QCOMPARE(capped->exceeded(), !within);
    QVERIFY(received.size() <= cap);
    if (within)
        QCOMPARE(received, repeated(size));
    else
        QCOMPARE(networkReply->error(), QNetworkReply::OperationCanceledError);
    delete networkReply;
}

void TestCappedReply::chunkSizes_data()
{
    QTest::addColumn<QByteArray>("line");
    // parseChunkSize returns the hex value of a chunk-size line, or -1 when the line does not hold
    // one.
    QTest::addColumn<qint64>("size"); // -1: not a chunk size

    QTest::newRow("decimal digits") << QByteArray("10") << qint64(16);
    QTest::newRow("upper and lower case") << QByteArray("aF") << qint64(0xaf);
    QTest::newRow("last chunk") << QByteArray("0") << qint64(0);
    QTest::newRow("extension") << QByteArray("1a;name=value") << qint64(0x1a);
    // Blanks around the digits and anything from ';' onward are ignored, leaving "1a", that is 26.
    QTest::newRow("blanks") << QByteArray(" 1a ; x") << qint64(0x1a);
    // Leading zeros do not count toward the digit limit: nineteen digits are still read as 1.
    QTest::newRow("leading zeros") << QByteArray("0000000000000000001") << qint64(1);
    QTest::newRow("largest") << QByteArray("7fffffffffffffff") << qint64(0x7fffffffffffffff);
    // One more than the largest qint64 does not fit, so it is refused rather than wrapped to a
    // negative size.
    QTest::newRow("too large") << QByteArray("8000000000000000") << qint64(-1);
    QTest::newRow("far too large") << QByteArray("fffffffffffffffffff") << qint64(-1);
    QTest::newRow("empty") << QByteArray("") << qint64(-1);
    QTest::newRow("only an extension") << QByteArray(";x") << qint64(-1);
    QTest::newRow("minus") << QByteArray("-1") << qint64(-1);
    QTest::newRow("not hexadecimal") << QByteArray("1g") << qint64(-1);
    // Only bare hex digits are accepted; the "x" in "0x" makes the line invalid.
    QTest::newRow("hexadecimal prefix") << QByteArray("0x10") << qint64(-1);
}

void TestCappedReply::chunkSizes()
{
    QFETCH(QByteArray, line);
    QFETCH(qint64, size);
    QCOMPARE(util::http::parseChunkSize(line), size);
}

void TestCappedReply::statusLines_data()
{
    QTest::addColumn<QByteArray>("line");
    // parseStatusLine accepts only HTTP/1.x with a three-digit code from 100 up, and the reason is
    // the rest of the line.
    QTest::addColumn<int>("code"); // 0: not a status line
    QTest::addColumn<QByteArray>("reason");

    QTest::newRow("1.1") << QByteArray("HTTP/1.1 200 OK") << 200 << QByteArray("OK");
    QTest::newRow("1.0, reason of words") << QByteArray("HTTP/1.0 404 Not Found") << 404 << QByteArray("Not Found");
    QTest::newRow("no reason") << QByteArray("HTTP/1.1 204") << 204 << QByteArray();
    QTest::newRow("HTTP/2") << QByteArray("HTTP/2 200 OK") << 0 << QByteArray();
    QTest::newRow("two-digit code") << QByteArray("HTTP/1.1 20 OK") << 0 << QByteArray();
    QTest::newRow("four-digit code") << QByteArray("HTTP/1.1 2000 OK") << 0 << QByteArray();
    QTest::newRow("code below 100") << QByteArray("HTTP/1.1 099 x") << 0 << QByteArray();
    QTest::newRow("not HTTP") << QByteArray("1.0.0.5,1.0.0.6") << 0 << QByteArray();
    QTest::newRow("empty") << QByteArray() << 0 << QByteArray();
}

void TestCappedReply::statusLines()
{
    QFETCH(QByteArray, line);
    QFETCH(int, code);
    QFETCH(QByteArray, reason);
    // status is only compared when parsing succeeds, since a rejected line gives no meaningful
    // fields.
    util::http::StatusLine status;
    QCOMPARE(util::http::parseStatusLine(line, &status), code != 0);
    if (code != 0) {
        QCOMPARE(status.code, code);
        QCOMPARE(status.reason, reason);
    }
}

void TestCappedReply::boundedReplies_data()
{
    QTest::addColumn<FakeHttpServer::Reply>("reply");
    QTest::addColumn<QByteArray>("expected"); // the body, when the reply succeeds
    QTest::addColumn<QString>("failure"); // why it fails: over a limit, or the reply's error

    using Reply = FakeHttpServer::Reply;
    const QString none;
    const QString overCap = QStringLiteral("the reply is larger than 65536 bytes");
    const QByteArray atCap = repeated(cap);
    QTest::newRow("small") << Reply::ok("1.0.0.5,1.0.0.6") << QByteArray("1.0.0.5,1.0.0.6") << none;
    QTest::newRow("empty") << Reply::ok("") << QByteArray() << none;
    QTest::newRow("exactly the cap") << Reply::ok(atCap) << atCap << none;
    QTest::newRow("up to the end of the connection") << Reply::endless("ab") << QByteArray() << overCap;
    QTest::newRow("gzip") << Reply::gzipped(atCap) << atCap << none;
    // qCompress puts a 4-byte length in front of a zlib stream; dropping it leaves the raw stream
    // that Content-Encoding deflate carries.
    Reply deflated = withHeader(Reply::ok(qCompress(atCap).mid(4)), "Content-Encoding: deflate");
    QTest::newRow("deflate") << deflated << atCap << none;
    QTest::newRow("chunked") << withHeader(Reply::ok(chunked(atCap, 1000)), "Transfer-Encoding: chunked") << atCap
                             << none;
    QTest::newRow("chunked with extensions and trailers")
        << withHeader(Reply::ok("3;a=b\r\nabc\r\n1\r\nd\r\n0\r\nX-Trailer: 1\r\n\r\n"), "Transfer-Encoding: chunked")
        << QByteArray("abcd") << none;
    Reply zippedChunks = Reply::gzipped(atCap);
    // The gzip bytes are then chunked, so the chunking has to be undone before the body can be
    // inflated.
    zippedChunks.body = chunked(zippedChunks.body, 100);
    zippedChunks.extraHeaders.append("Transfer-Encoding: chunked");
    QTest::newRow("chunked and gzip") << zippedChunks << atCap << none;
    // Limits the reply itself keeps, whatever the cap.
    QTest::newRow("length over the cap") << Reply::stall(repeated(cap + 1)) << QByteArray() << overCap;
    QTest::newRow("chunks over the cap") << withHeader(
        Reply::ok(chunked(repeated(cap + 1), 1000)), "Transfer-Encoding: chunked")
                                         << QByteArray() << overCap;
    QTest::newRow("chunk size lie") << Reply::chunkedLie("x") << QByteArray() << overCap;
    QTest::newRow("chunk size not a number")
        << withHeader(Reply::ok("zz\r\nabc\r\n0\r\n\r\n"), "Transfer-Encoding: chunked") << QByteArray()
        << "a chunk size is not a number";
    QTest::newRow("endless chunk size line")
        << withHeader(Reply::ok("1" + QByteArray(4096, ' ') + "\r\n"), "Transfer-Encoding: chunked") << QByteArray()
        << "a chunk size line is longer than 1024 bytes";
    QTest::newRow("chunk longer than its size")
        << withHeader(Reply::ok("2\r\nabc\r\n0\r\n\r\n"), "Transfer-Encoding: chunked") << QByteArray()
        << "a chunk is longer than its size says";
    QTest::newRow("endless head") << Reply::endlessHead("x") << QByteArray()
                                  << "the reply head is larger than 16384 bytes";
    Reply manyHeaders = Reply::ok("x");
    // 2000 "X-Filler: n" lines take at least 13 bytes each with CRLF, over 26000 bytes in all,
    // well past the 16384-byte head limit.
    for (int i = 0; i < 2000; ++i)
        manyHeaders.extraHeaders.append("X-Filler: " + QByteArray::number(i));
    QTest::newRow("many headers") << manyHeaders << QByteArray() << "the reply head is larger than 16384 bytes";
    QTest::newRow("gzip bomb") << Reply::gzipBomb() << QByteArray() << overCap;
    QTest::newRow("corrupt gzip") << withHeader(Reply::ok("not compressed at all"), "Content-Encoding: gzip")
                                  << QByteArray() << "the compressed reply is corrupt";
    Reply cut = Reply::gzipped(atCap);
    // Dropping the last 20 bytes cuts off the gzip trailer, so the failure is an early end and not
    // corruption.
    cut.body.chop(20);
    QTest::newRow("gzip cut short") << cut << QByteArray() << "the compressed reply ends early";
    QTest::newRow("unknown encoding") << withHeader(Reply::ok("x"), "Content-Encoding: br") << QByteArray()
                                      << "the reply is encoded as \"br\"";
    // Two Content-Length values for one body must not yield either of them; the reply fails as a
    // length that is not a number.
    QTest::newRow("two lengths") << withHeader(Reply::ok("abc"), "Content-Length: 4") << QByteArray()
                                 << "the reply's length is not a number";
    // Only the end of errorString is compared, so the leading space and dash are part of the
    // expected text.
    QTest::newRow("HTTP error") << Reply::withStatus(404, "missing") << QByteArray() << " - server replied: Not Found";
    QTest::newRow("closed without answer") << Reply::close() << QByteArray() << "Connection closed";
    QTest::newRow("never answers") << Reply::never() << QByteArray() << "no data received for 50 ms";
    QTest::newRow("silent after the head") << Reply::stall("1.0") << QByteArray() << "no data received for 50 ms";
}

// The bounded client gives what Qt's would, and ends in a clear failure where a server breaks a
// limit or the protocol.
void TestCappedReply::boundedReplies()
{
    QFETCH(FakeHttpServer::Reply, reply);
    QFETCH(QByteArray, expected);
    QFETCH(QString, failure);

    FakeHttpServer server;
    QVERIFY(server.listen());
    server.replyAlways(reply);
    util::BoundedAccessManager manager;
    QNetworkReply* networkReply = manager.get(QNetworkRequest(QUrl(server.baseUrl() + "/checkversion")));
    // The bounded manager hands out its own HttpGetReply subclass and not one of Qt's replies.
    QVERIFY(qobject_cast<util::HttpGetReply*>(networkReply));
    // QSignalSpy on QNetworkAccessManager::finished needs QNetworkReply* registered as a metatype
    // to record the argument.
    qRegisterMetaType<QNetworkReply*>();
    util::CappedReply* capped = util::CappedReply::attach(networkReply, cap);
    // Only the rows of a silent server meet the idle limit: on a loaded machine a long one.
    capped->limitTime({failure.startsWith("no data") ? 50 : 60000, 60000, 1});
    capped->collectBody();
    QSignalSpy managerFinished(&manager, &QNetworkAccessManager::finished);
    QSignalSpy finished(networkReply, &QNetworkReply::finished);
    QVERIFY(finished.wait(60000));

    // Exactly one finished signal from the reply and one from the manager: a failure must not also
    // emit a second finish.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(managerFinished.count(), 1);
    QVERIFY(networkReply->isFinished());
    // A broken limit is reported by CappedReply; any other failure comes from the reply's own
    // errorString.
    const QString reason = capped->exceeded() ? capped->exceededText() : networkReply->errorString();
    if (failure.isEmpty()) {
        QCOMPARE(networkReply->error(), QNetworkReply::NoError);
        QCOMPARE(networkReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(capped->body(), expected);
    } else {
        QVERIFY(networkReply->error() != QNetworkReply::NoError);
        // endsWith allows for a prefix, such as the URL that HTTP errors start with.
        QVERIFY2(reason.endsWith(failure), qPrintable(reason));
    }
    delete networkReply;
}

// What the bounded client asks for: the target as the URL has it, and an uncompressed body.
void TestCappedReply::boundedRequest()
{
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.replyAlways(FakeHttpServer::Reply::ok("x"));
    util::BoundedAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.get(
        QNetworkRequest(QUrl(server.baseUrl() + "/checkversion?version=1.0%20b%26c%23d", QUrl::TolerantMode))));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QVERIFY(finished.wait(60000));

    QCOMPARE(server.requests().size(), 1);
    const FakeHttpServer::Request request = server.requests().first();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.target, QByteArray("/checkversion?version=1.0%20b%26c%23d"));
    // The Host header carries the port as well, since the server listens on an arbitrary one.
    QCOMPARE(request.headers.value("host"), "127.0.0.1:" + QByteArray::number(server.port()));
    // Asking for identity means a compliant server sends the body uncompressed.
    QCOMPARE(request.headers.value("accept-encoding"), QByteArray("identity"));
    QCOMPARE(request.headers.value("connection"), QByteArray("close"));
    // Without a CappedReply the body can be read straight from the reply.
    QCOMPARE(reply->readAll(), QByteArray("x"));
}

void TestCappedReply::boundedBufferHoldsNoMore_data()
{
    QTest::addColumn<FakeHttpServer::Reply>("reply");

    // 4 MiB, half of the 8 MiB cap set below, so only the 4096-byte read buffer holds the data
    // back.
    QTest::newRow("length") << FakeHttpServer::Reply::ok(repeated(4 << 20));
    QTest::newRow("chunked") << withHeader(
        FakeHttpServer::Reply::ok(chunked(repeated(4 << 20), 100000)), "Transfer-Encoding: chunked");
    // Inflated output also has to be handed over no more than one buffer at a time.
    QTest::newRow("gzip") << FakeHttpServer::Reply::gzipped(repeated(4 << 20));
}

// A reader that is slow to take what arrives finds at most the read buffer waiting, and in the
// end the whole body.
void TestCappedReply::boundedBufferHoldsNoMore()
{
    QFETCH(FakeHttpServer::Reply, reply);

    FakeHttpServer server;
    QVERIFY(server.listen());
    server.replyAlways(reply);
    util::BoundedAccessManager manager;
    QNetworkReply* networkReply = manager.get(QNetworkRequest(QUrl(server.baseUrl() + "/downloadfile")));
    // The 8 MiB cap lies above every body here, so any failure would come from buffering and not
    // from the cap.
    util::CappedReply* capped = util::CappedReply::attach(networkReply, 8 << 20, 4096);
    QByteArray received;
    qint64 mostWaiting = 0;
    connect(networkReply, &QNetworkReply::readyRead, this, [&] {
        // The largest amount seen waiting at a readyRead shows whether data piled up beyond the
        // read buffer.
        mostWaiting = qMax(mostWaiting, networkReply->bytesAvailable());
        received += capped->read();
    });
    QSignalSpy finished(networkReply, &QNetworkReply::finished);
    QVERIFY(finished.wait(60000));
    received += capped->read();

    QCOMPARE(networkReply->error(), QNetworkReply::NoError);
    QVERIFY2(mostWaiting <= 4096, qPrintable(QString::number(mostWaiting)));
    QCOMPARE(received, repeated(4 << 20));
    delete networkReply;
}

QTEST_GUILESS_MAIN(TestCappedReply)
#include "tst_cappedreply.moc"
