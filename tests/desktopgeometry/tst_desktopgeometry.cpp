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
    void questionPosition_data();
    void questionPosition();
};

namespace {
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
} // namespace

void TestDesktopGeometry::stackPosition_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<int>("place");
    QTest::addColumn<QPoint>("expected");

    QTest::newRow("1920x1080 place 1") << whole(1920, 1080) << 1 << QPoint(1640, 870);
    QTest::newRow("1920x1080 place 2") << whole(1920, 1080) << 2 << QPoint(1640, 660);
    QTest::newRow("1920x1080 place 3") << whole(1920, 1080) << 3 << QPoint(1640, 450);
    QTest::newRow("1920x1080 place 6 above the top") << whole(1920, 1080) << 6 << QPoint(1640, -180);
    QTest::newRow("offscreen place 1") << whole(800, 600) << 1 << QPoint(520, 390);
    QTest::newRow("offscreen place 3 above the top") << whole(800, 600) << 3 << QPoint(520, -30);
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

    QTest::newRow("one of one") << whole(1920, 1080) << 0 << 1 << QPoint(800, 420);
    QTest::newRow("first of two") << whole(1920, 1080) << 0 << 2 << QPoint(635, 420);
    QTest::newRow("second of two") << whole(1920, 1080) << 1 << 2 << QPoint(965, 420);
    QTest::newRow("first of three") << whole(1920, 1080) << 0 << 3 << QPoint(470, 420);
    QTest::newRow("second of three") << whole(1920, 1080) << 1 << 3 << QPoint(800, 420);
    QTest::newRow("third of three") << whole(1920, 1080) << 2 << 3 << QPoint(1130, 420);
    QTest::newRow("six start left of the edge") << whole(1920, 1080) << 0 << 6 << QPoint(-25, 420);
    QTest::newRow("-275 / 2 truncates to -137") << whole(1695, 1080) << 0 << 6 << QPoint(-137, 420);
    QTest::newRow("odd height truncates") << whole(1920, 1081) << 0 << 1 << QPoint(800, 420);
    QTest::newRow("-139 / 2 truncates to -69") << whole(1920, 101) << 0 << 1 << QPoint(800, -69);
    QTest::newRow("offscreen one of one") << whole(800, 600) << 0 << 1 << QPoint(240, 180);
    QTest::newRow("offscreen second of two") << whole(800, 600) << 1 << 2 << QPoint(405, 180);
    QTest::newRow("offscreen first of three") << whole(800, 600) << 0 << 3 << QPoint(-90, 180);
    QTest::newRow("offscreen third of three") << whole(800, 600) << 2 << 3 << QPoint(570, 180);
    QTest::newRow("left panel one of one") << panelled << 0 << 1 << QPoint(830, 400);
    QTest::newRow("left panel first of five") << panelled << 0 << 5 << QPoint(170, 400);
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

    QTest::newRow("1920x1080") << whole(1920, 1080) << mainWindow << QPoint(625, 295);
    QTest::newRow("odd desktop width") << whole(1921, 1081) << mainWindow << QPoint(625, 295);
    QTest::newRow("halves truncated apart") << whole(1920, 1080) << QSize(671, 491) << QPoint(625, 295);
    QTest::newRow("offscreen") << whole(800, 600) << mainWindow << QPoint(65, 55);
    QTest::newRow("left and bottom panels") << panelled << mainWindow << QPoint(655, 275);
    QTest::newRow("top panel and dock") << topPanel << mainWindow << QPoint(281, 283);
    QTest::newRow("second screen") << rightScreen << mainWindow << QPoint(2225, 282);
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

    QTest::newRow("1920x1080: five, the sixth would cross the top") << whole(1920, 1080) << 5;
    QTest::newRow("offscreen 800x600") << whole(800, 600) << 2;
    QTest::newRow("exactly four places") << whole(800, 840) << 4;
    QTest::newRow("one pixel short of four") << whole(800, 839) << 3;
    QTest::newRow("bottom panel") << panelled << 4;
    QTest::newRow("top panel and dock") << topPanel << 4;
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
    QVERIFY(!area.contains(QRect(util::stackPosition(area, toast, places + 1), toast)));

    const int count = util::rowCapacity(area, centreWindow);
    for (int index = 0; index < count; ++index) {
        const QRect window(util::rowPosition(area, centreWindow, index, count), centreWindow);
        QVERIFY2(area.contains(window), qPrintable(QStringLiteral("card %1 of %2").arg(index).arg(count)));
    }
    QVERIFY(!area.contains(QRect(util::rowPosition(area, centreWindow, count, count + 1), centreWindow)));
}

void TestDesktopGeometry::shakeKeysSwingAroundTheRestingPlace()
{
    const QVector<util::KeyPosition> keys = util::shakeKeyPositions(QPoint(1640, 870));

    const QVector<double> progress{
        0, 0.05, 0.1, 0.15, 0.2, 0.25, 0.4, 0.45, 0.5, 0.55, 0.6, 0.65, 0.7, 0.75, 0.8, 0.85, 1};
    const QVector<int> x{
        1590, 1690, 1610, 1670, 1620, 1660, 1590, 1690, 1610, 1670, 1620, 1660, 1610, 1670, 1620, 1660, 1640};
    QCOMPARE(keys.size(), 17);
    for (int i = 0; i < keys.size(); ++i) {
        QCOMPARE(keys[i].progress, progress[i]);
        QCOMPARE(keys[i].pos, QPoint(x[i], 870));
    }
}

void TestDesktopGeometry::questionPosition_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QPoint>("expected");
    QTest::addColumn<bool>("fits");

    QTest::newRow("1920x1080") << whole(1920, 1080) << QPoint(660, 150) << true;
    QTest::newRow("1280x800") << whole(1280, 800) << QPoint(340, 80) << true;
    QTest::newRow("offscreen") << whole(800, 600) << QPoint(100, 30) << true;
    QTest::newRow("top panel and dock") << topPanel << QPoint(316, 160) << true;
    QTest::newRow("second screen") << rightScreen << QPoint(2260, 158) << true;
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
    QVERIFY(!placed.intersects(QRect(util::floatWindowPosition(area), QSize(100, 100))));
}

QTEST_APPLESS_MAIN(TestDesktopGeometry)
#include "tst_desktopgeometry.moc"
