#include "desktopgeometry.h"

#include <algorithm>

namespace util {

namespace {
const int stackGap = 30;
const int rowGap = 10;
const int floatRightOffset = 300;
const int floatTop = 50;
} // namespace

QPoint stackPosition(const QRect& area, const QSize& window, int place)
{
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
    const int left = (area.width() - count * step + rowGap) / 2;
    return QPoint(area.x() + index * step + left, area.y() + (area.height() - window.height()) / 2);
}

int rowCapacity(const QRect& area, const QSize& window)
{
    return std::max(1, (area.width() + rowGap) / (window.width() + rowGap));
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
    for (const auto& key : keys)
        positions.append({key.progress, QPoint(rest.x() + key.dx, rest.y())});
    return positions;
}

} // namespace util
