#include "desktopgeometry.h"

#include <QtTest>

// The window positions as tables: a 1920 x 1080 desktop, the 800 x 600 desktop of the offscreen
// platform, odd sizes and rows wider than the desktop, where C++ division truncates toward zero.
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
    void shakeKeysSwingAroundTheRestingPlace();
};

namespace {
const QSize toast(280, 180);
const QSize centreWindow(320, 240);
const QSize mainWindow(670, 490);
} // namespace

void TestDesktopGeometry::stackPosition_data()
{
    QTest::addColumn<QSize>("desktop");
    QTest::addColumn<int>("place");
    QTest::addColumn<QPoint>("expected");

    QTest::newRow("1920x1080 place 1") << QSize(1920, 1080) << 1 << QPoint(1640, 870);
    QTest::newRow("1920x1080 place 2") << QSize(1920, 1080) << 2 << QPoint(1640, 660);
    QTest::newRow("1920x1080 place 3") << QSize(1920, 1080) << 3 << QPoint(1640, 450);
    QTest::newRow("1920x1080 place 6 above the top") << QSize(1920, 1080) << 6 << QPoint(1640, -180);
    QTest::newRow("offscreen place 1") << QSize(800, 600) << 1 << QPoint(520, 390);
    QTest::newRow("offscreen place 3 above the top") << QSize(800, 600) << 3 << QPoint(520, -30);
}

void TestDesktopGeometry::stackPosition()
{
    QFETCH(QSize, desktop);
    QFETCH(int, place);
    QFETCH(QPoint, expected);
    QCOMPARE(util::stackPosition(desktop, toast, place), expected);
}

void TestDesktopGeometry::rowPosition_data()
{
    QTest::addColumn<QSize>("desktop");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("count");
    QTest::addColumn<QPoint>("expected");

    QTest::newRow("one of one") << QSize(1920, 1080) << 0 << 1 << QPoint(800, 420);
    QTest::newRow("first of two") << QSize(1920, 1080) << 0 << 2 << QPoint(635, 420);
    QTest::newRow("second of two") << QSize(1920, 1080) << 1 << 2 << QPoint(965, 420);
    QTest::newRow("first of three") << QSize(1920, 1080) << 0 << 3 << QPoint(470, 420);
    QTest::newRow("second of three") << QSize(1920, 1080) << 1 << 3 << QPoint(800, 420);
    QTest::newRow("third of three") << QSize(1920, 1080) << 2 << 3 << QPoint(1130, 420);
    QTest::newRow("six start left of the edge") << QSize(1920, 1080) << 0 << 6 << QPoint(-25, 420);
    QTest::newRow("-275 / 2 truncates to -137") << QSize(1695, 1080) << 0 << 6 << QPoint(-137, 420);
    QTest::newRow("odd height truncates") << QSize(1920, 1081) << 0 << 1 << QPoint(800, 420);
    QTest::newRow("-139 / 2 truncates to -69") << QSize(1920, 101) << 0 << 1 << QPoint(800, -69);
    QTest::newRow("offscreen one of one") << QSize(800, 600) << 0 << 1 << QPoint(240, 180);
    QTest::newRow("offscreen second of two") << QSize(800, 600) << 1 << 2 << QPoint(405, 180);
    QTest::newRow("offscreen first of three") << QSize(800, 600) << 0 << 3 << QPoint(-90, 180);
    QTest::newRow("offscreen third of three") << QSize(800, 600) << 2 << 3 << QPoint(570, 180);
}

void TestDesktopGeometry::rowPosition()
{
    QFETCH(QSize, desktop);
    QFETCH(int, index);
    QFETCH(int, count);
    QFETCH(QPoint, expected);
    QCOMPARE(util::rowPosition(desktop, centreWindow, index, count), expected);
}

void TestDesktopGeometry::centredPosition_data()
{
    QTest::addColumn<QSize>("desktop");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QPoint>("expected");

    QTest::newRow("1920x1080") << QSize(1920, 1080) << mainWindow << QPoint(625, 295);
    QTest::newRow("odd desktop width") << QSize(1921, 1081) << mainWindow << QPoint(625, 295);
    QTest::newRow("halves truncated apart") << QSize(1920, 1080) << QSize(671, 491) << QPoint(625, 295);
    QTest::newRow("offscreen") << QSize(800, 600) << mainWindow << QPoint(65, 55);
    QTest::newRow("desktop smaller than the window") << QSize(600, 400) << mainWindow << QPoint(-35, -45);
}

void TestDesktopGeometry::centredPosition()
{
    QFETCH(QSize, desktop);
    QFETCH(QSize, window);
    QFETCH(QPoint, expected);
    QCOMPARE(util::centredPosition(desktop, window), expected);
}

void TestDesktopGeometry::floatWindowPosition_data()
{
    QTest::addColumn<QSize>("desktop");
    QTest::addColumn<QPoint>("expected");

    QTest::newRow("1920x1080") << QSize(1920, 1080) << QPoint(1620, 50);
    QTest::newRow("offscreen") << QSize(800, 600) << QPoint(500, 50);
    QTest::newRow("narrower than 300") << QSize(200, 150) << QPoint(-100, 50);
}

void TestDesktopGeometry::floatWindowPosition()
{
    QFETCH(QSize, desktop);
    QFETCH(QPoint, expected);
    QCOMPARE(util::floatWindowPosition(desktop), expected);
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

QTEST_APPLESS_MAIN(TestDesktopGeometry)
#include "tst_desktopgeometry.moc"
