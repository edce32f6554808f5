#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// What native code says to the pages of the page set: the name under which each page sees the
// bridge, one builder per page function that the program calls, and the list of those functions
// page by page. Every script that a web view of the program runs comes from here; every text is
// pasted into a script as a single-quoted literal through the one quoting helper, so that the
// page receives exactly the text.
namespace pagescripts {

// The name under which the bridge object is published into every page of the set.
QString bridgeName();

// A page of the set and what native code uses in it.
struct PageEntryPoints
{
    // The page's address, e.g. "html:index.html".
    QString page;
    // The page functions native code calls.
    QStringList functions;
    // The globals native code sets before a call.
    QStringList globals;
};

// Every page that native code drives, with its entry points.
QVector<PageEntryPoints> entryPoints();

// The main view's first load runs its calls without the closing semicolon; every later call of
// the same function carries one.
enum class Form
{
    FirstLoad,
    Later
};

// The index page, "html:index.html".
QString initInfosScript(Form form = Form::Later);
QString initDoNotDisturbScript(Form form = Form::Later);
QString emergencyNewScript();
QString emergencyCancelScript(const QString& text);
// How a cancellation (a warning result with a non-zero status) stands in the bridge's warning
// queue among the warnings of its run, so that the page tells it from a warning whatever its text:
// the JSON object {"cancellation": text}, the server's text kept exactly.
QString queuedCancellation(const QString& text);
QString subscribeEmergencySuccessScript(const QString& text);
QString weatherNewScript();
QString weatherDebugScript(const QString& text);
QString subscribeSuccessScript(const QString& text);
QString desubscribeSuccessScript(const QString& text);
QString nextScript();
QString prevScript();
QString alertScript(const QString& message);
// Whether the reminder of warning `aid` may pop up its windows now; the script's value is true or
// false.
QString alarmMayRemindScript(const QString& aid);
// Tells the page whether the push connection is live (its log-in answered) or not.
QString connectionScript(bool connected);

// The float page, "res:float.html". The place's coordinates go in fixed notation with eight
// decimals.
QString floatInitScript();
QString floatWeatherScript(const QString& aid, double lat, double lng);

// The toast and alarm-centre pages: the page's global AID holds exactly the id `aid`, then its
// w_alarm_new() runs.
QString alarmPageStartScript(const QString& aid);

} // namespace pagescripts
