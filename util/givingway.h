#pragma once

#include <QVector>

// The rule by which the most severe warnings are the ones on the screen: when a warning waits for
// a window of one kind and the slots show less severe ones, the least severe open window gives
// way at once and waits again. Pure, so that it can be checked with tables.
namespace util {

// The open windows that give way, as positions in `openLevels` (the levels of the open windows,
// the oldest first), in the order they give way. `waitingLevels` are the levels of the waiting
// warnings, the most severe first; `room` is how many windows fit. A waiting warning takes a free
// slot first; when there is none, the least severe open window (the newest among equally severe
// ones) gives way to it if it is less severe. Equal severity never displaces; a room that shrank
// below the open windows makes nobody give way unless a more severe warning needs the slot.
QVector<int> givingWay(const QVector<int>& openLevels, const QVector<int>& waitingLevels, int room);

} // namespace util
