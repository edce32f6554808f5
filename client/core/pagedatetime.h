#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

// The date and time texts that the bridge gives the pages. Each function takes the current time
// as an argument, so it depends on nothing but its arguments. A QDateTime carries its own time
// zone (local time, a fixed offset or a QTimeZone): "local" below means the zone of `now`.
namespace pagedatetime {

// "night" when 18:00:00.000 local time on the UTC date of `now` is strictly earlier than `now`,
// else "day". With an offset of +8 hours that is "day" from 08:00 to 18:00 local time; at
// offsets of -6 hours and further west it is always "day".
QString dayOrNight(const QDateTime& now);

// Seven "MM,dd,0d" texts (month, day, day of the week 01 Monday to 07 Sunday) for `today` and
// the six days after it.
QStringList dayNameList(const QDate& today);

// `now` as "yyyy,MM,dd,d,hh,mm,ss": year, month, day, day of the week (1 to 7), hour, minute,
// second.
QString dateTimeText(const QDateTime& now);

// The whole hours from `date1` ("yyyy-MM-dd hh:mm:ss", read as local time) to `now`, truncated
// toward zero: positive when `date1` lies in the past. 0 for a text that does not match.
int hoursSince(const QString& date1, const QDateTime& now);

} // namespace pagedatetime
