/*
 * Builds a mouse event whose local position is mapped from a screen position and delivers it to
 * the widget at once, without the event queue.
 */
#include "globalmouse.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

void sendMouseAtGlobal(
    QWidget* widget, QEvent::Type type, const QPoint& global, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(widget->mapFromGlobal(global)), QPointF(global), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}
