/*
 * Checks, row by row, how reminders::answerOf turns a page's QVariant answer into two fields:
 * whether to warn now, and how long to hold the warning, with -1 meaning no hold. Booleans and
 * finite non-negative numbers read as holds. Anything else reads as warn now.
 */
#include "reminderanswer.h"

#include <QtTest>

#include <limits>

class TestReminderAnswer : public QObject
{
    Q_OBJECT

private slots:
    void pageAnswers_data();
    void pageAnswers();
};

void TestReminderAnswer::pageAnswers_data()
{
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<bool>("now");
    QTest::addColumn<int>("heldForMs");

    QTest::newRow("true") << QVariant(true) << true << -1;
    QTest::newRow("false: until the settings change") << QVariant(false) << false << -1;
    QTest::newRow("until the quiet hours end") << QVariant(28800000.0) << false << 28800000;
    // Half a millisecond is expected to become 1, not 0, so a tiny hold is not read as "at once".
    QTest::newRow("a fraction rounds up") << QVariant(0.5) << false << 1;
    QTest::newRow("zero: at once") << QVariant(0.0) << false << 0;
    // A number too large for an int is expected to come back capped at reminders::longestHoldMs
    // rather than wrapped or overflowed.
    QTest::newRow("longer than a day") << QVariant(1e12) << false << reminders::longestHoldMs;
    QTest::newRow("integer") << QVariant(40) << false << 40;
    // No warning is lost to a page that cannot answer.
    QTest::newRow("no answer") << QVariant() << true << -1;
    QTest::newRow("a text") << QVariant(QStringLiteral("later")) << true << -1;
    QTest::newRow("a number as text") << QVariant(QStringLiteral("40")) << true << -1;
    // Negative, NaN and infinite numbers are treated like answers that are not numbers at all:
    // warn now, hold nothing.
    QTest::newRow("negative") << QVariant(-5.0) << true << -1;
    QTest::newRow("not a number") << QVariant(std::numeric_limits<double>::quiet_NaN()) << true << -1;
    QTest::newRow("infinite") << QVariant(std::numeric_limits<double>::infinity()) << true << -1;
}

void TestReminderAnswer::pageAnswers()
{
    QFETCH(QVariant, answer);
    QFETCH(bool, now);
    QFETCH(int, heldForMs);
    const reminders::Answer read = reminders::answerOf(answer);
    QCOMPARE(read.now, now);
    QCOMPARE(read.heldForMs, heldForMs);
}

QTEST_GUILESS_MAIN(TestReminderAnswer)
#include "tst_reminderanswer.moc"
