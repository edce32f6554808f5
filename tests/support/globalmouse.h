#pragma once

#include <QEvent>
#include <QPoint>

class QWidget;

// Sends `widget` a mouse event of `type` at the screen position `global` (its local position
// mapped from it), caused by `button` with `buttons` held: what a drag of a frameless window sees.
void sendMouseAtGlobal(
    QWidget* widget, QEvent::Type type, const QPoint& global, Qt::MouseButton button, Qt::MouseButtons buttons);
