#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

// The rule by which warning windows of one kind share the room the screen has: one window per
// warning id, at most `room` open at once, and the ones that do not fit wait: the most severe
// warning is served first, and among equally severe ones the oldest request. Pure functions over
// the ids, so that the rule can be checked with tables.
namespace util {

enum class Admission
{
    AlreadyThere, // the id has an open or a waiting window of this kind: nothing more to do
    OpenNow, // there is room and nobody is waiting before it
    Wait, // append the id to the waiting ids
};

// The ids waiting for a window of one kind, in the order they were asked for, each with the level
// last read for it (unknownLevel until then). Whether an id waits is a lookup, not a search: a
// burst of warnings can leave thousands waiting, and every request asks.
class WaitingIds
{
public:
    static constexpr int unknownLevel = 0;

    WaitingIds() = default;
    WaitingIds(const QStringList& ids); // NOLINT: implicit, so that tables can give plain lists

    bool contains(const QString& id) const { return members.contains(id); }
    bool isEmpty() const { return members.isEmpty(); }
    const QStringList& inOrder() const;
    // Appends `id`, its level unknown, unless it waits already.
    void append(const QString& id);
    // Takes `id` out; false when it was not waiting.
    bool remove(const QString& id);
    // Takes out every id for which `drop` holds.
    template <typename Predicate> void removeIf(Predicate drop)
    {
        compact();
        QStringList kept;
        for (const QString& id : qAsConst(order)) {
            if (drop(id))
                members.remove(id);
            else
                kept.append(id);
        }
        order = kept;
    }
    int level(const QString& id) const;
    void setLevel(const QString& id, int level);

private:
    // Drops the ids taken out since the last time from `order`.
    void compact() const;

    // The ids in the order they were asked for. An id taken out stays here until the next
    // compact, so that a burst of cancellations takes out each id in constant time.
    mutable QStringList order;
    mutable int takenOut = 0; // ids taken out of members but still in order
    QHash<QString, int> members; // id -> level
};

// What a new request for `id` does, with the ids of the open windows, those waiting, and room for
// `room` windows.
Admission admission(const QStringList& open, const WaitingIds& waiting, const QString& id, int room);

// The waiting ids (in the order they were asked for) that open now, in the order they open, when
// `openCount` windows are open and there is room for `room`: the most severe first, then the
// oldest. `levels` holds the level of each waiting id (see warningLevel).
QStringList admitted(int openCount, const QStringList& waiting, const QVector<int>& levels, int room);

// The level (1 to 4, the most severe) of a warning text the page holds. A level outside 1 to 4,
// and a text without a readable level, count as 4: a warning is never taken as less severe than
// it may be.
int warningLevel(const QString& warningText);

} // namespace util
