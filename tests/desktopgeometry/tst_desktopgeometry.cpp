/*
 * Table tests for the util functions that place windows in a screen's work area. Toasts (280 x
 * 180) stack upward from the bottom-right corner, cards (320 x 240) sit in a centred row, a main
 * window is centred, a 100 x 100 float window sits near the top right, and a question is placed
 * clear of them all. Each _data slot lists areas and expected points, and the slot after it calls
 * one function and compares the result. The later tests pass float-window rectangles, and
 * rowKeepClear's result for them, into the same functions so toasts and cards move aside. Those
 * tests check invariants over every place a capacity function reports, not fixed points.
 */
#include "desktopgeometry.h"

#include <QtTest>

// The window positions as tables: a 1920 x 1080 screen, the 800 x 600 screen of the offscreen
// platform, odd sizes and rows wider than the work area, where C++ division truncates toward zero,
// and work areas smaller than their screen and away from (0, 0), as panels leave them.
class TestDesktopGeometry : public QObject
{
    Q_OBJECT

private slots:
    void stackPosition_data();
    void stackPosition();
    void rowPosition_data();
    void rowPosition();
    void centredPosition_data();
    void centredPosition();
    void floatWindowPosition_data();
    void floatWindowPosition();
    void stackCapacity_data();
    void stackCapacity();
    void rowCapacity_data();
    void rowCapacity();
    void windowsWithinCapacityStayInTheWorkArea_data();
    void windowsWithinCapacityStayInTheWorkArea();
    void shakeKeysSwingAroundTheRestingPlace();
    void warningsKeepClearOfTheFloatWindowAndEachOther_data();
    void warningsKeepClearOfTheFloatWindowAndEachOther();
    void roomBesideTheFloatWindow_data();
    void roomBesideTheFloatWindow();
    void placesBesideTheFloatWindow_data();
    void placesBesideTheFloatWindow();
    void questionPosition_data();
    void questionPosition();
};

namespace {
// Window sizes shared by every table; each expected point below follows from them.
const QSize toast(280, 180);
const QSize centreWindow(320, 240);
const QSize mainWindow(670, 490);

QRect whole(int width, int height)
{
    return QRect(0, 0, width, height);
}

// 1920 x 1080 with a 40-pixel panel at the bottom and a 60-pixel one on the left.
const QRect panelled(60, 0, 1860, 1040);
// 1280 x 1024 with a 32-pixel panel at the top and a 48-pixel dock on the right.
const QRect topPanel(0, 32, 1232, 992);
// A second screen to the right of a first one, with a 30-pixel panel at its top.
const QRect rightScreen(1920, 30, 1280, 994);
// 1280 x 800 with a 28-pixel panel at the top.
const QRect laptopPanel(0, 28, 1280, 772);

// Must match the 100 x 100 size written out in questionPosition's last check.
const QSize floatWindow(100, 100);

// The float window where the program first puts it in `area`.
QRect floatAtStart(const QRect& area)
{
    // On 1920 x 1080 this gives the rectangle 1620,50 100x100, per floatWindowPosition's table.
    return QRect(util::floatWindowPosition(area), floatWindow);
}

// The float window dragged by the user to `pos`.
QRect floatAt(const QPoint& pos)
{
    return QRect(pos, floatWindow);
}

// Names a window in failure messages, for example toast 2 at 1640,660 280x180.
QString describe(const char* kind, int index, const QRect& rect)
{
    return QStringLiteral("%1 %2 at %3,%4 %5x%6")
        .arg(QLatin1String(kind))
        .arg(index)
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height());
}
} // namespace

