#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>

class QPainter;

// The pieces weather pictures are made of, drawn in a 64 x 64 design space (the caller scales the
// painter). Every piece has a dark outline so that it stays legible on light and dark panels.
namespace glyphs {

const QColor outline(0x37, 0x47, 0x4f);

void sun(QPainter& painter, QPointF centre, qreal radius);
void moon(QPainter& painter, QPointF centre, qreal radius);
void cloud(QPainter& painter, const QRectF& box, const QColor& fill);
// `count` slanted rain drops spread over `area`; `heavy` draws them thicker.
void drops(QPainter& painter, const QRectF& area, int count, bool heavy);
void flakes(QPainter& painter, const QRectF& area, int count);
void bolt(QPainter& painter, QPointF top, qreal height);
void hail(QPainter& painter, const QRectF& area, int count);
void fogLines(QPainter& painter, const QRectF& area, int count, const QColor& colour);
// Horizontal wind streaks ending in a curl.
void windStreaks(QPainter& painter, const QRectF& area, const QColor& colour, int count);
// Dust or sand grains scattered over `area`.
void grains(QPainter& painter, const QRectF& area, const QColor& colour, int count);
// A whirl of dust narrowing downwards.
void funnel(QPainter& painter, const QRectF& area, const QColor& colour);
// A sun dimmed by dust or haze: a plain disc.
void dimSun(QPainter& painter, QPointF centre, qreal radius, const QColor& colour);
void haze(QPainter& painter, const QRectF& area);
void unknown(QPainter& painter, const QRectF& area);

} // namespace glyphs
