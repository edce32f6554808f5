#pragma once

#include <QList>

class QPainter;

// The weather codes the server texts use, plus 99 for "no data".
QList<int> weatherCodes();

// Draws the picture of weather code `code` into the 64 x 64 design space; `night` puts a moon
// where the day picture has the sun.
void paintWeatherIcon(QPainter& painter, int code, bool night);