void TestDesktopGeometry::stackPosition_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<int>("place");
    QTest::addColumn<QPoint>("expected");

    // The points follow x = right edge − 280 and y = bottom − place × 210, where 210 is the
    // 180-pixel toast plus 30. Place 2 on 1080 gives 1080 − 420 = 660, and place 6 gives −180,
    // above the top.
    QTest::newRow("1920x1080 place 1") << whole(1920, 1080) << 1 << QPoint(1640, 870);
    QTest::newRow("1920x1080 place 2") << whole(1920, 1080) << 2 << QPoint(1640, 660);
    QTest::newRow("1920x1080 place 3") << whole(1920, 1080) << 3 << QPoint(1640, 450);
    QTest::newRow("1920x1080 place 6 above the top") << whole(1920, 1080) << 6 << QPoint(1640, -180);
    QTest::newRow("offscreen place 1") << whole(800, 600) << 1 << QPoint(520, 390);
    QTest::newRow("offscreen place 3 above the top") << whole(800, 600) << 3 << QPoint(520, -30);
    // The work area's edges count, not the screen's: 60 + 1860 − 280 = 1640 across and 1040 − 210
    // = 830 down.
    QTest::newRow("bottom panel place 1") << panelled << 1 << QPoint(1640, 830);
    QTest::newRow("bottom panel place 4") << panelled << 4 << QPoint(1640, 200);
    QTest::newRow("top panel and dock place 1") << topPanel << 1 << QPoint(952, 814);
    QTest::newRow("top panel and dock place 4") << topPanel << 4 << QPoint(952, 184);
    QTest::newRow("second screen place 1") << rightScreen << 1 << QPoint(2920, 814);
}

void TestDesktopGeometry::stackPosition()
{
    QFETCH(QRect, area);
    QFETCH(int, place);
    QFETCH(QPoint, expected);
    QCOMPARE(util::stackPosition(area, toast, place), expected);
}

void TestDesktopGeometry::rowPosition_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("count");
    QTest::addColumn<QPoint>("expected");

    // A row of n cards is n × 320 wide plus 10 between neighbours, centred. Two cards take 650, so
    // the first starts at (1920 − 650) / 2 = 635 and the second 330 later, at 965. The row's top
    // is (1080 − 240) / 2 = 420.
    QTest::newRow("one of one") << whole(1920, 1080) << 0 << 1 << QPoint(800, 420);
    QTest::newRow("first of two") << whole(1920, 1080) << 0 << 2 << QPoint(635, 420);
    QTest::newRow("second of two") << whole(1920, 1080) << 1 << 2 << QPoint(965, 420);
    QTest::newRow("first of three") << whole(1920, 1080) << 0 << 3 << QPoint(470, 420);
    QTest::newRow("second of three") << whole(1920, 1080) << 1 << 3 << QPoint(800, 420);
    QTest::newRow("third of three") << whole(1920, 1080) << 2 << 3 << QPoint(1130, 420);
    QTest::newRow("six start left of the edge") << whole(1920, 1080) << 0 << 6 << QPoint(-25, 420);
    // Six cards take 1970, so (1695 − 1970) / 2 = −275 / 2, which truncates toward zero to −137
    // rather than −138.
    QTest::newRow("-275 / 2 truncates to -137") << whole(1695, 1080) << 0 << 6 << QPoint(-137, 420);
    QTest::newRow("odd height truncates") << whole(1920, 1081) << 0 << 1 << QPoint(800, 420);
    QTest::newRow("-139 / 2 truncates to -69") << whole(1920, 101) << 0 << 1 << QPoint(800, -69);
    QTest::newRow("offscreen one of one") << whole(800, 600) << 0 << 1 << QPoint(240, 180);
    QTest::newRow("offscreen second of two") << whole(800, 600) << 1 << 2 << QPoint(405, 180);
    QTest::newRow("offscreen first of three") << whole(800, 600) << 0 << 3 << QPoint(-90, 180);
    QTest::newRow("offscreen third of three") << whole(800, 600) << 2 << 3 << QPoint(570, 180);
    QTest::newRow("left panel one of one") << panelled << 0 << 1 << QPoint(830, 400);
    QTest::newRow("left panel first of five") << panelled << 0 << 5 << QPoint(170, 400);
    // The area's origin is added: 291 + 330 = 621 across and 32 + (992 − 240) / 2 = 408 down.
    QTest::newRow("top panel second of two") << topPanel << 1 << 2 << QPoint(621, 408);
    QTest::newRow("second screen one of one") << rightScreen << 0 << 1 << QPoint(2400, 407);
}

