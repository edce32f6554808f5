/*
 * Computes window places from a work area and window sizes. The plain stack and row functions give
 * grid positions. Their keepClear variants filter the stack grid into free places and move the row
 * to the nearest clear height, falling back to the plain positions when nothing is clear.
 * rowKeepClear adds the free toast places to what the row avoids, and questionPosition fits a box
 * beside the toast column and the float window, above the card row.
 */
#include "desktopgeometry.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace util {

namespace {
const int stackGap = 30;
const int rowGap = 10;
const int floatRightOffset = 300;
const int floatTop = 50;

bool clearOf(const QRect& rect, const QVector<QRect>& keepClear)
{
    return std::none_of(keepClear.begin(), keepClear.end(), [&](const QRect& other) { return rect.intersects(other); });
}

// Whether the row of `count` windows with its top at `top` lies inside the work area's height
// and clear of `keepClear`.
bool rowClearAt(const QRect& area, const QSize& window, int count, int top, const QVector<QRect>& keepClear)
{
    if (top < area.y() || top + window.height() > area.y() + area.height())
        return false;
    for (int index = 0; index < count; ++index) {
        // Each window is tested at its own horizontal place in the row but at the candidate top,
        // since only the height moves.
        const QRect rect(QPoint(rowPosition(area, window, index, count).x(), top), window);
        if (!clearOf(rect, keepClear))
            return false;
    }
    return true;
}

// The top of the row of `count` windows nearest to the centred one at which the row is clear:
// the centred top itself, or a top 10 pixels below or above one of the rectangles; none when
// there is no such top.
std::optional<int> clearRowTop(const QRect& area, const QSize& window, int count, const QVector<QRect>& keepClear)
{
    const int centred = rowPosition(area, window, 0, count).y();
    // The candidates are the centred top, 10 pixels below each rectangle, and a top that leaves 10
    // pixels between the row's bottom and each rectangle's top.
    QVector<int> tops{centred};
    for (const QRect& other : keepClear) {
        tops.append(other.y() + other.height() + rowGap);
        tops.append(other.y() - rowGap - window.height());
    }
    // The stable sort by distance keeps the centred top first and leaves ties in keepClear order,
    // so the first clear candidate is the nearest height.
    std::stable_sort(
        tops.begin(), tops.end(), [centred](int a, int b) { return std::abs(a - centred) < std::abs(b - centred); });
    for (int top : qAsConst(tops)) {
        if (rowClearAt(area, window, count, top, keepClear))
            return top;
    }
    return std::nullopt;
}

} // namespace

QPoint stackPosition(const QRect& area, const QSize& window, int place)
{
    // For example, area (0, 0, 1920, 1040) and a window 300 by 100 give (1620, 910) for place 1,
    // with the toast's bottom 30 pixels above the area's bottom; place 9 gives y = -130, above the
    // top edge.
    return QPoint(
        area.x() + area.width() - window.width(), area.y() + area.height() - place * (window.height() + stackGap));
}

int stackCapacity(const QRect& area, const QSize& window)
{
    return std::max(1, area.height() / (window.height() + stackGap));
}

QPoint rowPosition(const QRect& area, const QSize& window, int index, int count)
{
    const int step = window.width() + rowGap;
    // The row spans count windows and count - 1 gaps. For width 1920, windows 400 wide and count
    // 3: step 410, left (1920 - 1230 + 10) / 2 = 350, so x is 350, 760 and 1170, leaving 350 on
    // each side.
    const int left = (area.width() - count * step + rowGap) / 2;
    return QPoint(area.x() + index * step + left, area.y() + (area.height() - window.height()) / 2);
}

int rowCapacity(const QRect& area, const QSize& window)
{
    // One gap is added to the width because n windows need only n - 1 gaps: (1920 + 10) / 410 = 4.
    return std::max(1, (area.width() + rowGap) / (window.width() + rowGap));
}

