/*
 * Draws the weather picture for a numeric code into the 64 x 64 design space by combining the
 * glyph functions with a fixed set of colours and rectangles. weatherCodes lists which codes to
 * render, and paintWeatherIcon switches on the code to draw each one. Glyphs are painted in call
 * order, so a later glyph covers an earlier one where they overlap. Only cases 0, 1, 3 and 13 call
 * sky, so these are the only pictures that change with night. Any code without a case of its own
 * falls to the unknown glyph.
 */
#include "weathericon.h"

#include "weatherglyphs.h"

#include <QPainter>

namespace {

// Cloud fills. Heavier precipitation codes take later entries: rain goes from greyCloud at 7 and
// 8, to darkCloud at 9 and 10, to stormCloud at 11 and 12.
const QColor lightCloud(0xf5, 0xf7, 0xfa);
const QColor greyCloud(0xb0, 0xbe, 0xc5);
const QColor darkCloud(0x78, 0x90, 0x9c);
const QColor stormCloud(0x54, 0x6e, 0x7a);

// Where the weather falls from a cloud drawn at the top of the picture.
const QRectF belowCloud(12, 42, 40, 18);
// cloudAbove spans y 6 to 40 and belowCloud starts at y 42, so precipitation drawn in belowCloud
// sits just under the cloud's box.
const QRectF cloudAbove(6, 6, 52, 34);

// The moon is scaled to 1.2 times the sun's radius, so code 0 draws a sun of radius 14 by day and
// a moon of radius 16.8 at night.
void sky(QPainter& painter, QPointF centre, qreal radius, bool night)
{
    if (night)
        glyphs::moon(painter, centre, radius * 1.2);
    else
        glyphs::sun(painter, centre, radius);
}

// Shared layout for the plain rain codes: only the drop count, thickness and cloud shade differ
// between callers.
void rain(QPainter& painter, int drops, bool heavy, const QColor& cloudColour)
{
    glyphs::cloud(painter, cloudAbove, cloudColour);
    glyphs::drops(painter, belowCloud, drops, heavy);
}

// Same layout as rain(), with flakes in belowCloud instead of drops.
void snow(QPainter& painter, int flakes, const QColor& cloudColour)
{
    glyphs::cloud(painter, cloudAbove, cloudColour);
    glyphs::flakes(painter, belowCloud, flakes);
}

} // namespace

// 0 to 33 gives 34 codes, and with 53 and 99 there are 36. Code 99 has no case in
// paintWeatherIcon, so it is drawn by the default branch.
QList<int> weatherCodes()
{
    QList<int> codes;
    for (int code = 0; code <= 33; ++code)
        codes << code;
    codes << 53 << 99;
    return codes;
}