void TestDesktopGeometry::rowPosition()
{
    QFETCH(QRect, area);
    QFETCH(int, index);
    QFETCH(int, count);
    QFETCH(QPoint, expected);
    QCOMPARE(util::rowPosition(area, centreWindow, index, count), expected);
}

void TestDesktopGeometry::centredPosition_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QPoint>("expected");

    // Each axis halves the area and the window separately, both truncated: 960 − 335 = 625 and 540
    // − 245 = 295.
    QTest::newRow("1920x1080") << whole(1920, 1080) << mainWindow << QPoint(625, 295);
    QTest::newRow("odd desktop width") << whole(1921, 1081) << mainWindow << QPoint(625, 295);
    // A 671-wide window gives 960 − 335 = 625, whereas (1920 − 671) / 2 would give 624. This row
    // pins down the halves-apart form.
    QTest::newRow("halves truncated apart") << whole(1920, 1080) << QSize(671, 491) << QPoint(625, 295);
    QTest::newRow("offscreen") << whole(800, 600) << mainWindow << QPoint(65, 55);
    QTest::newRow("left and bottom panels") << panelled << mainWindow << QPoint(655, 275);
    QTest::newRow("top panel and dock") << topPanel << mainWindow << QPoint(281, 283);
    QTest::newRow("second screen") << rightScreen << mainWindow << QPoint(2225, 282);
    // A window larger than the area starts left of and above the origin: 300 − 335 = −35 and 200 −
    // 245 = −45.
    QTest::newRow("work area smaller than the window") << whole(600, 400) << mainWindow << QPoint(-35, -45);
}

void TestDesktopGeometry::centredPosition()
{
    QFETCH(QRect, area);
    QFETCH(QSize, window);
    QFETCH(QPoint, expected);
    QCOMPARE(util::centredPosition(area, window), expected);
}

void TestDesktopGeometry::floatWindowPosition_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QPoint>("expected");

    // The expected point is 300 in from the right edge and 50 below the top: 1920 − 300 = 1620. A
    // 200-wide area gives −100.
    QTest::newRow("1920x1080") << whole(1920, 1080) << QPoint(1620, 50);
    QTest::newRow("offscreen") << whole(800, 600) << QPoint(500, 50);
    QTest::newRow("narrower than 300") << whole(200, 150) << QPoint(-100, 50);
    QTest::newRow("top panel and dock") << topPanel << QPoint(932, 82);
    QTest::newRow("second screen") << rightScreen << QPoint(2900, 80);
}

void TestDesktopGeometry::floatWindowPosition()
{
    QFETCH(QRect, area);
    QFETCH(QPoint, expected);
    QCOMPARE(util::floatWindowPosition(area), expected);
}

void TestDesktopGeometry::stackCapacity_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<int>("expected");

    // The counts follow height / 210, with at least one. 1080 / 210 is 5. 840 gives exactly 4,
    // with place 4 at y 0, and 839 gives 3.
    QTest::newRow("1920x1080: five, the sixth would cross the top") << whole(1920, 1080) << 5;
    QTest::newRow("offscreen 800x600") << whole(800, 600) << 2;
    QTest::newRow("exactly four places") << whole(800, 840) << 4;
    QTest::newRow("one pixel short of four") << whole(800, 839) << 3;
    QTest::newRow("bottom panel") << panelled << 4;
    QTest::newRow("top panel and dock") << topPanel << 4;
    // 100 / 210 is 0, but one toast is still expected.
    QTest::newRow("too low for one still shows one") << whole(800, 100) << 1;
}

void TestDesktopGeometry::stackCapacity()
{
    QFETCH(QRect, area);
    QFETCH(int, expected);
    QCOMPARE(util::stackCapacity(area, toast), expected);
}

