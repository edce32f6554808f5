/*
 * Pure arithmetic for dragging a frameless window; the caller keeps the offset between the press
 * and the moves.
 */
#include "framelessdrag.h"

namespace util {

QPoint dragOffsetAfterPress(
    Qt::MouseButton button, const QPoint& globalPos, const QPoint& frameTopLeft, const QPoint& currentOffset)
{
    if (button != Qt::LeftButton)
        return currentOffset;
    // Press at (500,300) on a frame at (400,250): offset (100,50); a later move to (620,310)
    // targets (520,260).
    return globalPos - frameTopLeft;
}

std::optional<QPoint> dragTargetForMove(Qt::MouseButtons buttons, const QPoint& globalPos, const QPoint& offset)
{
    if (!(buttons & Qt::LeftButton))
        return std::nullopt;
    return globalPos - offset;
}

} // namespace util
