/*
 * Pins the pagedatetime helpers with data-driven Qt tests: the day-or-night rule, the week's day
 * list, the comma-separated date-time text and the hour count since a stored time. Most rows build
 * their instant at a fixed UTC offset through at(), so results never depend on the machine's zone.
 * The rows that pass Qt::LocalTime set the process zone first with ScopedLocalZone and keep it
 * until the comparison has run. Each _data slot adds named rows whose columns the matching test
 * slot fetches by name and type, and QTEST_GUILESS_MAIN runs them without a GUI application.
 */
#include "pagedatetime.h"

#include <QTimeZone>
#include <QtTest>

#include <time.h>

namespace {

// An instant given as a local date and time at a fixed offset from UTC (in hours).
QDateTime at(int offsetHours, const QDate& date, const QTime& time)
{
    // The offset is in seconds, so at(8, ...) is UTC+08:00 and at(-5, ...) is UTC-05:00; a fixed
    // offset has no daylight-saving rule that could move the rows.
    return QDateTime(date, time, QTimeZone(offsetHours * 3600));
}

// Pins the process's local time zone (a POSIX TZ text) while it lives.
class ScopedLocalZone
{
public:
    // Records whether TZ was set at all and its old value before overwriting it, so the destructor
    // can tell an empty TZ from an absent one.
    explicit ScopedLocalZone(const QByteArray& tz)
        : hadPrevious(qEnvironmentVariableIsSet("TZ"))
        , previous(qgetenv("TZ"))
    {
        qputenv("TZ", tz);
        // tzset() makes the C library reread TZ; POSIX texts invert the sign, so "CST-8" means
        // UTC+8 and "EST5" means UTC-5.
        tzset();
    }
    ~ScopedLocalZone()
    {
        // Restores the exact prior state, unset if it was unset, then calls tzset() again so later
        // tests see the original zone.
        if (hadPrevious)
            qputenv("TZ", previous);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool hadPrevious;
    QByteArray previous;
};

} // namespace

class TestPageDateTime : public QObject
{
    Q_OBJECT

private slots:
    void dayOrNight_data();
    void dayOrNight();
    void dayOrNightInTheLocalZone_data();
    void dayOrNightInTheLocalZone();
    void dayNameList_data();
    void dayNameList();
    void dateTimeText_data();
    void dateTimeText();
    void hoursSince_data();
    void hoursSince();
    void hoursSinceReadsTheLocalZone();
};

void TestPageDateTime::dayOrNight_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("expected");

    // Rows pin each boundary to the millisecond: 18:00:00.000 is still day, 18:00:00.001 is night.
    // Night rows are those past 18:00 local while the UTC date is still the local date, and those
    // whose UTC date is still the day before; +8 07:59:59 is 23:59:59 UTC the previous day, so
    // night, while 08:00 is 00:00 UTC the same day, so day.
    const QDate d(2015, 3, 7);
    QTest::newRow("+8 18:00:00.000") << at(8, d, QTime(18, 0, 0, 0)) << "day";
    QTest::newRow("+8 18:00:00.001") << at(8, d, QTime(18, 0, 0, 1)) << "night";
    QTest::newRow("+8 23:30") << at(8, d, QTime(23, 30)) << "night";
    QTest::newRow("+8 00:00") << at(8, d, QTime(0, 0)) << "night";
    QTest::newRow("+8 07:59:59") << at(8, d, QTime(7, 59, 59)) << "night";
    QTest::newRow("+8 07:59:59.999") << at(8, d, QTime(7, 59, 59, 999)) << "night";
    QTest::newRow("+8 08:00:00") << at(8, d, QTime(8, 0, 0)) << "day";
    QTest::newRow("+8 12:00") << at(8, d, QTime(12, 0)) << "day";

