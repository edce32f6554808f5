#include "givingway.h"

namespace util {

namespace {

// The position in `levels` of the least severe window among those still `open`, the newest among
// equals; -1 when none is open.
int leastSevere(const QVector<int>& levels, const QVector<bool>& open)
{
    int found = -1;
    for (int i = 0; i < levels.size(); ++i) {
        if (open[i] && (found < 0 || levels[i] <= levels[found]))
            found = i;
    }
    return found;
}

} // namespace

QVector<int> givingWay(const QVector<int>& openLevels, const QVector<int>& waitingLevels, int room)
{
    QVector<int> giving;
    QVector<bool> open(openLevels.size(), true);
    int free = room - openLevels.size(); // below 0 when the room shrank
    for (const int waiting : waitingLevels) {
        if (free > 0) {
            --free;
            continue;
        }
        // The slots this warning needs freed, each from a less severe window.
        QVector<int> yielding;
        QVector<bool> left = open;
        for (int need = 1 - free; need > 0; --need) {
            const int least = leastSevere(openLevels, left);
            if (least < 0 || openLevels[least] >= waiting)
                return giving;
            yielding.append(least);
            left[least] = false;
        }
        giving += yielding;
        open = left;
        free = 0;
    }
    return giving;
}

} // namespace util