void TestDesktopGeometry::rowCapacity_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<int>("expected");

    // A row fits while n × 320 + (n − 1) × 10 stays within the width. Three cards need 980, so 979
    // fits only two, and 200 still gets one.
    QTest::newRow("1920x1080: five, the sixth would run off") << whole(1920, 1080) << 5;
    QTest::newRow("offscreen 800x600") << whole(800, 600) << 2;
    QTest::newRow("exactly three with two gaps") << whole(980, 600) << 3;
    QTest::newRow("one pixel short of three") << whole(979, 600) << 2;
    QTest::newRow("left panel") << panelled << 5;
    QTest::newRow("too narrow for one still shows one") << whole(200, 600) << 1;
}

void TestDesktopGeometry::rowCapacity()
{
    QFETCH(QRect, area);
    QFETCH(int, expected);
    QCOMPARE(util::rowCapacity(area, centreWindow), expected);
}

void TestDesktopGeometry::windowsWithinCapacityStayInTheWorkArea_data()
{
    QTest::addColumn<QRect>("area");

    QTest::newRow("1920x1080") << whole(1920, 1080);
    QTest::newRow("offscreen") << whole(800, 600);
    QTest::newRow("odd sizes") << whole(1695, 1081);
    QTest::newRow("left and bottom panels") << panelled;
    QTest::newRow("top panel and dock") << topPanel;
    QTest::newRow("second screen") << rightScreen;
}

// Every place of a full stack and every position of a full row lies inside the work area.
void TestDesktopGeometry::windowsWithinCapacityStayInTheWorkArea()
{
    QFETCH(QRect, area);
    const int places = util::stackCapacity(area, toast);
    for (int place = 1; place <= places; ++place) {
        const QRect window(util::stackPosition(area, toast, place), toast);
        QVERIFY2(area.contains(window), qPrintable(QStringLiteral("toast place %1").arg(place)));
    }
    // The first place beyond capacity must leave the area, so the capacity is the largest count
    // that fits and not a smaller one.
    QVERIFY(!area.contains(QRect(util::stackPosition(area, toast, places + 1), toast)));

    const int count = util::rowCapacity(area, centreWindow);
    for (int index = 0; index < count; ++index) {
        const QRect window(util::rowPosition(area, centreWindow, index, count), centreWindow);
        QVERIFY2(area.contains(window), qPrintable(QStringLiteral("card %1 of %2").arg(index).arg(count)));
    }
    // A row of count + 1 cards must stick out at its extra card, index count.
    QVERIFY(!area.contains(QRect(util::rowPosition(area, centreWindow, count, count + 1), centreWindow)));
}

void TestDesktopGeometry::shakeKeysSwingAroundTheRestingPlace()
{
    // The resting place of the first toast on 1920 x 1080.
    const QVector<util::KeyPosition> keys = util::shakeKeyPositions(QPoint(1640, 870));

    const QVector<double> progress{
        0, 0.05, 0.1, 0.15, 0.2, 0.25, 0.4, 0.45, 0.5, 0.55, 0.6, 0.65, 0.7, 0.75, 0.8, 0.85, 1};
    // The offsets from 1640 swing ±50, ±30, ±20 twice, then ±30 and ±20, and come to rest at 0 at
    // progress 1. y never changes.
    const QVector<int> x{
        1590, 1690, 1610, 1670, 1620, 1660, 1590, 1690, 1610, 1670, 1620, 1660, 1610, 1670, 1620, 1660, 1640};
    QCOMPARE(keys.size(), 17);
    for (int i = 0; i < keys.size(); ++i) {
        QCOMPARE(keys[i].progress, progress[i]);
        QCOMPARE(keys[i].pos, QPoint(x[i], 870));
    }
}