    // At UTC only the evening is night: midnight through 18:00:00.000 reads as day.
    QTest::newRow("UTC 00:00") << at(0, d, QTime(0, 0)) << "day";
    QTest::newRow("UTC 18:00:00.000") << at(0, d, QTime(18, 0, 0, 0)) << "day";
    QTest::newRow("UTC 18:00:00.001") << at(0, d, QTime(18, 0, 0, 1)) << "night";
    QTest::newRow("UTC 23:59:59.999") << at(0, d, QTime(23, 59, 59, 999)) << "night";
    // Qt::UTC must give the same answer as a zero QTimeZone offset.
    QTest::newRow("UTC spec") << QDateTime(d, QTime(18, 0, 0, 1), Qt::UTC) << "night";
    QTest::newRow("UTC spec evening") << QDateTime(d, QTime(17, 59, 59, 999), Qt::UTC) << "day";

    // -5 19:00 is already 00:00 UTC on the next date, so the evening night ends there rather than
    // at midnight.
    QTest::newRow("-5 06:00") << at(-5, d, QTime(6, 0)) << "day";
    QTest::newRow("-5 18:00:00.000") << at(-5, d, QTime(18, 0, 0, 0)) << "day";
    QTest::newRow("-5 18:00:00.001") << at(-5, d, QTime(18, 0, 0, 1)) << "night";
    QTest::newRow("-5 18:59:59.999") << at(-5, d, QTime(18, 59, 59, 999)) << "night";
    QTest::newRow("-5 19:00") << at(-5, d, QTime(19, 0)) << "day";
    QTest::newRow("-5 23:00") << at(-5, d, QTime(23, 0)) << "day";

    // At -6, 18:00:00.001 local is 00:00:00.001 UTC the next day, so none of these rows is night.
    QTest::newRow("-6 17:59") << at(-6, d, QTime(17, 59)) << "day";
    QTest::newRow("-6 18:00:00.001") << at(-6, d, QTime(18, 0, 0, 1)) << "day";
    QTest::newRow("-6 23:59:59.999") << at(-6, d, QTime(23, 59, 59, 999)) << "day";
    QTest::newRow("-6 00:00") << at(-6, d, QTime(0, 0)) << "day";
    QTest::newRow("-10 20:00") << at(-10, d, QTime(20, 0)) << "day";

    // Qt::OffsetFromUTC with 8 * 3600 seconds must agree with at(8, ...).
    QTest::newRow("offset spec +8 18:00:00.001")
        << QDateTime(d, QTime(18, 0, 0, 1), Qt::OffsetFromUTC, 8 * 3600) << "night";
    QTest::newRow("offset spec +8 08:00") << QDateTime(d, QTime(8, 0), Qt::OffsetFromUTC, 8 * 3600) << "day";
    // Year end, New Year and 29 February follow the same rule as any other day.
    QTest::newRow("+8 year end") << at(8, QDate(2015, 12, 31), QTime(23, 0)) << "night";
    QTest::newRow("+8 new year morning") << at(8, QDate(2016, 1, 1), QTime(8, 0)) << "day";
    QTest::newRow("+8 29 February") << at(8, QDate(2016, 2, 29), QTime(18, 0, 0, 1)) << "night";
}

void TestPageDateTime::dayOrNight()
{
    QFETCH(QDateTime, now);
    QFETCH(QString, expected);
    // A data row with a date or time that does not exist would give an invalid QDateTime; this
    // catches it before the comparison.
    QVERIFY(now.isValid());
    QCOMPARE(pagedatetime::dayOrNight(now), expected);
}

void TestPageDateTime::dayOrNightInTheLocalZone_data()
{
    // The program passes the current local time: the machine's time zone decides.
    QTest::addColumn<QByteArray>("tz");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("expected");

    // Repeats offset rows through the local zone so both routes agree: "CST-8" is UTC+8, "UTC0" is
    // UTC, "EST5" is UTC-5 and "CST6" is UTC-6.
    QTest::newRow("+8 18:00:00.000") << QByteArray("CST-8") << QTime(18, 0, 0, 0) << "day";
    QTest::newRow("+8 18:00:00.001") << QByteArray("CST-8") << QTime(18, 0, 0, 1) << "night";
    QTest::newRow("+8 07:59:59") << QByteArray("CST-8") << QTime(7, 59, 59) << "night";
    QTest::newRow("+8 08:00:00") << QByteArray("CST-8") << QTime(8, 0, 0) << "day";
    QTest::newRow("UTC 18:00:00.001") << QByteArray("UTC0") << QTime(18, 0, 0, 1) << "night";
    QTest::newRow("-5 18:30") << QByteArray("EST5") << QTime(18, 30) << "night";
    QTest::newRow("-5 19:30") << QByteArray("EST5") << QTime(19, 30) << "day";
    QTest::newRow("-6 18:30") << QByteArray("CST6") << QTime(18, 30) << "day";
}

