/*
 * Supplies the weather drawing pieces (sun, moon, cloud, rain, snow, lightning, hail, fog, wind,
 * dust, funnel, dim sun and a question mark) used by icon drawing code such as appicons::logo.
 * Every shape gets a dark edge in the shared outline colour. That edge is either a pen around a
 * filled path or a stroke drawn twice, wide in the outline colour and then narrower in the shape
 * colour. Positions are computed from the given centre, radius or area, so the same code works at
 * any size, and several rows alternate items between the top and bottom of their area by index
 * parity. Every function leaves the painter state as it found it.
 */
#include "weatherglyphs.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cmath>

namespace glyphs {

namespace {

QPen outlinePen(qreal width)
{
    return QPen(outline, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A stroke drawn twice, dark and wide first, then light on top, so thin shapes keep an outline.
void outlinedLine(QPainter& painter, QPointF from, QPointF to, qreal width, const QColor& colour)
{
    // Adding 2.2 to the width leaves a 1.1-unit outline on each side of the coloured stroke.
    painter.setPen(QPen(outline, width + 2.2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(from, to);
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(from, to);
}

} // namespace

void sun(QPainter& painter, QPointF centre, qreal radius)
{
    painter.save();
    const QColor ray(0xff, 0x8f, 0x00);
    // Eight rays 45 degrees apart, each running from 1.35 to 1.75 radii out. For example, radius
    // 10 gives rays from 13.5 to 17.5 units from the centre, 2.2 units wide.
    for (int i = 0; i < 8; ++i) {
        const qreal angle = i * M_PI / 4;
        const QPointF direction(qCos(angle), qSin(angle));
        outlinedLine(
            painter, centre + direction * radius * 1.35, centre + direction * radius * 1.75, radius * 0.22, ray);
    }
    // Shifting the gradient centre up and left by 0.3 radius puts the highlight in the disc's
    // upper-left.
    QRadialGradient fill(centre - QPointF(radius, radius) * 0.3, radius * 1.3);
    fill.setColorAt(0, QColor(0xff, 0xe0, 0x66));
    fill.setColorAt(1, QColor(0xff, 0xa7, 0x26));
    painter.setBrush(fill);
    painter.setPen(outlinePen(2));
    painter.drawEllipse(centre, radius, radius);
    painter.restore();
}

void moon(QPainter& painter, QPointF centre, qreal radius)
{
    painter.save();
    QPainterPath disc;
    disc.addEllipse(centre, radius, radius);
    QPainterPath bite;
    // Subtracting a 0.9-radius circle shifted right and up leaves a crescent open towards the
    // upper right.
    bite.addEllipse(centre + QPointF(radius * 0.55, -radius * 0.35), radius * 0.9, radius * 0.9);
    painter.setBrush(QColor(0xff, 0xe0, 0x82));
    painter.setPen(outlinePen(2));
    painter.drawPath(disc.subtracted(bite));
    painter.restore();
}

void cloud(QPainter& painter, const QRectF& box, const QColor& fill)
{
    const qreal x = box.x(), y = box.y(), w = box.width(), h = box.height();
    QPainterPath shape;
    // The base is a rounded bar over the lower 55% of the box. Three circles of different sizes
    // are united with it to form the puffs, and all sizes scale with the box height.
    shape.addRoundedRect(QRectF(x, y + h * 0.45, w, h * 0.55), h * 0.27, h * 0.27);
    QPainterPath part;
    part.addEllipse(QPointF(x + w * 0.30, y + h * 0.55), h * 0.30, h * 0.30);
    shape = shape.united(part);
    part = QPainterPath();
    part.addEllipse(QPointF(x + w * 0.56, y + h * 0.42), h * 0.42, h * 0.42);
    shape = shape.united(part);
    part = QPainterPath();
    part.addEllipse(QPointF(x + w * 0.80, y + h * 0.66), h * 0.28, h * 0.28);
    shape = shape.united(part);

    painter.save();
    QLinearGradient shade(box.topLeft(), box.bottomLeft());
    shade.setColorAt(0, fill.lighter(112));
    shade.setColorAt(1, fill.darker(108));
    painter.setBrush(shade);
    painter.setPen(outlinePen(2.2));
    // simplified() merges the overlapping subpaths, so the outline runs only around the outer edge
    // and not where the puffs meet.
    painter.drawPath(shape.simplified());
    painter.restore();
}

void drops(QPainter& painter, const QRectF& area, int count, bool heavy)
{
    painter.save();
    // Each item sits at the centre of one of count equal slots. For example, width 40 and count 4
    // put drops at x offsets 5, 15, 25 and 35.
    const qreal step = area.width() / count;
    const qreal length = heavy ? 12 : 10;
    const qreal width = heavy ? 4.2 : 3.2;
    for (int i = 0; i < count; ++i) {
        const qreal x = area.left() + step * (i + 0.5);
        // Even drops start at the top and odd drops end at the bottom, which staggers the row.
        const qreal y = area.top() + (i % 2) * (area.height() - length);
        // Each drop slants 5 units from upper right to lower left.
        outlinedLine(painter, QPointF(x + 2.5, y), QPointF(x - 2.5, y + length), width, QColor(0x29, 0x9b, 0xf6));
    }
    painter.restore();
}

void flakes(QPainter& painter, const QRectF& area, int count)
{
    painter.save();
    const qreal step = area.width() / count;
    const qreal arm = 5.2;
    // All outlines are drawn first and all white arms second, so no flake's outline covers a
    // neighbour's white arms.
    for (int pass = 0; pass < 2; ++pass) {
        painter.setPen(pass == 0 ? QPen(outline, 4.6, Qt::SolidLine, Qt::RoundCap)
                                 : QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < count; ++i) {
            const QPointF centre(
                area.left() + step * (i + 0.5), area.top() + arm + (i % 2) * (area.height() - 2 * arm));
            for (int k = 0; k < 3; ++k) {
                const qreal angle = M_PI / 2 + k * M_PI / 3;
                const QPointF d(qCos(angle) * arm, qSin(angle) * arm);
                painter.drawLine(centre - d, centre + d);
            }
        }
    }
    painter.restore();
}

void bolt(QPainter& painter, QPointF top, qreal height)
{
    // The polygon is laid out on a 20-unit grid scaled by u. For example, height 40 doubles every
    // coordinate.
    const qreal u = height / 20;
    QPolygonF shape;
    shape << top + QPointF(2 * u, 0) << top + QPointF(-5 * u, 11 * u) << top + QPointF(0, 11 * u)
          << top + QPointF(-3 * u, 20 * u) << top + QPointF(7 * u, 7 * u) << top + QPointF(2 * u, 7 * u)
          << top + QPointF(6 * u, 0);
    painter.save();
    painter.setBrush(QColor(0xff, 0xd6, 0x00));
    painter.setPen(outlinePen(2));
    painter.drawPolygon(shape);
    painter.restore();
}

void hail(QPainter& painter, const QRectF& area, int count)
{
    painter.save();
    painter.setBrush(QColor(0xe3, 0xf2, 0xfd));
    painter.setPen(outlinePen(1.8));
    const qreal step = area.width() / count;
    for (int i = 0; i < count; ++i) {
        // Stones sit 4 units in from the top or the bottom edge by parity, which is just over
        // their 3.6 radius.
        const QPointF centre(area.left() + step * (i + 0.5), area.top() + 4 + (i % 2) * (area.height() - 8));
        painter.drawEllipse(centre, 3.6, 3.6);
    }
    painter.restore();
}

void fogLines(QPainter& painter, const QRectF& area, int count, const QColor& colour)
{
    painter.save();
    // Lines spread from the top edge to the bottom edge. A single line gets step 0 and sits on the
    // top edge.
    const qreal step = count > 1 ? area.height() / (count - 1) : 0;
    for (int i = 0; i < count; ++i) {
        const qreal y = area.top() + step * i;
        // Every line spans 88% of the width. Even lines touch the left edge and odd lines, shifted
        // by 12%, touch the right.
        const qreal inset = (i % 2) ? area.width() * 0.12 : 0;
        outlinedLine(painter, QPointF(area.left() + inset, y), QPointF(area.right() - area.width() * 0.12 + inset, y),
            4, colour);
    }
    painter.restore();
}

void windStreaks(QPainter& painter, const QRectF& area, const QColor& colour, int count)
{
    painter.save();
    painter.setBrush(Qt::NoBrush);
    const qreal step = count > 1 ? area.height() / (count - 1) : 0;
    for (int i = 0; i < count; ++i) {
        // A single streak is centred vertically instead of sitting on the top edge.
        const qreal y = area.top() + step * i + (count == 1 ? area.height() / 2 : 0);
        // Odd streaks end 20% of the width short of the right edge and start 4 units further
        // right.
        const qreal right = area.right() - (i % 2) * area.width() * 0.2;
        const qreal curl = 5;
        QPainterPath streak(QPointF(area.left() + (i % 2) * 4, y));
        streak.lineTo(right - curl, y);
        // The arc starts at 270 degrees, the curl circle's bottom where the line ends, and sweeps
        // 240 degrees counter-clockwise, curling up round the right side and back over the line.
        streak.arcTo(QRectF(right - 2 * curl, y - 2 * curl, 2 * curl, 2 * curl), 270, 240);
        painter.setPen(QPen(outline, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(streak);
        painter.setPen(QPen(colour, 3.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(streak);
    }
    painter.restore();
}

void grains(QPainter& painter, const QRectF& area, const QColor& colour, int count)
{
    painter.save();
    painter.setPen(QPen(outline, 1.4));
    painter.setBrush(colour);
    for (int i = 0; i < count; ++i) {
        // Multiples of 0.382 and 0.618 of the area, wrapped by fmod within a 3-unit margin,
        // scatter grains without a visible grid. For example, grain 0 sits at (left + 3, top + 3)
        // and, with width 40, grain 1 at x = left + 3 + 15.28.
        const qreal x = area.left() + 3 + std::fmod(i * 0.382 * area.width(), area.width() - 6);
        const qreal y = area.top() + 3 + std::fmod(i * 0.618 * area.height(), area.height() - 6);
        painter.drawEllipse(QPointF(x, y), 2.4, 2.4);
    }
    painter.restore();
}

void funnel(QPainter& painter, const QRectF& area, const QColor& colour)
{
    painter.save();
    const int layers = 5;
    // With layers - 1 gaps, the first layer lies on the top edge and the last on the bottom edge.
    const qreal step = area.height() / (layers - 1);
    for (int i = 0; i < layers; ++i) {
        // Half-widths shrink from 0.5 to 0.14 of the area width over the five layers.
        const qreal half = area.width() * (0.5 - i * 0.09);
        // Centres alternate 3 units left and right and drift 1.5 units right per layer, so the
        // lower layers lean right.
        const qreal centre = area.center().x() + (i % 2 ? 3 : -3) + i * 1.5;
        const qreal y = area.top() + step * i;
        painter.setPen(QPen(outline, 7, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(centre - half, y), QPointF(centre + half, y));
        painter.setPen(QPen(colour, 4.6, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(centre - half, y), QPointF(centre + half, y));
    }
    painter.restore();
}

void dimSun(QPainter& painter, QPointF centre, qreal radius, const QColor& colour)
{
    painter.save();
    painter.setPen(outlinePen(2));
    painter.setBrush(colour);
    painter.drawEllipse(centre, radius, radius);
    painter.restore();
}

void haze(QPainter& painter, const QRectF& area)
{
    // The dim disc sits at 38% of the height and the three fog lines fill the band from 62% to 96%
    // below it.
    dimSun(painter, QPointF(area.center().x(), area.top() + area.height() * 0.38), area.width() * 0.28,
        QColor(0xbc, 0xaa, 0x84));
    fogLines(painter,
        QRectF(area.left() + 4, area.top() + area.height() * 0.62, area.width() - 8, area.height() * 0.34), 3,
        QColor(0xa1, 0x88, 0x7f));
}

void unknown(QPainter& painter, const QRectF& area)
{
    painter.save();
    painter.setPen(outlinePen(2.4));
    painter.setBrush(QColor(0xcf, 0xd8, 0xdc));
    painter.drawEllipse(area.center(), area.width() * 0.42, area.width() * 0.42);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    // The question mark's pixel size is 60% of the area height, and it is centred over a disc
    // whose radius is 42% of the width.
    font.setPixelSize(int(area.height() * 0.6));
    painter.setFont(font);
    painter.setPen(outline);
    painter.drawText(area, Qt::AlignCenter, QStringLiteral("?"));
    painter.restore();
}

} // namespace glyphs