void TestDesktopGeometry::warningsKeepClearOfTheFloatWindowAndEachOther_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QVector<QRect>>("floats");

    const struct
    {
        const char* name;
        QRect area;
    } areas[] = {
        {"1920x1080", whole(1920, 1080)},
        {"1280x800", whole(1280, 800)},
        {"1920x1080 left and bottom panels", panelled},
        {"1280x1024 top panel and dock", topPanel},
        {"1280x800 top panel", laptopPanel},
        {"second screen", rightScreen},
        {"offscreen 800x600", whole(800, 600)},
    };
    for (const auto& a : areas) {
        const QRect& area = a.area;
        const QPoint centre = area.center();
        QTest::addRow("%s, no float window", a.name) << area << QVector<QRect>();
        QTest::addRow("%s, float window where it starts", a.name) << area << QVector<QRect>{floatAtStart(area)};
        QTest::addRow("%s, float window on the lowest toast", a.name)
            << area << QVector<QRect>{floatAt(area.bottomRight() - QPoint(150, 150))};
        QTest::addRow("%s, float window in the middle", a.name)
            << area << QVector<QRect>{floatAt(centre - QPoint(50, 50))};
        QTest::addRow("%s, float window left of the middle", a.name)
            << area << QVector<QRect>{floatAt(QPoint(area.x() + 100, centre.y() - 20))};
        // On 1920 x 1080, place 2 is at 1640,660, so this float covers 1580 to 1680 across and 780
        // to 880 down, over the 30-pixel gap between toasts 2 and 1.
        QTest::addRow("%s, float window between two toast places", a.name)
            << area << QVector<QRect>{floatAt(util::stackPosition(area, toast, 2) + QPoint(-60, 120))};
    }
}

// Whatever the screen, its panels and wherever the float window is: no toast of a full stack and
// no card of a full row lies under the float window or under another toast or card, and each
// lies whole in the work area.
void TestDesktopGeometry::warningsKeepClearOfTheFloatWindowAndEachOther()
{
    QFETCH(QRect, area);
    QFETCH(QVector<QRect>, floats);

    // Indices below floats.size() are float windows. placed and names stay in step, so names[i]
    // always describes placed[i].
    QVector<QRect> placed; // float windows, toasts, cards
    QStringList names;
    for (const QRect& window : qAsConst(floats)) {
        placed.append(window);
        names.append(describe("float window", 0, window));
    }
    // Toasts are placed first, clear of the floats. The cards then avoid whatever rowKeepClear
    // returns for those floats.
    const int toasts = util::stackCapacity(area, toast, floats);
    for (int place = 1; place <= toasts; ++place) {
        placed.append(QRect(util::stackPosition(area, toast, place, floats), toast));
        names.append(describe("toast", place, placed.last()));
    }
    const QVector<QRect> rowClear = util::rowKeepClear(area, toast, floats);
    const int cards = util::rowCapacity(area, centreWindow, rowClear);
    for (int index = 0; index < cards; ++index) {
        placed.append(QRect(util::rowPosition(area, centreWindow, index, cards, rowClear), centreWindow));
        names.append(describe("card", index, placed.last()));
    }

    // Where no place is free one window still shows, clear or not: 800 x 600 has no room for a
    // card beside the toasts, nor for a toast beside a float window dragged onto the stack.
    const bool roomForToasts = !util::freeStackPlaces(area, toast, floats).isEmpty();
    // Of this table's areas, only 800 x 600 has a height of 600 or less.
    const bool roomForCards = area.height() > 600;
    // Starts past the float windows, so the floats themselves are not checked for containment.
    // Each later window is compared with every window before it, so each pair is checked once.
    for (int i = floats.size(); i < placed.size(); ++i) {
        if ((!roomForCards && names[i].startsWith(QLatin1String("card")))
            || (!roomForToasts && names[i].startsWith(QLatin1String("toast"))))
            continue;
        QVERIFY2(area.contains(placed[i]), qPrintable(names[i]));
        for (int j = 0; j < i; ++j) {
            QVERIFY2(!placed[i].intersects(placed[j]), qPrintable(names[i] + QStringLiteral(" covers ") + names[j]));
        }
    }
    // Even where nothing fits, each capacity is expected to be at least one.
    QVERIFY(toasts >= 1);
    QVERIFY(cards >= 1);
}