void TestPageDateTime::dayOrNightInTheLocalZone()
{
    QFETCH(QByteArray, tz);
    QFETCH(QTime, time);
    QFETCH(QString, expected);

    // The zone is set before the LocalTime QDateTime is built and lives until the comparison; if
    // QCOMPARE fails and returns, the destructor still restores TZ.
    ScopedLocalZone zone(tz);
    const QDateTime now(QDate(2015, 3, 7), time, Qt::LocalTime);
    QCOMPARE(pagedatetime::dayOrNight(now), expected);
}

void TestPageDateTime::dayNameList_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QStringList>("expected");

    // Each entry is "MM,dd,0d" for today and the six days after, with the ISO weekday zero-padded,
    // 01 Monday to 07 Sunday: 7 March 2015 is a Saturday, hence "03,07,06". The other rows cross a
    // month end, a year end and February in leap and common years.
    QTest::newRow("Saturday 7 March") << QDate(
        2015, 3, 7) << QStringList{"03,07,06", "03,08,07", "03,09,01", "03,10,02", "03,11,03", "03,12,04", "03,13,05"};
    QTest::newRow("month end") << QDate(
        2015, 3, 28) << QStringList{"03,28,06", "03,29,07", "03,30,01", "03,31,02", "04,01,03", "04,02,04", "04,03,05"};
    QTest::newRow("year end") << QDate(2015, 12,
        28) << QStringList{"12,28,01", "12,29,02", "12,30,03", "12,31,04", "01,01,05", "01,02,06", "01,03,07"};
    QTest::newRow("leap February") << QDate(
        2016, 2, 26) << QStringList{"02,26,05", "02,27,06", "02,28,07", "02,29,01", "03,01,02", "03,02,03", "03,03,04"};
    QTest::newRow("29 February") << QDate(
        2016, 2, 29) << QStringList{"02,29,01", "03,01,02", "03,02,03", "03,03,04", "03,04,05", "03,05,06", "03,06,07"};
    QTest::newRow("common February") << QDate(
        2015, 2, 26) << QStringList{"02,26,04", "02,27,05", "02,28,06", "03,01,07", "03,02,01", "03,03,02", "03,04,03"};
}

void TestPageDateTime::dayNameList()
{
    QFETCH(QDate, today);
    QFETCH(QStringList, expected);
    QCOMPARE(pagedatetime::dayNameList(today), expected);
}

void TestPageDateTime::dateTimeText_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("expected");

    // Fields are year, month, day, one-digit ISO weekday, hour, minute, second; month, day and
    // time are zero-padded.
    QTest::newRow("Saturday morning") << at(8, QDate(2015, 3, 7), QTime(9, 5, 2)) << "2015,03,07,6,09,05,02";
    QTest::newRow("Sunday midnight") << at(8, QDate(2015, 12, 27), QTime(0, 0, 0)) << "2015,12,27,7,00,00,00";
    QTest::newRow("29 February") << at(0, QDate(2016, 2, 29), QTime(23, 59, 59)) << "2016,02,29,1,23,59,59";
    // The year is written without padding, and the weekday of year 987 comes from QDate itself
    // rather than being written out.
    QTest::newRow("year not padded") << at(0, QDate(987, 1, 2), QTime(3, 4, 5))
                                     << "987,01,02," + QString::number(QDate(987, 1, 2).dayOfWeek()) + ",03,04,05";
    // 20:00 UTC moved to +8 is 04:00 on Sunday 8 March, so the fields must be read in the zone now
    // carries, not in UTC.
    QTest::newRow("fields in the zone of now")
        << QDateTime(QDate(2015, 3, 7), QTime(20, 0), Qt::UTC).toTimeZone(QTimeZone(8 * 3600))
        << "2015,03,08,7,04,00,00";
}

