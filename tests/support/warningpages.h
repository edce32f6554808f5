#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

class FixturePages;
class QWebFrame;

// Fixture versions of the toast and alarm-centre pages ("alarm.html", "alarmfull.html") that
// record what they receive. Each page keeps, in the global `calls`, one entry per call of its
// w_alarm_new(): the page's AID at that moment and the objectName of the "BBCaller" it saw
// ("" when there was none). It counts the mouse presses it receives in `presses` and has two
// links: #web (an http address) and #file (a file address). When the id starts with "close-me",
// w_alarm_new() then closes its own window through the bridge's `closeSlot` (id, save true).
namespace warningpages {

// The page text; `title` goes into the page's body so tests can tell the pages apart.
QString recordingPage(const QString& title, const QString& closeSlot = QString());

// Writes recording versions of "alarm.html" (closing through alarm_close) and "alarmfull.html"
// (closing through alarm_center_close) into `pages`.
void writeRecordingPages(const FixturePages& pages);

// The ids that w_alarm_new() saw in `frame`, in call order.
QStringList recordedIds(QWebFrame* frame);

// The bridge names that w_alarm_new() saw in `frame`, in call order.
QStringList recordedBridges(QWebFrame* frame);

// The number of presses the page in `frame` received.
int recordedPresses(QWebFrame* frame);

} // namespace warningpages
