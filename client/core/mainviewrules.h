#pragma once

#include <QDateTime>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The main web view's decisions as pure functions: when stored initialisation data is fresh, how
// the full subscription list is split, the share address, and which mouse events also reach the
// main window.
namespace mainviewrules {

// Initialisation data older than this many seconds is asked for again.
constexpr qint64 initInfoMaxAgeSecs = 432000;

// Whether the stored initialisation `text`, stored at `storedAt`, can be used at `now`: the text
// is not empty, the time is valid and at most five days old (a time in the future counts as fresh).
bool initInfoIsFresh(const QString& text, const QDateTime& storedAt, const QDateTime& now);

// The parts of the server's full subscription list, each one object text exactly as received,
// or nothing when `text` is not a JSON array. The split is textual: the brackets are dropped
// and the text is cut between "}" and "{" of each "},{" ("[]" gives no part).
std::optional<QStringList> splitSubscriptionList(const QString& text);

// The share page of service 1 or 2 for `content` and `url`, each percent-encoded as a query
// value; an empty address for any other service.
QUrl shareAddress(int shareType, const QString& content, const QString& url);

// Whether a press at `pos` (view coordinates) lies in the region that drags the main window
// while the page has a pop-up (`popupOpen`) or a modal dialog (`modalOpen`) open.
bool pressPassesThrough(bool popupOpen, bool modalOpen, const QPoint& pos);

// Whether a mouse move also reaches the main window, given the page's state and whether the
// last press passed through.
bool movePassesThrough(bool popupOpen, bool modalOpen, bool passThrough);

} // namespace mainviewrules