void TestDesktopGeometry::roomBesideTheFloatWindow_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QVector<QRect>>("floats");
    QTest::addColumn<int>("toasts");
    QTest::addColumn<int>("cards");

    // 1920 x 1080: the fifth toast's place lies under the float window; the fifth card would
    // reach into the third toast.
    QTest::newRow("1920x1080") << whole(1920, 1080) << QVector<QRect>{floatAtStart(whole(1920, 1080))} << 4 << 4;
    QTest::newRow("1920x1080 without float window") << whole(1920, 1080) << QVector<QRect>() << 5 << 4;
    // 1280 x 800: the third card would reach into the second toast.
    QTest::newRow("1280x800") << whole(1280, 800) << QVector<QRect>{floatAtStart(whole(1280, 800))} << 3 << 2;
    // A float at 1770,930 covers place 1 (870 to 1050 down), so one of the five places is lost.
    // The next row's float spans 800 to 900 down, over places 2 and 1, leaving 3.
    QTest::newRow("1920x1080 float window on the lowest toast")
        << whole(1920, 1080) << QVector<QRect>{floatAt(QPoint(1770, 930))} << 4 << 4;
    QTest::newRow("1920x1080 float window over two toasts")
        << whole(1920, 1080) << QVector<QRect>{floatAt(QPoint(1700, 800))} << 3 << 4;
    // A float in the middle touches no toast, so 5 places remain, and the cards stay at 4.
    QTest::newRow("1920x1080 float window in the middle")
        << whole(1920, 1080) << QVector<QRect>{floatAt(QPoint(910, 490))} << 5 << 4;
    QTest::newRow("offscreen: no card fits beside the toasts, one still shows")
        << whole(800, 600) << QVector<QRect>{floatAtStart(whole(800, 600))} << 2 << 1;
}

void TestDesktopGeometry::roomBesideTheFloatWindow()
{
    QFETCH(QRect, area);
    QFETCH(QVector<QRect>, floats);
    QFETCH(int, toasts);
    QFETCH(int, cards);
    QCOMPARE(util::stackCapacity(area, toast, floats), toasts);
    QCOMPARE(util::rowCapacity(area, centreWindow, util::rowKeepClear(area, toast, floats)), cards);
}

void TestDesktopGeometry::placesBesideTheFloatWindow_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QVector<QRect>>("floats");
    QTest::addColumn<int>("place"); // a toast's place, or -1 for a row
    QTest::addColumn<int>("index"); // a card's index in the row
    QTest::addColumn<int>("count"); // the row's length
    QTest::addColumn<QPoint>("expected");

    const QRect hd = whole(1920, 1080);
    const QVector<QRect> none;
    const QVector<QRect> atStart{floatAtStart(hd)};
    const QVector<QRect> onLowest{floatAt(QPoint(1770, 930))};
    const QVector<QRect> inTheMiddle{floatAt(QPoint(910, 490))};
    QTest::newRow("nothing to keep clear of: toast place 1") << hd << none << 1 << 0 << 0 << QPoint(1640, 870);
    QTest::newRow("nothing to keep clear of: toast place 6") << hd << none << 6 << 0 << 0 << QPoint(1640, -180);
    QTest::newRow("nothing to keep clear of: card 1 of 3") << hd << none << -1 << 0 << 3 << QPoint(470, 420);
    // Place 4 keeps its usual y of 1080 − 840 = 240. Place 5's usual spot at 30 is under the float
    // (50 to 150), so place 5 takes the next spot, −180, where place 6 would be.
    QTest::newRow("float at start: toast place 4") << hd << atStart << 4 << 0 << 0 << QPoint(1640, 240);
    QTest::newRow("float at start: toast place 5 waits above the top")
        << hd << atStart << 5 << 0 << 0 << QPoint(1640, -180);
    // The float, 930 to 1030 down, covers place 1's usual spot, so every place moves up one: place
    // 1 to 660 and place 4 to 30.
    QTest::newRow("float on the lowest: toast place 1") << hd << onLowest << 1 << 0 << 0 << QPoint(1640, 660);
    QTest::newRow("float on the lowest: toast place 4") << hd << onLowest << 4 << 0 << 0 << QPoint(1640, 30);
    QTest::newRow("float in the middle: toast place 1") << hd << inTheMiddle << 1 << 0 << 0 << QPoint(1640, 870);
    // The float ends at 590, so the card row moves down to 600, 10 below it. Its x positions are
    // the usual ones: 800 for one card, 965 for the second of two.
    QTest::newRow("float in the middle: the card moves below it")
        << hd << inTheMiddle << -1 << 0 << 1 << QPoint(800, 600);
    QTest::newRow("float in the middle: two cards move below it")
        << hd << inTheMiddle << -1 << 1 << 2 << QPoint(965, 600);
}

