#include "buildconfig.h"
#include "fakepushserver.h"

#include <QtTest>

// The built-in values that keep warnings coming. Tests shorten them through the seam, so nothing
// else would notice a change that silently made the program worse at its one job.
class TestBuildConfig : public QObject
{
    Q_OBJECT

private slots:
    void silenceLimitOutlastsTheServersHeartbeats();
    void newToastShowsAtOnce();
    void seamReplacesAndRestores();
};

// A connection is taken as broken after this long without a frame. The server sends a heartbeat
// after 30 s without other traffic: a limit below three of them would tear down a healthy but
// quiet connection whenever a heartbeat is late, and warnings would be missed while reconnecting.
void TestBuildConfig::silenceLimitOutlastsTheServersHeartbeats()
{
    const int limit = buildconfig::builtIn().silenceLimitMs;
    QVERIFY2(limit >= 3 * FakePushServer::defaultHeartbeatMs, qPrintable(QString::number(limit)));
    QCOMPARE(limit, 90000);
}

// A new warning's toast waits a moment before it first shows (its page is loaded and started by
// then), and no longer: the user learns of a storm within two seconds.
void TestBuildConfig::newToastShowsAtOnce()
{
    QCOMPARE(buildconfig::builtIn().alarmFirstShowDelayMs, 1500);
    QCOMPARE(buildconfig::builtIn().alarmPageStartDelayMs, 1000);
}

void TestBuildConfig::seamReplacesAndRestores()
{
    buildconfig::Values shorter = buildconfig::builtIn();
    shorter.silenceLimitMs = 100;
    {
        const buildconfig::ScopedOverride seam(shorter);
        QCOMPARE(buildconfig::values().silenceLimitMs, 100);
    }
    QCOMPARE(buildconfig::values().silenceLimitMs, buildconfig::builtIn().silenceLimitMs);
}

QTEST_GUILESS_MAIN(TestBuildConfig)
#include "tst_buildconfig.moc"