void TestPageDateTime::dateTimeText()
{
    QFETCH(QDateTime, now);
    QFETCH(QString, expected);
    QCOMPARE(pagedatetime::dateTimeText(now), expected);
}

void TestPageDateTime::hoursSince_data()
{
    QTest::addColumn<QString>("date1");
    QTest::addColumn<int>("expected");

    // The text is "yyyy-MM-dd HH:mm:ss", read in now's zone, and the result is whole hours
    // truncated toward zero: 3599 s ago gives 0, 3600 s gives 1, 90 min ahead gives -1 and 59 min
    // ahead gives 0. 2015-03-05 11:59:59 is 48 h 1 s back, so 48; a year back is 365 × 24 = 8760;
    // a year ahead spans 29 February 2016, 366 × 24 = 8784.
    QTest::newRow("now") << "2015-03-07 12:00:00" << 0;
    QTest::newRow("3599 seconds ago") << "2015-03-07 11:00:01" << 0;
    QTest::newRow("3600 seconds ago") << "2015-03-07 11:00:00" << 1;
    QTest::newRow("two days ago") << "2015-03-05 11:59:59" << 48;
    QTest::newRow("across a year") << "2014-03-07 12:00:00" << 8760;
    QTest::newRow("a leap year ahead") << "2016-03-07 12:00:00" << -8784;
    QTest::newRow("90 minutes ahead") << "2015-03-07 13:30:00" << -1;
    QTest::newRow("59 minutes ahead") << "2015-03-07 12:59:00" << 0;
    // Any text not exactly in that form, or naming a day or hour that does not exist, gives 0, the
    // same as the current time.
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("slashes") << "2015/03/07 11:00:00" << 0;
    QTest::newRow("T separator") << "2015-03-07T11:00:00" << 0;
    QTest::newRow("no seconds") << "2015-03-07 11:00" << 0;
    QTest::newRow("no such day") << "2015-02-29 00:00:00" << 0;
    QTest::newRow("no such hour") << "2015-03-07 25:00:00" << 0;
    QTest::newRow("words") << "yesterday" << 0;
}

void TestPageDateTime::hoursSince()
{
    QFETCH(QString, date1);
    QFETCH(int, expected);
    // Every row counts from 12:00 at +8, and the texts are read as +8 local times.
    const QDateTime now = at(8, QDate(2015, 3, 7), QTime(12, 0, 0));
    QCOMPARE(pagedatetime::hoursSince(date1, now), expected);
}

void TestPageDateTime::hoursSinceReadsTheLocalZone()
{
    // The text is a local time in the zone of `now`, not UTC: at 12:00 (+8), 10:00 is two hours ago.
    QCOMPARE(
        pagedatetime::hoursSince(QStringLiteral("2015-03-07 10:00:00"), at(8, QDate(2015, 3, 7), QTime(12, 0))), 2);
    // The same text against 12:00 at -5 is still two hours, since the text follows now's zone and
    // not a fixed one.
    QCOMPARE(
        pagedatetime::hoursSince(QStringLiteral("2015-03-07 10:00:00"), at(-5, QDate(2015, 3, 7), QTime(12, 0))), 2);

    // Under CST-8, LocalTime 12:00 is 04:00 UTC; toUTC() makes the text read as UTC, so 10:00 is
    // six hours after 04:00 and the result is -6.
    ScopedLocalZone zone("CST-8");
    const QDateTime now(QDate(2015, 3, 7), QTime(12, 0), Qt::LocalTime);
    QCOMPARE(pagedatetime::hoursSince(QStringLiteral("2015-03-07 10:00:00"), now), 2);
    QCOMPARE(pagedatetime::hoursSince(QStringLiteral("2015-03-07 10:00:00"), now.toUTC()), -6);
}

QTEST_GUILESS_MAIN(TestPageDateTime)
#include "tst_pagedatetime.moc"
