/*
 * Builds the date and time texts for the pages from a current time that the caller passes in, so
 * every result depends only on the arguments. The helper inZoneOf rebuilds a wall-clock date and
 * time in the zone that `now` carries. That lets dayOrNight and hoursSince compare instants in the
 * same zone as `now`, not in the system zone.
 */
#include "pagedatetime.h"

#include <QTime>
#include <QTimeZone>

namespace pagedatetime {

namespace {

// `date` and `time` as an instant in the time zone that `zoneOf` carries.
QDateTime inZoneOf(const QDateTime& zoneOf, const QDate& date, const QTime& time)
{
    // Each time spec needs its own constructor: a QTimeZone or a fixed offset has to be copied
    // across explicitly, while local time and UTC pass through as the spec alone.
    switch (zoneOf.timeSpec()) {
    case Qt::TimeZone:
        return QDateTime(date, time, zoneOf.timeZone());
    case Qt::OffsetFromUTC:
        return QDateTime(date, time, Qt::OffsetFromUTC, zoneOf.offsetFromUtc());
    default:
        return QDateTime(date, time, zoneOf.timeSpec());
    }
}

QString padded(int number)
{
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

} // namespace

QString dayOrNight(const QDateTime& now)
{
    // The date is taken in UTC, not in the zone of `now`. At +8 hours and 03:00 local time the UTC
    // date is the day before, whose 18:00 local time has already passed, so the result is "night".
    const QDate utcDate = now.toUTC().date();
    const QDateTime evening = inZoneOf(now, utcDate, QTime(18, 0, 0, 0));
    return evening < now ? QStringLiteral("night") : QStringLiteral("day");
}

QStringList dayNameList(const QDate& today)
{
    QStringList days;
    days.reserve(7);
    QDate day = today;
    for (int i = 0; i < 7; ++i) {
        days << QStringLiteral("%1,%2,%3").arg(padded(day.month()), padded(day.day()), padded(day.dayOfWeek()));
        day = day.addDays(1);
    }
    return days;
}

QString dateTimeText(const QDateTime& now)
{
    const QDate date = now.date();
    const QTime time = now.time();
    return QStringLiteral("%1,%2,%3,%4,%5,%6,%7")
        .arg(QString::number(date.year()), padded(date.month()), padded(date.day()), QString::number(date.dayOfWeek()),
            padded(time.hour()), padded(time.minute()), padded(time.second()));
}

int hoursSince(const QString& date1, const QDateTime& now)
{
    const QDateTime parsed = QDateTime::fromString(date1, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (!parsed.isValid())
        return 0;
    const QDateTime then = inZoneOf(now, parsed.date(), parsed.time());
    const qint64 seconds = then.secsTo(now);
    return static_cast<int>(seconds / 3600);
}

} // namespace pagedatetime
