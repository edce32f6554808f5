/*
 * Checks the alarm-centre window on its own. It plugs into the shared warning-window checks of
 * WarningWindowTest through createWindow, which builds an AlarmFull, and idOf, which reads its id.
 * It then adds three checks of its own. Windows are laid out with showInRow(index, count), and the
 * checks wait, with a timeout, for them to rest where rowPosition puts a 320 by 240 window in the
 * work area. One check drags a window with mouse events sent directly to it, and another closes a
 * window before its page starts.
 */
#include "alarmfull.h"
#include "buildconfig.h"
#include "desktopgeometry.h"
#include "earliertimers.h"
#include "warningpages.h"
#include "warningwindowtest.h"
#include "workarea.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QWebFrame>
#include <QtTest>

#include <memory>

namespace {

// Expected resting place of entry `index` in a row of `count` windows of 320 by 240, computed from
// the current work area.
QPoint rowPlace(int index, int count)
{
    return util::rowPosition(util::workArea(), QSize(320, 240), index, count);
}

} // namespace

// The alarm-centre window on its own, with a plain QObject as its bridge and recording fixture
// pages; the checks it shares with the warning toast come from WarningWindowTest.
class TestAlarmFull : public WarningWindowTest
{
    Q_OBJECT

public:
    TestAlarmFull()
        : WarningWindowTest(QStringLiteral("alarmfull.html"), QStringLiteral("alarm centre"))
    { }

protected:
    std::unique_ptr<QWebView> createWindow(const QString& aid, QObject* bridge) override
    {
        return std::make_unique<AlarmFull>(aid, bridge, nullptr);
    }
    // The static cast holds only because every window under test comes from createWindow above.
    QString idOf(const QWebView* window) const override { return static_cast<const AlarmFull*>(window)->aid; }

private slots:
    void showInRowShowsAtOnceAndSlidesToItsPlace();
    void laterLayoutSlidesADraggedWindowBack();
    void closedWindowDoesNotStartItsPage();
};

void TestAlarmFull::showInRowShowsAtOnceAndSlidesToItsPlace()
{
    AlarmFull first(QStringLiteral("w1"), &bridge, nullptr);
    first.showInRow(0, 1);
    QVERIFY(first.isVisible());
    // Visibility is checked at once, but the position only with a timeout: the window shows first
    // and slides to its place afterwards.
    QTRY_COMPARE_WITH_TIMEOUT(first.pos(), rowPlace(0, 1), waitMs);

    AlarmFull second(QStringLiteral("w2"), &bridge, nullptr);
    first.showInRow(0, 2);
    second.showInRow(1, 2);
    QTRY_COMPARE_WITH_TIMEOUT(first.pos(), rowPlace(0, 2), waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(second.pos(), rowPlace(1, 2), waitMs);
    // No animation child remains once both slides are over, so a later move cannot be a leftover
    // slide.
    QTRY_VERIFY_WITH_TIMEOUT(!first.findChild<QAbstractAnimation*>(), waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!second.findChild<QAbstractAnimation*>(), waitMs);
}

void TestAlarmFull::laterLayoutSlidesADraggedWindowBack()
{
    AlarmFull window(QStringLiteral("w1"), &bridge, nullptr);
    window.showInRow(0, 1);
    QTRY_VERIFY_WITH_TIMEOUT(!window.findChild<QAbstractAnimation*>(), waitMs);
    // The window must rest and its page must have recorded its id before the drag, so the press
    // reaches a live page at the rest position.
    QTRY_COMPARE_WITH_TIMEOUT(warningpages::recordedIds(window.page()->mainFrame()).size(), 1, waitMs);

    const QPoint start = window.pos();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(start + QPoint(10, 10)), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &press);
    QCOMPARE(warningpages::recordedPresses(window.page()->mainFrame()), 1);
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), QPointF(start + QPoint(110, 60)), Qt::NoButton, Qt::LeftButton,
        Qt::NoModifier);
    QApplication::sendEvent(&window, &move);
    // The move lands 100 to the right and 50 lower than the press (110 - 10, 60 - 10), so the
    // window follows by exactly that offset.
    QCOMPARE(window.pos(), start + QPoint(100, 50));

    window.showInRow(0, 1);
    QTRY_COMPARE_WITH_TIMEOUT(window.pos(), rowPlace(0, 1), waitMs);
}

void TestAlarmFull::closedWindowDoesNotStartItsPage()
{
    AlarmFull window(QStringLiteral("w1"), &bridge, nullptr);
    QSignalSpy loaded(&window, &QWebView::loadFinished);
    window.showInRow(0, 1);
    window.close();
    QVERIFY(!window.isVisible());

    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), waitMs);
    // After the load has finished and the page-start delay has passed, the closed window's page
    // must still have recorded no id.
    QVERIFY(waitForEarlierTimers(shortDelays().alarmPageStartDelayMs)); // the page start's moment
    QCOMPARE(warningpages::recordedIds(window.page()->mainFrame()), QStringList());
}

QTEST_MAIN(TestAlarmFull)
#include "tst_alarmfull.moc"
