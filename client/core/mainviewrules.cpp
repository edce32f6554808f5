#include "mainviewrules.h"

#include "buildconfig.h"
#include "textescape.h"

#include <QJsonDocument>
#include <QRect>

namespace mainviewrules {

namespace {
// The top strip of the page from which the window can be dragged while a pop-up is open.
const QRect popupStrip(QPoint(0, 0), QPoint(670, 20));
// The dialog rectangle of the page's modal dialogs.
const QRect modalDialog(QPoint(40, 60), QPoint(620, 420));
} // namespace

bool initInfoIsFresh(const QString& text, const QDateTime& storedAt, const QDateTime& now)
{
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
    inner.replace(QLatin1String("},{"), QLatin1String("}|{"));
    return inner.split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

QUrl shareAddress(int shareType, const QString& content, const QString& url)
{
    QString base;
    if (shareType == 1)
        base = buildconfig::values().shareUrl1;
    else if (shareType == 2)
        base = buildconfig::values().shareUrl2;
    else
        return QUrl();
    return QUrl(base
            + QStringLiteral("/share/share.php?title=%1&url=%2")
                  .arg(util::percentEncodeQueryValue(content), util::percentEncodeQueryValue(url)),
        QUrl::StrictMode);
}

bool pressPassesThrough(bool popupOpen, bool modalOpen, const QPoint& pos)
{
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

} // namespace mainviewrules
