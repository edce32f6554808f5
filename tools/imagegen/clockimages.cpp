/*
 * Draws the clock window's pictures: a translucent rounded background with a divider line at 58%
 * of its height, and a single character fitted to its picture with a drop shadow. Both functions
 * restore the painter when done.
 */
#include "clockimages.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

namespace clockimages {

void background(QPainter& painter, int size)
{
    painter.save();
    QLinearGradient fill(0, 0, 0, size);
    fill.setColorAt(0, QColor(0x1c, 0x3d, 0x6e, 215));
    fill.setColorAt(1, QColor(0x0b, 0x1f, 0x3a, 230));
    painter.setBrush(fill);
    painter.setPen(QPen(QColor(255, 255, 255, 70), 2));
    painter.drawRoundedRect(QRectF(4, 4, size - 8, size - 8), 28, 28);
    painter.setPen(QPen(QColor(255, 255, 255, 50), 1.5));
    painter.drawLine(QPointF(size * 0.12, size * 0.58), QPointF(size * 0.88, size * 0.58));
    painter.restore();
}

void character(QPainter& painter, const QString& text, int width, int height, const QColor& colour)
{
    painter.save();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    int pixelSize = int(height * 0.92);
    font.setPixelSize(pixelSize);
    // The font shrinks one pixel at a time until the text takes at most 95% of the width, stopping
    // at 6 px. For example, height 84 starts at int(77.28) = 77 px.
    while (pixelSize > 6 && QFontMetricsF(font).horizontalAdvance(text) > width * 0.95)
        font.setPixelSize(--pixelSize);
    painter.setFont(font);
    const QRectF box(0, 0, width, height);
    painter.setPen(QColor(0, 0, 0, 120));
    // The shadow pass is offset by (1.5, 2) in translucent black before the coloured text is drawn
    // on top.
    painter.drawText(box.translated(1.5, 2), Qt::AlignCenter, text);
    painter.setPen(colour);
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
}

} // namespace clockimages
