/*
 * Draws the program's fixed icons with QPainter into small design spaces that the caller scales.
 * Each function saves and restores the painter, so pen and brush settings do not reach the caller.
 * Outlines use roundPen's round caps and joins. The logo reuses the sun and cloud glyphs, and
 * levelMark takes its fill from levelColour.
 */
#include "appicons.h"

#include "weatherglyphs.h"

#include <QPainter>
#include <QPainterPath>

namespace appicons {

namespace {

QPen roundPen(const QColor& colour, qreal width)
{
    // Round caps and joins keep line ends and corners smooth when the small designs are scaled up.
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

} // namespace

QColor levelColour(int level)
{
    // Levels 1 to 3 have their own colours. Any other value, 4, 0 and negatives included, takes
    // the default.
    switch (level) {
    case 1:
        return QColor(0x1e, 0x6f, 0xd9);
    case 2:
        return QColor(0xe0, 0xa8, 0x00);
    case 3:
        return QColor(0xf0, 0x7c, 0x00);
    default:
        return QColor(0xd8, 0x1e, 0x06);
    }
}

void logo(QPainter& painter)
{
    painter.save();
    // The gradient runs from top to bottom over the full 64-unit design height.
    QLinearGradient fill(0, 0, 0, 64);
    fill.setColorAt(0, QColor(0x4f, 0xc3, 0xf7));
    fill.setColorAt(1, QColor(0x15, 0x65, 0xc0));
    painter.setBrush(fill);
    painter.setPen(roundPen(QColor(0x0d, 0x47, 0xa1), 2));
    // The 2-unit inset keeps the 2-wide outline, which extends 1 unit outside the edge, within the
    // 64 x 64 space.
    painter.drawRoundedRect(QRectF(2, 2, 60, 60), 14, 14);
    painter.restore();
    // Drawn after restore because the glyph functions handle painter state themselves. The cloud
    // comes after the sun so that it covers the sun's lower part.
    glyphs::sun(painter, QPointF(24, 24), 10);
    glyphs::cloud(painter, QRectF(14, 26, 42, 26), QColor(0xf5, 0xf7, 0xfa));
}

void about(QPainter& painter)
{
    painter.save();
    painter.setBrush(QColor(0x1e, 0x88, 0xe5));
    painter.setPen(roundPen(glyphs::outline, 1.6));
    // A radius of 14 around (16, 16) leaves a 2-unit margin for the outline in the 32 x 32 space.
    painter.drawEllipse(QPointF(16, 16), 14, 14);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // A dot above a rounded bar, both white on the disc.
    painter.drawEllipse(QPointF(16, 9), 2.6, 2.6);
    painter.drawRoundedRect(QRectF(13.6, 13, 4.8, 12), 1.5, 1.5);
    painter.restore();
}

void quit(QPainter& painter)
{
    painter.save();
    painter.setBrush(QColor(0xe5, 0x39, 0x35));
    painter.setPen(roundPen(glyphs::outline, 1.6));
    painter.drawEllipse(QPointF(16, 16), 14, 14);
    painter.setPen(roundPen(Qt::white, 3));
    painter.setBrush(Qt::NoBrush);
    // Qt arc angles are in sixteenths of a degree. Starting at 120 degrees with a 300-degree span
    // leaves a 60-degree gap at the top, where the vertical line is drawn.
    painter.drawArc(QRectF(8.5, 9, 15, 15), 120 * 16, 300 * 16);
    painter.drawLine(QPointF(16, 6.5), QPointF(16, 15));
    painter.restore();
}

void floatWindow(QPainter& painter)
{
    painter.save();
    // The desktop: a screen on its stand.
    painter.setBrush(QColor(0xec, 0xef, 0xf1));
    painter.setPen(roundPen(glyphs::outline, 2.2));
    painter.drawRoundedRect(QRectF(2, 4, 28, 19), 2.5, 2.5);
    painter.drawLine(QPointF(16, 23), QPointF(16, 27));
    painter.drawLine(QPointF(10, 28), QPointF(22, 28));
    // The float window in its top-right corner.
    painter.setBrush(QColor(0x1e, 0x88, 0xe5));
    painter.setPen(roundPen(glyphs::outline, 1.4));
    // The inner window spans x 17 to 27.5 and y 6.5 to 17, inside the screen's top-right corner.
    // The dot below is centred on it.
    painter.drawRoundedRect(QRectF(17, 6.5, 10.5, 10.5), 2, 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xff, 0xca, 0x28));
    painter.drawEllipse(QPointF(22.25, 11.75), 2.8, 2.8);
    painter.restore();
}

void rightArrow(QPainter& painter)
{
    painter.save();
    QPolygonF chevron;
    chevron << QPointF(9, 6) << QPointF(25, 24) << QPointF(9, 42);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(roundPen(QColor(0, 0, 0, 110), 9));
    // The shadow is the same chevron, wider and offset by (1, 1.5) in translucent black, drawn
    // before the white stroke so the white stays on top.
    painter.drawPolyline(chevron.translated(1, 1.5));
    painter.setPen(roundPen(Qt::white, 6));
    painter.drawPolyline(chevron);
    painter.restore();
}

void titleButton(QPainter& painter, const QString& kind)
{
    painter.save();
    painter.setPen(roundPen(Qt::white, 1.8));
    painter.setBrush(Qt::NoBrush);
    // A kind not listed here draws nothing, which leaves the image transparent.
    if (kind == QLatin1String("min")) {
        painter.drawLine(QPointF(3.5, 8.5), QPointF(12.5, 8.5));
    } else if (kind == QLatin1String("close")) {
        painter.drawLine(QPointF(4, 4), QPointF(12, 12));
        painter.drawLine(QPointF(12, 4), QPointF(4, 12));
    } else if (kind == QLatin1String("menu")) {
        for (qreal y : {4.0, 8.0, 12.0})
            painter.drawLine(QPointF(3, y), QPointF(13, y));
    } else if (kind == QLatin1String("share")) {
        painter.drawLine(QPointF(4.5, 8), QPointF(11.5, 4));
        painter.drawLine(QPointF(4.5, 8), QPointF(11.5, 12));
        painter.setBrush(Qt::white);
        painter.setPen(Qt::NoPen);
        for (const QPointF& node : {QPointF(4.5, 8), QPointF(11.5, 4), QPointF(11.5, 12)})
            painter.drawEllipse(node, 2.3, 2.3);
    } else if (kind == QLatin1String("add")) {
        painter.drawLine(QPointF(8, 3), QPointF(8, 13));
        painter.drawLine(QPointF(3, 8), QPointF(13, 8));
    } else if (kind == QLatin1String("remove")) {
        // remove swaps the white pen for a grey one.
        painter.setPen(roundPen(QColor(0x90, 0xa4, 0xae), 1.8));
        painter.drawLine(QPointF(5, 5), QPointF(11, 11));
        painter.drawLine(QPointF(11, 5), QPointF(5, 11));
    } else if (kind == QLatin1String("bell")) {
        QPainterPath bell(QPointF(3, 12));
        bell.lineTo(13, 12);
        bell.cubicTo(QPointF(11.5, 10.5), QPointF(12, 9), QPointF(12, 7));
        bell.cubicTo(QPointF(12, 2.5), QPointF(4, 2.5), QPointF(4, 7));
        bell.cubicTo(QPointF(4, 9), QPointF(4.5, 10.5), QPointF(3, 12));
        painter.drawPath(bell);
        painter.drawLine(QPointF(7, 14), QPointF(9, 14));
    }
    painter.restore();
}

void levelMark(QPainter& painter, int level)
{
    painter.save();
    QPolygonF triangle;
    // The triangle's apex is at the top centre (x 24). The white line and dot below form a mark
    // inside it.
    triangle << QPointF(24, 4) << QPointF(45, 42) << QPointF(3, 42);
    painter.setBrush(levelColour(level));
    painter.setPen(roundPen(Qt::white, 3));
    painter.drawPolygon(triangle);
    painter.setPen(roundPen(Qt::white, 5));
    painter.drawLine(QPointF(24, 17), QPointF(24, 29));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(24, 36), 2.8, 2.8);
    painter.restore();
}

} // namespace appicons
