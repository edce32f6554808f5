/*
 * Pure rules for the main view: whether saved start-up text is still usable, how a subscription
 * list is cut into items, which share address a share type gets, which mouse events pass through
 * to drag the window, and the page calls that carry server text.
 */
#include "browserrules.h"

#include "buildconfig.h"
#include "textescape.h"

#include <QJsonDocument>
#include <QRect>

namespace browserrules {

namespace {
// The top strip of the page from which the window can be dragged while a pop-up is open.
const QRect popupStrip(QPoint(0, 0), QPoint(670, 20));
// The dialog rectangle of the page's modal dialogs.
const QRect modalDialog(QPoint(40, 60), QPoint(620, 420));

// The escaped text goes in with a single arg() call, so a % sign inside it is never read as a
// further placeholder.
QString withText(const char* templ, const QString& text)
{
    return QString::fromLatin1(templ).arg(util::jsStringBody(text));
}
} // namespace

bool initInfoIsFresh(const QString& text, const QDateTime& storedAt, const QDateTime& now)
{
    // A storedAt later than now gives a negative age and so counts as fresh.
    return !text.isEmpty() && storedAt.isValid() && storedAt.secsTo(now) <= initInfoMaxAgeSecs;
}

std::optional<QStringList> splitSubscriptionList(const QString& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    // JSON allows white space around the array; the brackets are the first and last characters
    // of what remains.
    QString inner = text.trimmed();
    inner = inner.mid(1, inner.size() - 2);
    // Example: [{"a":1},{"b":2}] becomes {"a":1}|{"b":2} and splits into two items, while []
    // leaves nothing and gives an empty list.
    inner.replace(QLatin1String("},{"), QLatin1String("}|{"));
    return inner.split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

QUrl shareAddress(int shareType, const QString& content, const QString& url)
{
    QString base;
    // Only types 1 and 2 have a base; any other type gives an empty QUrl.
    if (shareType == 1)
        base = buildconfig::values().shareUrl1;
    else if (shareType == 2)
        base = buildconfig::values().shareUrl2;
    else
        return QUrl();
    // Both values are percent-encoded, so an & or = inside them stays within its own parameter; in
    // StrictMode a malformed result makes the QUrl invalid.
    return QUrl(base
            + QStringLiteral("/share/share.php?title=%1&url=%2")
                  .arg(util::percentEncodeQueryValue(content), util::percentEncodeQueryValue(url)),
        QUrl::StrictMode);
}

bool pressPassesThrough(bool popupOpen, bool modalOpen, const QPoint& pos)
{
    // With only a pop-up open, a press at (300, 10) lies in the strip and passes, one at (300, 30)
    // does not; with a modal open, (30, 30) lies outside the dialog and passes.
    if (popupOpen && popupStrip.contains(pos))
        return true;
    if (modalOpen)
        return !modalDialog.contains(pos);
    return false;
}

bool movePassesThrough(bool popupOpen, bool modalOpen, bool passThrough)
{
    return (!popupOpen && !modalOpen) || passThrough;
}

QString emergencyCancelScript(const QString& text)
{
    // The second argument is always 0.
    return QStringLiteral("w_emergency_cancel('%1', %2);").arg(util::jsStringBody(text), QStringLiteral("0"));
}

QString weatherDebugScript(const QString& text)
{
    return withText("w_weather_debug('%1');", text);
}

QString subscribeEmergencySuccessScript(const QString& text)
{
    return withText("w_subscribeEmergency_success('%1');", text);
}

QString subscribeSuccessScript(const QString& text)
{
    return withText("w_subscribe_success('%1');", text);
}

QString desubscribeSuccessScript(const QString& text)
{
    return withText("w_desubscribe_success(['%1']);", text);
}

QString alertScript(const QString& message)
{
    return withText("alert('%1')", message);
}

} // namespace browserrules
