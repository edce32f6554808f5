#include "buildconfig.h"
#include "desktopgeometry.h"
#include "endtoend.h"
#include "msgtype.h"

#include <QElapsedTimer>

#include <algorithm>
#include <utility>

using namespace e2e;

namespace {

// The colour the tests give the desktop: a window that shows black where it should be
// transparent is told from it at once.
const QRgb desktopColour = qRgb(0x3a, 0x6e, 0xa5);

const int warningCount = 5;

// The corners of `rect`, each one pixel inside it.
QVector<QPoint> cornersOf(const QRect& rect)
{
    return {rect.topLeft(), rect.topRight(), rect.bottomLeft(), rect.bottomRight()};
}

QString describe(const XvfbDisplay::Window& window)
{
    const QRect& g = window.geometry;
    return QStringLiteral("%1 %2x%3+%4+%5").arg(window.id).arg(g.width()).arg(g.height()).arg(g.x()).arg(g.y());
}

QString describeAll(const QVector<XvfbDisplay::Window>& windows)
{
    QStringList descriptions;
    for (const XvfbDisplay::Window& window : windows)
        descriptions.append(describe(window));
    return descriptions.join(QStringLiteral(", "));
}

} // namespace

// The real nimbra with more severe warnings than fit, on a bare X server and under a window
// manager, on two screen sizes: whatever the window manager stacks above what, every toast and
// card lies whole on the screen, clear of the float window and of each other, and the rounded
// windows show the desktop at their corners.
class TestNimbraGeometry : public NimbraEndToEnd
{
    Q_OBJECT

private slots:
    void warningsKeepClearOfTheFloatWindowAndEachOther_data();
    void warningsKeepClearOfTheFloatWindowAndEachOther();

private:
    // Waits until the windows of `size` on the screen are at rest at `places`, one at each.
    bool waitForWindowsAt(const QSize& size, const QVector<QPoint>& places);
    // The rounded window `window` shows the desktop at its corners.
    void showsTheDesktopAtItsCorners(const XvfbDisplay::Window& window);
};

void TestNimbraGeometry::warningsKeepClearOfTheFloatWindowAndEachOther_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<int>("toasts"); // how many fit beside the float window
    QTest::addColumn<int>("cards"); // and beside the toasts

    QTest::newRow("1920x1080 bare") << QSize(1920, 1080) << false << 4 << 4;
    QTest::newRow("1920x1080 openbox") << QSize(1920, 1080) << true << 4 << 4;
    QTest::newRow("1280x800 bare") << QSize(1280, 800) << false << 3 << 2;
    QTest::newRow("1280x800 openbox") << QSize(1280, 800) << true << 3 << 2;
}

