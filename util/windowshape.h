#pragma once

#include <QRect>
#include <QVector>

// The outline of a window whose page draws a rounded panel on a transparent ground: without a
// compositing manager the transparent parts show black, so the window takes the panel's outline
// as its shape.
namespace util {

// The panel a page draws: its rectangle in the window and the radius of its corners.
struct RoundedPanel
{
    QRect rect;
    int radius = 0;
};

// The pixels of `panel` as rectangles, one per band of rows of equal width, top to bottom: a
// pixel belongs to the outline when its centre lies inside the rounded rectangle. A radius above
// half the panel's shorter side is taken as that half.
QVector<QRect> roundedOutline(const RoundedPanel& panel);

} // namespace util
