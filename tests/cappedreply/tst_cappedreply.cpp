#include "cappedreply.h"
#include "fakehttpserver.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>

Q_DECLARE_METATYPE(FakeHttpServer::Reply)

namespace {

const qint64 cap = 64 * 1024;

QByteArray repeated(qint64 size)
{
    QByteArray bytes(int(size), Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char('a' + i % 26);
    return bytes;
}

} // namespace

// A reply read against a cap on the bytes it delivers, with the fake server on a real socket.
class TestCappedReply : public QObject
{
    Q_OBJECT

private slots:
    void collectedBody_data();
    void collectedBody();
    void streamed_data();
    void streamed();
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
    const QString overCap = QStringLiteral("the reply is larger than 65536 bytes");
    QTest::newRow("small") << Reply::ok("1.0.0.5,1.0.0.6") << patient << QByteArray("1.0.0.5,1.0.0.6") << none;
    QTest::newRow("empty") << Reply::ok("") << patient << QByteArray("") << none;
    QTest::newRow("exactly the cap") << Reply::ok(repeated(cap)) << patient << repeated(cap) << none;
    QTest::newRow("one byte over the cap") << Reply::ok(repeated(cap + 1)) << patient << QByteArray() << overCap;
    QTest::newRow("far over the cap") << Reply::ok(repeated(8 * cap)) << patient << QByteArray() << overCap;
    QTest::newRow("endless") << Reply::endless("1.0.0.5,") << patient << QByteArray() << overCap;
    QTest::newRow("gzip within the cap") << Reply::gzipped(repeated(cap)) << patient << repeated(cap) << none;
    // Small on the wire, over the cap once inflated: the cap counts what the program receives.
    QTest::newRow("gzip over the cap once inflated")
        << Reply::gzipped(QByteArray(64 * cap, 'a')) << patient << QByteArray() << overCap;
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
    util::CappedReply* capped = util::CappedReply::attach(networkReply, cap);
    if (limitMs > 0)
        capped->limitTime({limitMs, limitMs, 1024});
    capped->collectBody();
    QCOMPARE(util::CappedReply::of(networkReply), capped);
    QSignalSpy finished(networkReply, &QNetworkReply::finished);
    QVERIFY(finished.wait(60000));

    const bool within = failure.isEmpty();
    QCOMPARE(capped->exceeded(), !within);
    QCOMPARE(networkReply->error() == QNetworkReply::NoError, within);
    QCOMPARE(capped->body(), within ? expected : QByteArray());
    QVERIFY(capped->delivered() <= cap + 1);
    QCOMPARE(capped->exceededText(), failure);
    delete networkReply;
}

void TestCappedReply::streamed_data()
{
    QTest::addColumn<qint64>("size"); // of the body; -1 for an endless one
    QTest::addColumn<bool>("within");

    QTest::newRow("below the cap") << qint64(40 * 1024) << true;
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
    util::CappedReply* capped = util::CappedReply::attach(networkReply, cap, 4096);
    QCOMPARE(networkReply->readBufferSize(), qint64(4096));
    QByteArray received;
    connect(networkReply, &QNetworkReply::readyRead, this, [&] { received += capped->read(); });
    QSignalSpy finished(networkReply, &QNetworkReply::finished);
    QVERIFY(finished.wait(60000));
    received += capped->read();

    QCOMPARE(capped->exceeded(), !within);
    QVERIFY(received.size() <= cap);
    if (within)
        QCOMPARE(received, repeated(size));
    else
        QCOMPARE(networkReply->error(), QNetworkReply::OperationCanceledError);
    delete networkReply;
}

QTEST_GUILESS_MAIN(TestCappedReply)
#include "tst_cappedreply.moc"
