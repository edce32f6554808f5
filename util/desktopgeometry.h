#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QVector>

// Where the program's windows go on the screen. Every function takes the work area it places in
// (a rectangle that may lie anywhere, not only at (0, 0)) and the sizes it needs, and computes
// with C++ integer arithmetic (divisions truncate toward zero), so the callers read the work area
// afresh (util::workArea() in workarea.h) and the results can be checked with plain tables.
namespace util {

// Top-left corner of the warning toast at the 1-based `place` of the stack: toasts touch the work
// area's right edge and stack upwards, the lowest 30 pixels above the bottom edge and each 30
// pixels above the one below. Places beyond stackCapacity() lie above the top edge.
QPoint stackPosition(const QRect& area, const QSize& window, int place);

// How many toasts the stack holds without one crossing the work area's top edge; at least one,
// so that a work area too small for a single toast still shows a warning.
int stackCapacity(const QRect& area, const QSize& window);

// Top-left corner of the window at the 0-based `index` of a row of `count` windows 10 pixels
// apart, the row centred horizontally and every window centred vertically in the work area.
QPoint rowPosition(const QRect& area, const QSize& window, int index, int count);

// How many windows the row holds without running past the work area's left or right edge; at
// least one.
int rowCapacity(const QRect& area, const QSize& window);

// Top-left corner of a window centred in the work area: each half is taken separately and
// truncated (W / 2 - w / 2), as the main window is placed.
QPoint centredPosition(const QRect& area, const QSize& window);

// The same stack and row, keeping clear of the rectangles in `keepClear` (windows that warnings
// must never cover, such as the float window, and for the row the toasts' places): the window
// manager may stack any of them above a toast or card, so only keeping them apart keeps every
// warning whole on the screen. Without anything to keep clear of they are the functions above.
//
// The stack skips the places of the grid above that cross a rectangle to keep clear of: place n
// is the n-th free place from the bottom. Places beyond the free ones continue the grid above the
// top edge (as places beyond stackCapacity do); where no place is free the grid is used as it is,
// so that a warning still shows.
QVector<QRect> freeStackPlaces(const QRect& area, const QSize& window, const QVector<QRect>& keepClear);
QPoint stackPosition(const QRect& area, const QSize& window, int place, const QVector<QRect>& keepClear);
int stackCapacity(const QRect& area, const QSize& window, const QVector<QRect>& keepClear);

// The row stays centred horizontally; vertically it is centred when that keeps it clear,
// otherwise it moves to the nearest height at which it is clear (10 pixels from what it avoids),
// and where there is none it stays centred. It holds as many windows as fit without running past
// the work area's sides and with such a height for the row of every smaller count: at least one.
QPoint rowPosition(const QRect& area, const QSize& window, int index, int count, const QVector<QRect>& keepClear);
int rowCapacity(const QRect& area, const QSize& window, const QVector<QRect>& keepClear);

// What the row of alarm-centre windows keeps clear of beside `keepClear`: the free places of the
// stack of toasts of size `toast`, so that neither kind ever covers the other.
QVector<QRect> rowKeepClear(const QRect& area, const QSize& toast, const QVector<QRect>& keepClear);

// Top-left corner of the float window: 300 pixels left of the work area's right edge, 50 below
// its top edge.
QPoint floatWindowPosition(const QRect& area);

// Top-left corner of a question (a message box) of size `window`, clear of the places of the
// warning windows (toasts of size `toast`, cards of size `card`) and of the float window: centred
// in the part of the work area left of the toast column and the float window and above the card
// row. Where that part is too small for it, it keeps to the work area's left or top edge.
QPoint questionPosition(const QRect& area, const QSize& window, const QSize& toast, const QSize& card);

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
