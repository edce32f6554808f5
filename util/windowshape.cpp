#include "windowshape.h"

#include <algorithm>
#include <cmath>

namespace util {

namespace {

// How far row `row` (0-based from the nearer of the top and bottom edges) of a corner of radius
// `radius` starts inside the panel's side: the first column whose pixel centre lies in the
// corner's circle.
int cornerInset(int row, int radius)
{
    if (row >= radius)
        return 0;
    const double dy = radius - (row + 0.5);
    const double halfChord = std::sqrt(double(radius) * radius - dy * dy);
    // Pixel column c has its centre at c + 0.5; it is inside when radius - (c + 0.5) <= halfChord.
    return std::max(0, int(std::ceil(radius - halfChord - 0.5)));
}

} // namespace

QVector<QRect> roundedOutline(const RoundedPanel& panel)
{
    const QRect& rect = panel.rect;
    QVector<QRect> bands;
    if (rect.isEmpty())
        return bands;
    const int radius = std::clamp(panel.radius, 0, std::min(rect.width(), rect.height()) / 2);
    for (int row = 0; row < rect.height(); ++row) {
        const int fromEdge = std::min(row, rect.height() - 1 - row);
        const int inset = cornerInset(fromEdge, radius);
        const QRect line(rect.x() + inset, rect.y() + row, rect.width() - 2 * inset, 1);
        if (!bands.isEmpty() && bands.last().x() == line.x() && bands.last().width() == line.width())
            bands.last().setHeight(bands.last().height() + 1);
        else
            bands.append(line);
    }
    return bands;
}

} // namespace util
