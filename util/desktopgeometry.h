#pragma once

#include <QPoint>
#include <QSize>
#include <QVector>

// Where the program's windows go on the desktop. Every function takes the sizes it needs and
// computes with C++ integer arithmetic (divisions truncate toward zero), so the callers read the
// desktop size afresh and the results can be checked with plain tables.
namespace util {

// The size of the whole desktop widget (with several screens, the rectangle spanning them all).
QSize desktopSize();

// Top-left corner of the warning toast at the 1-based `place` of the stack: toasts touch the
// desktop's right edge and stack upwards, the lowest 30 pixels above the bottom edge and each 30
// pixels above the one below. There is no upper limit: high places lie above the top edge.
QPoint stackPosition(const QSize& desktop, const QSize& window, int place);

// Top-left corner of the window at the 0-based `index` of a row of `count` windows 10 pixels
// apart, the row centred horizontally and every window centred vertically on the desktop.
QPoint rowPosition(const QSize& desktop, const QSize& window, int index, int count);

// Top-left corner of a window centred on the desktop: each half is taken separately and
// truncated (W / 2 - w / 2), as the main window is placed.
QPoint centredPosition(const QSize& desktop, const QSize& window);

// Top-left corner of the float window: 300 pixels left of the desktop's right edge, 50 down.
QPoint floatWindowPosition(const QSize& desktop);

// One key of a position animation: `progress` from 0 to 1 and the position at it.
struct KeyPosition
{
    double progress;
    QPoint pos;
};

// The 17 keys of the toast's horizontal shake around its place `rest`: it jumps 50 pixels to the
// left, swings through +-50, +-30 and +-20 and settles at `rest`; the vertical coordinate stays.
QVector<KeyPosition> shakeKeyPositions(const QPoint& rest);

} // namespace util
