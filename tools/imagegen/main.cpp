// nimbra-imagegen OUTPUT_FOLDER
// Draws every image of the page set into OUTPUT_FOLDER (resources/images in the source tree).

#include "appicons.h"
#include "clockimages.h"
#include "weathericon.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <functional>

namespace {

// Draws `paint` (which works in a design space of `designWidth` x `designHeight`) into a
// transparent `width` x `height` PNG at `path` under `folder`.
bool save(const QDir& folder, const QString& path, int width, int height, qreal designWidth, qreal designHeight,
    const std::function<void(QPainter&)>& paint)
{
    // Premultiplied ARGB filled with transparency, so pixels the painter leaves untouched stay
    // see-through in the PNG.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter lives in its own block so it ends before image.save(); the image must not be
        // saved while a painter is still active on it.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // Maps design units to pixels. For example, a 64-unit design in a 32 x 32 image scales by
        // 0.5, and in a 128 x 128 image by 2.
        painter.scale(width / designWidth, height / designHeight);
        paint(painter);
    }
    const QString target = folder.filePath(path);
    // Creates subfolders such as weather_icon/ when needed. If that fails, the image.save error
    // below reports it.
    QDir().mkpath(QFileInfo(target).absolutePath());
    if (!image.save(target, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(target));
        return false;
    }
    return true;
}

QString twoDigits(int value)
{
    // Pads to two digits, so 3 becomes 03 and 31 stays 31.
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

bool weatherImages(const QDir& out)
{
    bool ok = true;
    for (int code : weatherCodes()) {
        // Each code gets a day and a night picture, each saved at 128 and at 32 pixels from the
        // same 64-unit drawing. For example, code 3 at night becomes icon_weather_night_03.png.
        for (bool night : {false, true}) {
            const QString name = QStringLiteral("icon_weather_%1_%2.png")
                                     .arg(night ? QStringLiteral("night") : QStringLiteral("day"), twoDigits(code));
            const auto paint = [code, night](QPainter& p) { paintWeatherIcon(p, code, night); };
            // ok &= keeps going after a failure, so every image is still attempted while ok
            // records that something failed.
            ok &= save(out, QStringLiteral("weather_icon/") + name, 128, 128, 64, 64, paint);
            ok &= save(out, QStringLiteral("tray_icon/") + name, 32, 32, 64, 64, paint);
        }
    }
    return ok;
}

bool programImages(const QDir& out)
{
    bool ok = true;
    ok &= save(out, QStringLiteral("about_icon.png"), 64, 64, 64, 64, appicons::logo);
    ok &= save(out, QStringLiteral("logo.png"), 32, 32, 64, 64, appicons::logo);
    // The application icon in the sizes of the desktop's icon theme (installed as "nimbra").
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        ok &= save(out, QStringLiteral("app_icon/nimbra_%1.png").arg(size), size, size, 64, 64, appicons::logo);
    ok &= save(out, QStringLiteral("about.png"), 32, 32, 32, 32, appicons::about);
    ok &= save(out, QStringLiteral("close.png"), 32, 32, 32, 32, appicons::quit);
    ok &= save(out, QStringLiteral("bt_desk.png"), 32, 32, 32, 32, appicons::floatWindow);
    ok &= save(out, QStringLiteral("right.png"), 32, 48, 32, 48, appicons::rightArrow);
    for (const char* kind : {"min", "close", "menu", "share", "add", "remove", "bell"}) {
        const QString name = QString::fromLatin1(kind);
        ok &= save(out, QStringLiteral("ui/bt_%1.png").arg(name), 32, 32, 16, 16,
            [name](QPainter& p) { appicons::titleButton(p, name); });
    }
    for (int level = 1; level <= 4; ++level)
        ok &= save(out, QStringLiteral("alarm/level_%1.png").arg(level), 48, 48, 48, 48,
            [level](QPainter& p) { appicons::levelMark(p, level); });
    return ok;
}

// The clock and temperature window's pictures; its weather image MM shows the code listed here.
bool clockImages(const QDir& out)
{
    bool ok = save(out, QStringLiteral("float/70_static_image.png"), 320, 320, 320, 320,
        [](QPainter& p) { clockimages::background(p, 320); });
    // Each pair maps the window's image number to the weather code it shows. For example, {5, 31}
    // writes 71_live_weather_05.png from code 31's day picture.
    const QList<QPair<int, int>> liveWeather = {{1, 0}, {2, 3}, {3, 1}, {4, 2}, {5, 31}, {6, 20}, {7, 11}, {8, 7},
        {9, 9}, {10, 4}, {11, 14}, {12, 16}, {17, 29}};
    for (const auto& entry : liveWeather) {
        const int code = entry.second;
        ok &= save(out, QStringLiteral("float/71_live_weather_%1.png").arg(twoDigits(entry.first)), 120, 120, 64, 64,
            [code](QPainter& p) { paintWeatherIcon(p, code, false); });
    }
    const QColor hours(Qt::white);
    const QColor minutes(0xbb, 0xde, 0xfb);
    const struct
    {
        const char* prefix;
        QColor colour;
    } families[] = {{"72_clock_hd", hours}, {"73_clock_hu", hours}, {"74_clock_md", minutes}, {"75_clock_mu", minutes}};
    for (int digit = 0; digit <= 9; ++digit) {
        const QString text = QString::number(digit);
        for (const auto& family : families) {
            const QColor colour = family.colour;
            // For example, digit 7 in the first family gives float/72_clock_hd_7.png, drawn at its
            // full 56 x 84 size.
            ok &= save(out, QStringLiteral("float/%1_%2.png").arg(QLatin1String(family.prefix), text), 56, 84, 56, 84,
                [text, colour](QPainter& p) { clockimages::character(p, text, 56, 84, colour); });
        }
        // Drawn 14 pixels wide: the temperature's tens, units and degree sign stand 16 and 14 apart.
        ok &= save(out, QStringLiteral("float/79_centigrade_%1.png").arg(text), 20, 42, 20, 42,
            [text](QPainter& p) { clockimages::character(p, text, 20, 42, QColor(0xff, 0xe0, 0x82)); });
    }
    // The degree sign gets a 28-pixel-wide picture, wider than the 20-pixel digits of the same
    // height.
    ok &= save(out, QStringLiteral("float/79_centigrade_c.png"), 28, 42, 28, 42,
        [](QPainter& p) { clockimages::character(p, QStringLiteral("℃"), 28, 42, QColor(0xff, 0xe0, 0x82)); });
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    // Created before the argument check because font and text drawing need a QGuiApplication.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: nimbra-imagegen OUTPUT_FOLDER\n");
        // Exit code 2 means wrong usage, 1 means at least one image failed, and 0 means all were
        // written.
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // Bitwise & rather than && so all three groups run even when an earlier one failed.
    const bool ok = weatherImages(out) & programImages(out) & clockImages(out);
    return ok ? 0 : 1;
}