void TestNimbraGeometry::warningsKeepClearOfTheFloatWindowAndEachOther()
{
    QFETCH(QSize, screen);
    QFETCH(bool, windowManager);
    QFETCH(int, toasts);
    QFETCH(int, cards);

    display = std::make_unique<XvfbDisplay>(screen);
    QVERIFY2(display->start(), qPrintable(display->errorString()));
    QVERIFY(display->paintDesktop(desktopColour));
    QCOMPARE(display->pixelAt(QPoint(screen.width() - 1, screen.height() - 1)), desktopColour);
    if (windowManager)
        QVERIFY2(display->startWindowManager(), qPrintable(display->errorString()));

    start();
    QVERIFY(waitForMainWindow());
    QVERIFY(waitForPageStart());
    QTRY_COMPARE_WITH_TIMEOUT(display->viewableWindows(floatWindow).size(), 1, waitMs);
    const XvfbDisplay::Window floating = display->viewableWindows(floatWindow).first();

    for (int i = 0; i < warningCount; ++i) {
        const demo::Warning warning = demo::makeWarning(
            beijing(), QStringLiteral("01"), 3, QDateTime::currentDateTime().addSecs(-60 * (i + 1)));
        push.sendFrame(wsdk::MSG_EMERGENCY, 0, demo::warningText(warning));
    }

    // The places the program works out for the screen it finds: only as many as fit, the rest
    // wait.
    const QRect area(QPoint(0, 0), screen);
    const QVector<QRect> keepClear{floating.geometry};
    QVector<QPoint> toastPlaces;
    for (int place = 1; place <= toasts; ++place)
        toastPlaces.append(util::stackPosition(area, toast, place, keepClear));
    const QVector<QRect> rowClear = util::rowKeepClear(area, toast, keepClear);
    QVector<QPoint> cardPlaces;
    for (int index = 0; index < cards; ++index)
        cardPlaces.append(util::rowPosition(area, card, index, cards, rowClear));
    QVERIFY2(waitForWindowsAt(toast, toastPlaces), qPrintable(describeAll(display->viewableWindows(toast))));
    QVERIFY2(waitForWindowsAt(card, cardPlaces), qPrintable(describeAll(display->viewableWindows(card))));

    // What is mapped, whatever the program meant: no two of them overlap.
    QVector<XvfbDisplay::Window> shown{floating};
    shown += display->viewableWindows(toast);
    shown += display->viewableWindows(card);
    QCOMPARE(shown.size(), 1 + toasts + cards);
    for (int i = 0; i < shown.size(); ++i) {
        QVERIFY2(area.contains(shown[i].geometry), qPrintable(describe(shown[i])));
        for (int j = 0; j < i; ++j) {
            QVERIFY2(!shown[i].geometry.intersects(shown[j].geometry),
                qPrintable(describe(shown[i]) + QStringLiteral(" covers ") + describe(shown[j])));
        }
    }

    // The toasts and the float window lie over the desktop: their corners show it.
    showsTheDesktopAtItsCorners(floating);
    for (const XvfbDisplay::Window& window : display->viewableWindows(toast))
        showsTheDesktopAtItsCorners(window);
}

bool TestNimbraGeometry::waitForWindowsAt(const QSize& size, const QVector<QPoint>& places)
{
    // A window comes to rest at its place once its slide (and a toast's shake) is over: the last
    // stretch of each comes from one side and does not pass the place before its end. So windows
    // at their places that long after all of them were first seen are at rest.
    const buildconfig::Values& built = buildconfig::builtIn();
    const int restMs = built.alarmFirstShowDelayMs + built.alarmShakeMs + built.windowSlideMs;
    const auto byRow
        = [](const QPoint& a, const QPoint& b) { return std::make_pair(a.y(), a.x()) < std::make_pair(b.y(), b.x()); };
    QVector<QPoint> expected = places;
    std::sort(expected.begin(), expected.end(), byRow);
    QElapsedTimer allShown;
    return QTest::qWaitFor(
        [&] {
            QVector<QPoint> found;
            for (const XvfbDisplay::Window& window : display->viewableWindows(size))
                found.append(window.geometry.topLeft());
            if (found.size() < expected.size())
                return false;
            if (!allShown.isValid())
                allShown.start();
            std::sort(found.begin(), found.end(), byRow);
            return allShown.elapsed() >= restMs && found == expected;
        },
        waitMs);
}

void TestNimbraGeometry::showsTheDesktopAtItsCorners(const XvfbDisplay::Window& window)
{
    for (const QPoint& corner : cornersOf(window.geometry)) {
        const QRgb seen = display->pixelAt(corner);
        QVERIFY2(seen == desktopColour,
            qPrintable(QStringLiteral("%1 shows #%2 at %3,%4")
                           .arg(describe(window))
                           .arg(seen & 0xffffff, 6, 16, QLatin1Char('0'))
                           .arg(corner.x())
                           .arg(corner.y())));
    }
}

int main(int argc, char** argv)
{
    return e2e::run<TestNimbraGeometry>(argc, argv);
}

#include "tst_nimbra_geometry.moc"
