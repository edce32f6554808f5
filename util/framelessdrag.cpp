#include "framelessdrag.h"

#include <QMouseEvent>
#include <QWidget>

namespace util {

QPoint dragOffsetAfterPress(
    Qt::MouseButton button, const QPoint& globalPos, const QPoint& frameTopLeft, const QPoint& currentOffset)
{
    if (button != Qt::LeftButton)
        return currentOffset;
    return globalPos - frameTopLeft;
}

std::optional<QPoint> dragTargetForMove(Qt::MouseButtons buttons, const QPoint& globalPos, const QPoint& offset)
{
    if (!(buttons & Qt::LeftButton))
        return std::nullopt;
    return globalPos - offset;
}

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
