/*
 * Generates HTML pages for warning-window tests. Each page logs every w_alarm_new call with the
 * global AID and the bridge's object name, and it counts mouse presses. When given a close slot,
 * it calls that slot back for ids starting with "close-me". The recorded... getters read those
 * page variables back through evaluateJavaScript.
 */
#include "warningpages.h"

#include "pagefixture.h"

#include <QWebFrame>

namespace warningpages {

QString recordingPage(const QString& title, const QString& closeSlot)
{
    // With an empty closeSlot the %2 placeholder becomes empty and the page only records. With
    // "alarm_close", an id such as "close-me-1" triggers BBCaller.alarm_close(AID, true).
    const QString closeCall = closeSlot.isEmpty()
        ? QString()
        : QStringLiteral("  if (AID.indexOf('close-me') === 0) BBCaller.%1(AID, true);\n").arg(closeSlot);
    return QStringLiteral(
        "<!DOCTYPE html><html><head><meta charset='utf-8'><script>\n"
        "var calls = [];\n"
        "var presses = 0;\n"
        "document.addEventListener('mousedown', function () { presses++; }, false);\n"
        "function w_alarm_new() {\n"
        "  calls.push({aid: AID, bridge: (typeof BBCaller === 'undefined') ? '' : BBCaller.objectName});\n"
        "%2"
        "}\n"
        "</script></head><body style='margin:0'><p>%1</p>"
        "<a id='web' href='http://example.com/warning?id=1&amp;x=2'>web</a> "
        "<a id='file' href='file:///etc/hostname'>file</a></body></html>")
        .arg(title, closeCall);
}

void writeRecordingPages(const FixturePages& pages)
{
    pages.write(QStringLiteral("alarm.html"), recordingPage(QStringLiteral("toast"), QStringLiteral("alarm_close")));
    pages.write(QStringLiteral("alarmfull.html"),
        recordingPage(QStringLiteral("alarm centre"), QStringLiteral("alarm_center_close")));
}

// Gives the ids in the order w_alarm_new ran.
QStringList recordedIds(QWebFrame* frame)
{
    return frame->evaluateJavaScript(QStringLiteral("calls.map(function (c) { return c.aid; })")).toStringList();
}

QStringList recordedBridges(QWebFrame* frame)
{
    return frame->evaluateJavaScript(QStringLiteral("calls.map(function (c) { return c.bridge; })")).toStringList();
}

int recordedPresses(QWebFrame* frame)
{
    return frame->evaluateJavaScript(QStringLiteral("presses")).toInt();
}

} // namespace warningpages
