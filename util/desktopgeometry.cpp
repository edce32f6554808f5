#include "desktopgeometry.h"

#include <QApplication>
#include <QDesktopWidget>

namespace util {

namespace {
const int stackGap = 30;
const int rowGap = 10;
const int floatRightOffset = 300;
const int floatTop = 50;
} // namespace

QSize desktopSize()
{
    return QApplication::desktop()->size();
}

QPoint stackPosition(const QSize& desktop, const QSize& window, int place)
{
    return QPoint(desktop.width() - window.width(), desktop.height() - place * (window.height() + stackGap));
}

QPoint rowPosition(const QSize& desktop, const QSize& window, int index, int count)
{
    const int step = window.width() + rowGap;
    const int left = (desktop.width() - count * step + rowGap) / 2;
    return QPoint(index * step + left, (desktop.height() - window.height()) / 2);
}

QPoint centredPosition(const QSize& desktop, const QSize& window)
{
    return QPoint(desktop.width() / 2 - window.width() / 2, desktop.height() / 2 - window.height() / 2);
}

QPoint floatWindowPosition(const QSize& desktop)
{
    return QPoint(desktop.width() - floatRightOffset, floatTop);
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
