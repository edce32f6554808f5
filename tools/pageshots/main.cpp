// nimbra-pageshots OUTPUT_FOLDER
// Renders the index, float, toast and alarm-centre pages with the demo server's data into
// OUTPUT_FOLDER (docs/ in the source tree). Exits non-zero when a page reports a script error.

#include "demodata.h"
#include "pagefixture.h"
#include "pageshot.h"
#include "placecache.h"
#include "recordingbridge.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

namespace {

// The moment the screenshots show.
const QDateTime shotTime(QDate(2024, 7, 16), QTime(14, 20));

// A bridge holding what a user with four places and two warnings in force has.
void fill(RecordingBridge& bridge, demo::Warning* rainstorm)
{
    // Fixing the bridge's clock to shotTime makes every time shown on the pages the same from run
    // to run.
    bridge.now = shotTime;
    bridge.infosText = QString::fromUtf8(demo::initData());
    // Each place adds its subscription text and its weather, cached under placeKey of its id and
    // coordinates and generated for shotTime.
    for (const char* id : {"101010100", "101020100", "101280101", "101050101"}) {
        const demo::Area* area = demo::findArea(QString::fromLatin1(id));
        bridge.subscriptions << QString::fromUtf8(demo::placeText(*area));
        bridge.weatherCache.insert(
            placeKey(area->areaid, area->lat, area->lng), QString::fromUtf8(demo::weatherText(*area, shotTime)));
    }
    // The current place is 101010100, the area main() calls beijing.
    bridge.tovaliCache = QStringLiteral("{\"current\":\"101010100\"}");
    *rainstorm = demo::makeWarning(
        *demo::findArea(QStringLiteral("101010100")), QStringLiteral("02"), 3, shotTime.addSecs(-40 * 60));
    // The issue times of 40 minutes, 3 hours and 5 hours before shotTime give three different
    // ages. The rainstorm warning goes back through the pointer because shoot() needs its id.
    const demo::Warning heat = demo::makeWarning(
        *demo::findArea(QStringLiteral("101280101")), QStringLiteral("07"), 2, shotTime.addSecs(-3 * 3600));
    const demo::Warning lightning = demo::makeWarning(
        *demo::findArea(QStringLiteral("101020100")), QStringLiteral("09"), 1, shotTime.addSecs(-5 * 3600));
    // All three warnings, the rainstorm included, are cached under their own id.
    for (const demo::Warning& w : {*rainstorm, heat, lightning})
        bridge.emergencyCache.insert(w.id, QString::fromUtf8(demo::warningText(w)));
}

bool shoot(const QDir& out, const QString& name, const QString& url, const QSize& size, const QStringList& scripts)
{
    // Each shot builds a fresh bridge, so clicks or state left by one page's scripts cannot reach
    // another shot.
    RecordingBridge bridge;
    demo::Warning rainstorm;
    fill(bridge, &rainstorm);
    QStringList filled;
    // The loop takes each script by value because QString::replace changes the string in place.
    // "$AID" can only be replaced here, once fill has produced the rainstorm id.
    for (QString s : scripts)
        filled << s.replace(QStringLiteral("$AID"), rainstorm.id);
    QStringList errors;
    const QImage image = renderPage(url, size, &bridge, filled, &errors);
    for (const QString& error : errors)
        std::fprintf(stderr, "%s\n", qPrintable(error));
    const QString target = out.filePath(name);
    // A page with script errors is still saved. Only a failed save returns early, while errors
    // make the result false after the path is printed.
    if (!image.save(target, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(target));
        return false;
    }
    std::printf("%s\n", qPrintable(target));
    return errors.isEmpty();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Exit code 2 marks wrong usage, and 1 marks any failed shot.
    if (argc != 2) {
        std::fprintf(stderr, "usage: nimbra-pageshots OUTPUT_FOLDER\n");
        return 2;
    }
    registerShippedPages();
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const demo::Area& beijing = *demo::findArea(QStringLiteral("101010100"));
    // Coordinates are formatted fixed with 8 decimals, so a value of 1.5 becomes "1.50000000".
    const QString floatCall
        = QStringLiteral("w_init(); w_weather('%1', %2, %3);")
              .arg(beijing.areaid, QString::number(beijing.lat, 'f', 8), QString::number(beijing.lng, 'f', 8));
    // The &= lets every shot run even after one fails, while ok remembers the failure.
    bool ok = true;
    ok &= shoot(out, QStringLiteral("screenshot-index.png"), QStringLiteral("html:index.html"), QSize(670, 490),
        {QStringLiteral("initDoNotDisturb()"), QStringLiteral("w_init_infos();")});
    // Setting an input's value fires no key event, so the script calls onkeyup itself to run the
    // search for '江'.
    ok &= shoot(out, QStringLiteral("screenshot-index-add.png"), QStringLiteral("html:index.html"), QSize(670, 490),
        {QStringLiteral("initDoNotDisturb()"), QStringLiteral("w_init_infos();"),
            QStringLiteral("document.getElementById('btn-add').click();"
                           "document.getElementById('add-search').value='江';"
                           "document.getElementById('add-search').onkeyup();")});
    ok &= shoot(out, QStringLiteral("screenshot-index-dnd.png"), QStringLiteral("html:index.html"), QSize(670, 490),
        {QStringLiteral("initDoNotDisturb()"), QStringLiteral("w_init_infos();"),
            QStringLiteral("document.getElementById('btn-dnd').click();")});
    ok &= shoot(
        out, QStringLiteral("screenshot-float.png"), QStringLiteral("res:float.html"), QSize(100, 100), {floatCall});
    // Both alarm pages get "$AID" replaced by the rainstorm warning's id before the script runs.
    ok &= shoot(out, QStringLiteral("screenshot-alarm.png"), QStringLiteral("res:alarm.html"), QSize(280, 180),
        {QStringLiteral("AID='$AID';w_alarm_new();")});
    ok &= shoot(out, QStringLiteral("screenshot-alarmfull.png"), QStringLiteral("res:alarmfull.html"), QSize(320, 240),
        {QStringLiteral("AID='$AID';w_alarm_new();")});
    return ok ? 0 : 1;
}
