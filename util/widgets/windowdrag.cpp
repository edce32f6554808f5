/*
 * Ties a window's mouse events to the drag rule: a press stores an offset in the caller's
 * dragPosition, and each move moves the window only when the rule returns a target.
 */
#include "windowdrag.h"

#include "framelessdrag.h"

#include <QMouseEvent>
#include <QWidget>

namespace util {

void dragPress(const QWidget* window, const QMouseEvent* event, QPoint& dragPosition)
{
    dragPosition
        = dragOffsetAfterPress(event->button(), event->globalPos(), window->frameGeometry().topLeft(), dragPosition);
}

void dragMove(QWidget* window, const QMouseEvent* event, const QPoint& dragPosition)
{
    if (const auto target = dragTargetForMove(event->buttons(), event->globalPos(), dragPosition))
        window->move(*target);
}

} // namespace util
