/*
 * Builds the JavaScript snippets that native code runs in the pages, and the list of page
 * functions and globals they rely on. Every text from a caller goes through literal, which wraps
 * util::jsStringBody in single quotes. callWithText puts such a literal into a template's single
 * %1 with one arg call. Coordinates go in as fixed eight-decimal text, and a queued cancellation
 * is built as compact JSON rather than as a script.
 */
#include "pagescripts.h"

#include "textescape.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace pagescripts {

namespace {

// `text` as a single-quoted JavaScript string literal.
QString literal(const QString& text)
{
    return QLatin1Char('\'') + util::jsStringBody(text) + QLatin1Char('\'');
}

// `templ` with `text` as a literal in place of its one place marker, filled in one pass so that
// place markers in the text stay as they are.
QString callWithText(const char* templ, const QString& text)
{
    // A single arg call fills the lowest marker once and does not rescan what it inserted, so a
    // "%1" inside the text is not substituted again.
    return QString::fromLatin1(templ).arg(literal(text));
}

QString coordinate(double value)
{
    // QString::number always uses the C locale; with 'f' and precision 8, 22.5 becomes
    // "22.50000000".
    return QString::number(value, 'f', 8);
}

} // namespace

QString bridgeName()
{
    return QStringLiteral("BBCaller");
}

QVector<PageEntryPoints> entryPoints()
{
    return {
        {QStringLiteral("html:index.html"),
            {QStringLiteral("w_init_infos"), QStringLiteral("initDoNotDisturb"), QStringLiteral("w_emergency_new"),
                QStringLiteral("w_emergency_cancel"), QStringLiteral("w_subscribeEmergency_success"),
                QStringLiteral("w_weather_new"), QStringLiteral("w_weather_debug"),
                QStringLiteral("w_subscribe_success"), QStringLiteral("w_desubscribe_success"),
                QStringLiteral("toNext"), QStringLiteral("toPrev"), QStringLiteral("alert"),
                QStringLiteral("w_alarm_may_remind"), QStringLiteral("w_connection")},
            {}},
        {QStringLiteral("res:float.html"), {QStringLiteral("w_init"), QStringLiteral("w_weather")}, {}},
        {QStringLiteral("res:alarm.html"), {QStringLiteral("w_alarm_new")}, {QStringLiteral("AID")}},
        {QStringLiteral("res:alarmfull.html"), {QStringLiteral("w_alarm_new")}, {QStringLiteral("AID")}},
    };
}

QString initInfosScript(Form form)
{
    return form == Form::FirstLoad ? QStringLiteral("w_init_infos()") : QStringLiteral("w_init_infos();");
}

QString initDoNotDisturbScript(Form form)
{
    return form == Form::FirstLoad ? QStringLiteral("initDoNotDisturb()") : QStringLiteral("initDoNotDisturb();");
}

QString emergencyNewScript()
{
    return QStringLiteral("w_emergency_new();");
}

QString emergencyCancelScript(const QString& text)
{
    // Both values are filled by one arg call, so nothing in the text can be filled in again or
    // displace the 0.
    return QStringLiteral("w_emergency_cancel(%1, %2);").arg(literal(text), QStringLiteral("0"));
}

QString queuedCancellation(const QString& text)
{
    const QJsonObject entry{{QStringLiteral("cancellation"), text}};
    // QJsonDocument writes the text as an escaped JSON string, so the object parses back to
    // exactly the server's text; Compact leaves out all whitespace.
    return QString::fromUtf8(QJsonDocument(entry).toJson(QJsonDocument::Compact));
}

QString subscribeEmergencySuccessScript(const QString& text)
{
    return callWithText("w_subscribeEmergency_success(%1);", text);
}

QString weatherNewScript()
{
    return QStringLiteral("w_weather_new();");
}

QString weatherDebugScript(const QString& text)
{
    return callWithText("w_weather_debug(%1);", text);
}

QString subscribeSuccessScript(const QString& text)
{
    return callWithText("w_subscribe_success(%1);", text);
}

QString desubscribeSuccessScript(const QString& text)
{
    // The literal sits inside brackets, so the page receives a one-element array holding the text.
    return callWithText("w_desubscribe_success([%1]);", text);
}

QString nextScript()
{
    return QStringLiteral("toNext();");
}

QString prevScript()
{
    return QStringLiteral("toPrev();");
}

QString alertScript(const QString& message)
{
    return callWithText("alert(%1)", message);
}

QString alarmMayRemindScript(const QString& aid)
{
    return callWithText("w_alarm_may_remind(%1)", aid);
}

QString connectionScript(bool connected)
{
    return connected ? QStringLiteral("w_connection(true);") : QStringLiteral("w_connection(false);");
}

QString floatInitScript()
{
    return QStringLiteral("w_init()");
}

QString floatWeatherScript(const QString& aid, double lat, double lng)
{
    return QStringLiteral("w_weather(%1, %2, %3);").arg(literal(aid), coordinate(lat), coordinate(lng));
}

QString alarmPageStartScript(const QString& aid)
{
    // AID is set in the same script just before the call, so w_alarm_new sees the new id.
    return callWithText("AID=%1;w_alarm_new();", aid);
}

} // namespace pagescripts