void TestDesktopGeometry::placesBesideTheFloatWindow()
{
    QFETCH(QRect, area);
    QFETCH(QVector<QRect>, floats);
    QFETCH(int, place);
    QFETCH(int, index);
    QFETCH(int, count);
    QFETCH(QPoint, expected);
    // A place of 0 or less selects the row case; the toast rows use place 1 or more.
    if (place > 0)
        QCOMPARE(util::stackPosition(area, toast, place, floats), expected);
    else
        QCOMPARE(
            util::rowPosition(area, centreWindow, index, count, util::rowKeepClear(area, toast, floats)), expected);
}

void TestDesktopGeometry::questionPosition_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QPoint>("expected");
    QTest::addColumn<bool>("fits");

    // The question is centred left of the float window and above the card row: (1620 − 300) / 2 =
    // 660 across and (420 − 120) / 2 = 150 down.
    QTest::newRow("1920x1080") << whole(1920, 1080) << QPoint(660, 150) << true;
    QTest::newRow("1280x800") << whole(1280, 800) << QPoint(340, 80) << true;
    QTest::newRow("offscreen") << whole(800, 600) << QPoint(100, 30) << true;
    // With the origin included: (932 − 300) / 2 = 316 across and 32 + (408 − 32 − 120) / 2 = 160
    // down.
    QTest::newRow("top panel and dock") << topPanel << QPoint(316, 160) << true;
    QTest::newRow("second screen") << rightScreen << QPoint(2260, 158) << true;
    // Where the question cannot fit, the area's top-left corner is expected and the clearance
    // checks are skipped.
    QTest::newRow("too small: the top-left corner") << whole(400, 300) << QPoint(0, 0) << false;
}

// A question lies left of the toast column and the float window and above the card row, centred
// in what they leave.
void TestDesktopGeometry::questionPosition()
{
    QFETCH(QRect, area);
    QFETCH(QPoint, expected);
    QFETCH(bool, fits);
    const QSize question(300, 120);
    const QPoint place = util::questionPosition(area, question, toast, centreWindow);
    QCOMPARE(place, expected);
    if (!fits)
        return;
    const QRect placed(place, question);
    QVERIFY(area.contains(placed));
    const int toasts = util::stackCapacity(area, toast);
    for (int k = 1; k <= toasts; ++k)
        QVERIFY(!placed.intersects(QRect(util::stackPosition(area, toast, k), toast)));
    const int cards = util::rowCapacity(area, centreWindow);
    for (int k = 0; k < cards; ++k)
        QVERIFY(!placed.intersects(QRect(util::rowPosition(area, centreWindow, k, cards), centreWindow)));
    // The float window at its start position, sized like floatWindow.
    QVERIFY(!placed.intersects(QRect(util::floatWindowPosition(area), QSize(100, 100))));
}

QTEST_APPLESS_MAIN(TestDesktopGeometry)
#include "tst_desktopgeometry.moc"