void paintWeatherIcon(QPainter& painter, int code, bool night)
{
    switch (code) {
    case 0: // clear
        sky(painter, QPointF(32, 32), 14, night);
        break;
    case 1: // cloudy
        // The sun spans x 12 to 34 and the cloud starts at x 14, y 24, so the cloud drawn next
        // covers the sun's lower right part.
        sky(painter, QPointF(23, 22), 11, night);
        glyphs::cloud(painter, QRectF(14, 24, 46, 30), lightCloud);
        break;
    case 2: // overcast
        glyphs::cloud(painter, QRectF(3, 10, 42, 26), darkCloud);
        glyphs::cloud(painter, QRectF(15, 24, 46, 30), greyCloud);
        break;
    case 3: // shower
        sky(painter, QPointF(18, 16), 9, night);
        glyphs::cloud(painter, QRectF(12, 12, 48, 30), lightCloud);
        glyphs::drops(painter, QRectF(18, 44, 34, 16), 3, false);
        break;
    case 4: // thundershower
        glyphs::cloud(painter, cloudAbove, darkCloud);
        // The bolt starts at y 36 inside the cloud's box and reaches y 60. The two single drops at
        // x 10 to 24 and x 40 to 54 stay clear of it at x 30.
        glyphs::bolt(painter, QPointF(30, 36), 24);
        glyphs::drops(painter, QRectF(10, 44, 14, 14), 1, false);
        glyphs::drops(painter, QRectF(40, 44, 14, 14), 1, false);
        break;
    case 5: // thundershower with hail
        glyphs::cloud(painter, cloudAbove, darkCloud);
        glyphs::bolt(painter, QPointF(30, 36), 24);
        glyphs::hail(painter, QRectF(8, 44, 16, 16), 2);
        glyphs::hail(painter, QRectF(40, 44, 16, 16), 2);
        break;
    case 6: // sleet
        glyphs::cloud(painter, cloudAbove, greyCloud);
        // Sleet splits belowCloud's width in two: drops on x 12 to 32 and one flake on x 34 to 54.
        glyphs::drops(painter, QRectF(12, 42, 20, 18), 2, false);
        glyphs::flakes(painter, QRectF(34, 42, 20, 18), 1);
        break;
    case 7:
        rain(painter, 2, false, greyCloud);
        break; // light rain
    case 8:
        rain(painter, 3, false, greyCloud);
        break; // moderate rain
    case 9:
        rain(painter, 4, false, darkCloud);
        break; // heavy rain
    case 10:
        rain(painter, 4, true, darkCloud);
        break; // storm
    case 11:
        rain(painter, 5, true, stormCloud);
        break; // heavy storm
    case 12:
        rain(painter, 6, true, stormCloud);
        break; // severe storm
    case 13: // snow flurry
        sky(painter, QPointF(18, 16), 9, night);
        glyphs::cloud(painter, QRectF(12, 12, 48, 30), lightCloud);
        glyphs::flakes(painter, QRectF(18, 42, 34, 18), 2);
        break;
    case 14:
        snow(painter, 2, lightCloud);
        break; // light snow
    case 15:
        snow(painter, 3, lightCloud);
        break; // moderate snow
    case 16:
        snow(painter, 4, greyCloud);
        break; // heavy snow
    case 17:
        snow(painter, 5, darkCloud);
        break; // snowstorm
    case 18: // fog
        // This cloud is smaller and higher than cloudAbove, which leaves y 40 to 58 for the fog
        // lines.
        glyphs::cloud(painter, QRectF(10, 6, 44, 28), greyCloud);
        glyphs::fogLines(painter, QRectF(8, 40, 48, 18), 3, QColor(0xcf, 0xd8, 0xdc));
        break;
    case 19: // freezing rain
        glyphs::cloud(painter, cloudAbove, greyCloud);
        glyphs::drops(painter, QRectF(12, 42, 26, 18), 2, false);
        glyphs::hail(painter, QRectF(38, 42, 14, 18), 1);
        break;
    case 20: // duststorm
        glyphs::funnel(painter, QRectF(8, 10, 48, 40), QColor(0xc8, 0x9a, 0x64));
        glyphs::grains(painter, QRectF(4, 48, 56, 12), QColor(0xc8, 0x9a, 0x64), 4);
        break;
    case 21:
        rain(painter, 3, false, greyCloud);
        break; // light to moderate rain
    case 22:
        rain(painter, 4, false, greyCloud);
        break; // moderate to heavy rain
    case 23:
        rain(painter, 5, false, darkCloud);
        break; // heavy rain to storm
    case 24:
        rain(painter, 5, true, darkCloud);
        break; // storm to heavy storm
    case 25:
        rain(painter, 6, true, stormCloud);
        break; // heavy to severe storm
    case 26:
        snow(painter, 3, lightCloud);
        break; // light to moderate snow
    case 27:
        snow(painter, 4, lightCloud);
        break; // moderate to heavy snow
    case 28:
        snow(painter, 5, greyCloud);
        break; // heavy snow to snowstorm
    case 29: // floating dust
        glyphs::dimSun(painter, QPointF(32, 20), 13, QColor(0xe6, 0xcf, 0xa0));
        glyphs::grains(painter, QRectF(6, 36, 52, 24), QColor(0xd7, 0xb9, 0x8e), 7);
        break;
    case 30: // blowing sand
        glyphs::windStreaks(painter, QRectF(6, 14, 50, 22), QColor(0xe0, 0xb0, 0x70), 2);
        glyphs::grains(painter, QRectF(8, 42, 48, 18), QColor(0xe0, 0xb0, 0x70), 5);
        break;
    case 31: // strong sandstorm
        glyphs::funnel(painter, QRectF(6, 6, 52, 44), QColor(0x8d, 0x5a, 0x3a));
        // A one-unit-high box at y 54 leaves room for a single streak under the funnel, which ends
        // at y 50.
        glyphs::windStreaks(painter, QRectF(4, 54, 40, 1), QColor(0x8d, 0x5a, 0x3a), 1);
        break;
    case 32: // dense fog
        glyphs::fogLines(painter, QRectF(6, 14, 52, 36), 5, QColor(0xb0, 0xbe, 0xc5));
        break;
    case 33:
        snow(painter, 3, greyCloud);
        break; // snow
    case 53: // haze
        glyphs::haze(painter, QRectF(8, 6, 48, 52));
        break;
    // Reached by 99 and by every code not listed above, such as 34 to 52.
    default:
        glyphs::unknown(painter, QRectF(8, 8, 48, 48));
        break;
    }
}
