/*
 * Implements the waiting rules for warning windows. WaitingIds keeps a hash for membership and
 * levels beside an order list that is pruned only on demand. admission decides a new request,
 * admitted picks the ids to open by level and age, and warningLevel reads a level from a warning's
 * JSON text.
 */
#include "windowqueue.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>

#include <algorithm>
#include <numeric>

namespace util {

WaitingIds::WaitingIds(const QStringList& ids)
{
    // Going through append keeps a duplicate in the list once, at its first place.
    for (const QString& id : ids)
        append(id);
}

const QStringList& WaitingIds::inOrder() const
{
    compact();
    return order;
}

void WaitingIds::append(const QString& id)
{
    if (members.contains(id))
        return;
    compact(); // an id taken out and asked for again waits at the end, once
    members.insert(id, unknownLevel);
    order.append(id);
}

bool WaitingIds::remove(const QString& id)
{
    // QHash::remove returns how many entries it removed, zero when the id is absent.
    if (!members.remove(id))
        return false;
    ++takenOut;
    return true;
}

void WaitingIds::compact() const
{
    // Without removals since the last pass, order already matches members and nothing is copied.
    if (takenOut == 0)
        return;
    QStringList kept;
    kept.reserve(members.size());
    for (const QString& id : qAsConst(order)) {
        if (members.contains(id))
            kept.append(id);
    }
    order = kept;
    takenOut = 0;
}

int WaitingIds::level(const QString& id) const
{
    // An id that does not wait also reads as unknownLevel.
    return members.value(id, unknownLevel);
}

void WaitingIds::setLevel(const QString& id, int level)
{
    const auto found = members.find(id);
    // An id that does not wait is left out: setting its level never makes it a member.
    if (found != members.end())
        *found = level;
}

Admission admission(const QStringList& open, const WaitingIds& waiting, const QString& id, int room)
{
    if (open.contains(id) || waiting.contains(id))
        return Admission::AlreadyThere;
    // Anyone waiting keeps a new request waiting even when there is room, so a new id never passes
    // the queue.
    if (!waiting.isEmpty() || open.size() >= room)
        return Admission::Wait;
    return Admission::OpenNow;
}

QStringList admitted(int openCount, const QStringList& waiting, const QVector<int>& levels, int room)
{
    // Room minus the open windows, never below zero nor above the waiting count: room 5, 3 open
    // and 10 waiting take 2; room 2 with 3 open takes 0.
    const int take = std::min<int>(waiting.size(), std::max(0, room - openCount));
    QVector<int> order(waiting.size());
    std::iota(order.begin(), order.end(), 0);
    // Only the few that open are put in order: a burst can leave thousands waiting.
    std::partial_sort(order.begin(), order.begin() + take, order.end(), [&](int a, int b) {
        const int levelA = levels.value(a, 4);
        const int levelB = levels.value(b, 4);
        // Higher level first, then lower index; since waiting is oldest first, levels 2, 4, 4 open
        // indices 1, 2, 0.
        return levelA != levelB ? levelA > levelB : a < b;
    });
    QStringList ids;
    for (int i = 0; i < take; ++i)
        ids.append(waiting[order[i]]);
    return ids;
}

int warningLevel(const QString& warningText)
{
    constexpr int mostSevere = 4;
    // A text that is not a JSON object, or has no "level", yields an undefined value here.
    const QJsonValue level = QJsonDocument::fromJson(warningText.toUtf8()).object().value(QStringLiteral("level"));
    // As the pages read it: a number as it is, a text by its leading whole number.
    static const QRegularExpression leadingNumber(QStringLiteral("^\\s*([+-]?\\d+)"));
    const QRegularExpressionMatch leading = leadingNumber.match(level.toString());
    // A string reads by its leading integer, so "3 high" gives 3 and "abc" 0; any other
    // non-integer value gives 0.
    const int n = level.isString() ? (leading.hasMatch() ? leading.captured(1).toInt() : 0) : level.toInt(0);
    // Zero, 5 or -1 all become 4.
    return n >= 1 && n <= mostSevere ? n : mostSevere;
}

} // namespace util
