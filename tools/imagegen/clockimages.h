#pragma once

#include <QColor>
#include <QString>

class QPainter;

// Pictures of the clock and temperature window: its background and its digits.
namespace clockimages {

void background(QPainter& painter, int size);
// One character (a digit or the degree sign) filling a `width` x `height` picture.
void character(QPainter& painter, const QString& text, int width, int height, const QColor& colour);

} // namespace clockimages