QVector<QRect> freeStackPlaces(const QRect& area, const QSize& window, const QVector<QRect>& keepClear)
{
    QVector<QRect> free;
    // Unlike stackCapacity there is no minimum of one, so an area lower than one place has no free
    // places.
    const int places = area.height() / (window.height() + stackGap);
    for (int place = 1; place <= places; ++place) {
        const QRect rect(stackPosition(area, window, place), window);
        if (clearOf(rect, keepClear))
            free.append(rect);
    }
    return free;
}

QPoint stackPosition(const QRect& area, const QSize& window, int place, const QVector<QRect>& keepClear)
{
    const QVector<QRect> free = freeStackPlaces(area, window, keepClear);
    if (free.isEmpty())
        return stackPosition(area, window, place);
    if (place <= free.size())
        return free.at(std::max(place, 1) - 1).topLeft();
    // Beyond the free places: on the grid above the top edge, never in a place kept clear.
    const int gridPlaces = area.height() / (window.height() + stackGap);
    // For example, with 8 grid places of which 6 are free, place 7 goes to grid place 9, the first
    // above the top edge.
    return stackPosition(area, window, gridPlaces + place - free.size());
}

int stackCapacity(const QRect& area, const QSize& window, const QVector<QRect>& keepClear)
{
    return std::max(1, int(freeStackPlaces(area, window, keepClear).size()));
}

QPoint rowPosition(const QRect& area, const QSize& window, int index, int count, const QVector<QRect>& keepClear)
{
    const QPoint centred = rowPosition(area, window, index, count);
    const std::optional<int> top = clearRowTop(area, window, count, keepClear);
    return QPoint(centred.x(), top ? *top : centred.y());
}

int rowCapacity(const QRect& area, const QSize& window, const QVector<QRect>& keepClear)
{
    const int widest = rowCapacity(area, window);
    int count = 0;
    // The count rises until some row length has no clear height, so every shorter row has one.
    while (count < widest && clearRowTop(area, window, count + 1, keepClear))
        ++count;
    return std::max(1, count);
}

QVector<QRect> rowKeepClear(const QRect& area, const QSize& toast, const QVector<QRect>& keepClear)
{
    return keepClear + freeStackPlaces(area, toast, keepClear);
}

QPoint centredPosition(const QRect& area, const QSize& window)
{
    return QPoint(area.x() + area.width() / 2 - window.width() / 2, area.y() + area.height() / 2 - window.height() / 2);
}

QPoint floatWindowPosition(const QRect& area)
{
    return QPoint(area.x() + area.width() - floatRightOffset, area.y() + floatTop);
}

QPoint questionPosition(const QRect& area, const QSize& window, const QSize& toast, const QSize& card)
{
    const int right = std::min(stackPosition(area, toast, 1).x(), floatWindowPosition(area).x());
    const int bottom = rowPosition(area, card, 0, 1).y();
    // For example, a 1920 by 1040 area, toasts 300 wide and cards 400 by 300 give right 1620 and
    // bottom 370, and a 400 by 200 box goes to (610, 85). The max(0, ...) keeps a box that is too
    // big at the left or top edge.
    return QPoint(area.x() + std::max(0, (right - area.x() - window.width()) / 2),
        area.y() + std::max(0, (bottom - area.y() - window.height()) / 2));
}

QVector<KeyPosition> shakeKeyPositions(const QPoint& rest)
{
    static const struct
    {
        double progress;
        int dx;
    } keys[] = {
        {0.0, -50},
        {0.05, 50},
        {0.1, -30},
        {0.15, 30},
        {0.2, -20},
        {0.25, 20},
        {0.4, -50},
        {0.45, 50},
        {0.5, -30},
        {0.55, 30},
        {0.6, -20},
        {0.65, 20},
        {0.7, -30},
        {0.75, 30},
        {0.8, -20},
        {0.85, 20},
        {1.0, 0},
    };
    QVector<KeyPosition> positions;
    // Each key adds only its horizontal offset and keeps the vertical coordinate of rest.
    for (const auto& key : keys)
        positions.append({key.progress, QPoint(rest.x() + key.dx, rest.y())});
    return positions;
}

} // namespace util
