#pragma once

#include <QPoint>

class QMouseEvent;
class QWidget;

// The drag rule of framelessdrag.h applied to a window and its mouse events.
namespace util {

// Updates `dragPosition` from a press event on `window`.
void dragPress(const QWidget* window, const QMouseEvent* event, QPoint& dragPosition);

// Moves `window` for a move event, given its `dragPosition`.
void dragMove(QWidget* window, const QMouseEvent* event, const QPoint& dragPosition);

} // namespace util
