/*
 * Tests the warning toast's placement, first showing, movement and id handling. Each case makes an
 * Alarm over the shared bridge and either places it with setIndex() or shows it with a_show(). It
 * then waits with QTRY_ macros, bounded by waitMs, until the toast is visible and no animation
 * child is left. Finally it compares the position with place() for the stack slot, and the opacity
 * with 1. Durations are checked against buildconfig, both the values in force and the built-in
 * defaults.
 */
#include "alarm.h"
#include "buildconfig.h"
#include "desktopgeometry.h"
#include "pagefixture.h"
#include "warningpages.h"
#include "warningwindowtest.h"
#include "workarea.h"

#include <QApplication>
#include <QMouseEvent>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QWebFrame>
#include <QtTest>

#include <memory>

namespace {

// The expected top-left of the toast at stack slot n, for a 280 by 180 toast in the current work
// area.
QPoint place(int n)
{
    return util::stackPosition(util::workArea(), QSize(280, 180), n);
}

// Counts the Show events a widget receives.
class ShowCounter : public QObject
{
public:
    int shows = 0;

protected:
    // Returns false, so the Show event still reaches the widget; the filter only counts.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            ++shows;
        return false;
    }
};

void sendMouse(
    QWidget* widget, QEvent::Type type, const QPoint& local, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    // Sent directly, so the widget handles the event at once without a real pointer. The global
    // position is mapped from the local one.
    QMouseEvent event(type, QPointF(local), QPointF(widget->mapToGlobal(local)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

// The warning toast on its own, with a plain QObject as its bridge and recording fixture pages;
// the checks it shares with the alarm-centre window come from WarningWindowTest.
class TestAlarm : public WarningWindowTest
{
    Q_OBJECT

public:
    TestAlarm()
        : WarningWindowTest(QStringLiteral("alarm.html"), QStringLiteral("toast"))
    { }

protected:
    std::unique_ptr<QWebView> createWindow(const QString& aid, QObject* bridge) override
    {
        // The Alarm has no parent; the caller owns it through the returned pointer.
        return std::make_unique<Alarm>(aid, bridge, nullptr);
    }
    // The cast holds because createWindow() only makes Alarm windows.
    QString idOf(const QWebView* window) const override { return static_cast<const Alarm*>(window)->aid; }

private slots:
    void firstPlacementShowsAfterTheDelayAtItsPlace();
    void firstShowingFadesInAndShakesAroundItsPlace();
    void laterPlacementSlidesToTheNewPlace();
    void draggedToastSlidesBackOnReplacement();
    void slideDuringTheFadeInLeavesTheToastOpaque();
    void toastClosedBeforeItsFirstShowingNeverShows();
    void toastWhosePageFailsIsStillShown();
    void testSlotMovesOnlyForItsOwnId();
};

void TestAlarm::firstPlacementShowsAfterTheDelayAtItsPlace()
{
    Alarm alarm(QStringLiteral("w1"), &bridge, nullptr);
    // -1 means the toast has not been placed yet.
    QCOMPARE(alarm.currentIndex(), -1);

    alarm.setIndex(1);
    QCOMPARE(alarm.currentIndex(), 1);
    // The first showing waits for a delay, so the toast is still hidden right after setIndex().
    QVERIFY(!alarm.isVisible());

    QTRY_VERIFY_WITH_TIMEOUT(alarm.isVisible(), waitMs);
    // An animation child that is gone stands for the end of the fade-in and the shake.
    QTRY_VERIFY_WITH_TIMEOUT(!alarm.findChild<QAbstractAnimation*>(), waitMs);
    QCOMPARE(alarm.pos(), place(1));
    QCOMPARE(alarm.windowOpacity(), 1.0);
}

void TestAlarm::firstShowingFadesInAndShakesAroundItsPlace()
{
    Alarm alarm(QStringLiteral("w1"), &bridge, nullptr);
    alarm.move(place(1));
    alarm.a_show();
    QVERIFY(alarm.isVisible());

    auto* group = alarm.findChild<QParallelAnimationGroup*>();
    QVERIFY(group);
    // The indexed access below relies on this order: fade first, shake second.
    QCOMPARE(group->animationCount(), 2);
    auto* fade = qobject_cast<QPropertyAnimation*>(group->animationAt(0));
    auto* shake = qobject_cast<QPropertyAnimation*>(group->animationAt(1));
    QVERIFY(fade && shake);

    QCOMPARE(fade->propertyName(), QByteArray("windowOpacity"));
    QCOMPARE(fade->duration(), buildconfig::values().alarmFadeInMs);
    // Also pins the built-in default, so a changed default fails here even when values() differs.
    QCOMPARE(buildconfig::builtIn().alarmFadeInMs, 400);
    QCOMPARE(fade->startValue().toDouble(), 0.0);
    QCOMPARE(fade->endValue().toDouble(), 1.0);

    QCOMPARE(shake->propertyName(), QByteArray("pos"));
    QCOMPARE(shake->duration(), buildconfig::values().alarmShakeMs);
    QCOMPARE(buildconfig::builtIn().alarmShakeMs, 1200);
    QCOMPARE(shake->loopCount(), 1);
    const QVector<util::KeyPosition> expected = util::shakeKeyPositions(place(1));
    const QVector<QVariantAnimation::KeyValue> keys = shake->keyValues();
    QCOMPARE(keys.size(), expected.size());
    for (int i = 0; i < keys.size(); ++i) {
        QCOMPARE(keys[i].first, expected[i].progress);
        QCOMPARE(keys[i].second.toPoint(), expected[i].pos);
    }
    // The shake starts 50 pixels left of the place: a place of (900, 600) gives a first key at
    // (850, 600).
    QCOMPARE(keys.first().second.toPoint(), place(1) - QPoint(50, 0));

    QTRY_VERIFY_WITH_TIMEOUT(!alarm.findChild<QAbstractAnimation*>(), waitMs);
    QCOMPARE(alarm.pos(), place(1));
    QCOMPARE(alarm.windowOpacity(), 1.0);
}

void TestAlarm::laterPlacementSlidesToTheNewPlace()
{
    Alarm alarm(QStringLiteral("w1"), &bridge, nullptr);
    alarm.setIndex(2);
    QTRY_VERIFY_WITH_TIMEOUT(alarm.isVisible(), waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!alarm.findChild<QAbstractAnimation*>(), waitMs);
    QCOMPARE(alarm.pos(), place(2));

    alarm.setIndex(1);
    // A toast that is already shown animates pos to its new place instead of jumping there.
    auto* slide = alarm.findChild<QPropertyAnimation*>();
    QVERIFY(slide);
    QCOMPARE(slide->propertyName(), QByteArray("pos"));
    QCOMPARE(slide->endValue().toPoint(), place(1));
    QTRY_COMPARE_WITH_TIMEOUT(alarm.pos(), place(1), waitMs);
    QCOMPARE(alarm.currentIndex(), 1);
}

void TestAlarm::draggedToastSlidesBackOnReplacement()
{
    Alarm alarm(QStringLiteral("w1"), &bridge, nullptr);
    alarm.setIndex(1);
    QTRY_VERIFY_WITH_TIMEOUT(alarm.isVisible(), waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!alarm.findChild<QAbstractAnimation*>(), waitMs);
    // Waits until the page has recorded the id, so the press below reaches a started page.
    QTRY_COMPARE_WITH_TIMEOUT(warningpages::recordedIds(alarm.page()->mainFrame()).size(), 1, waitMs);

    const QPoint start = alarm.pos();
    sendMouse(&alarm, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
    // The press at (10, 10) is also passed to the page, which records it once.
    QCOMPARE(warningpages::recordedPresses(alarm.page()->mainFrame()), 1);
    const QPoint grab = start + QPoint(10, 10);
    // Moves the pointer 300 left and 200 up from the grab point. With start (900, 600), the grab
    // is (910, 610), the pointer goes to (610, 410) and the toast should land at (600, 400).
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), QPointF(grab - QPoint(300, 200)), Qt::NoButton, Qt::LeftButton,
        Qt::NoModifier);
    QApplication::sendEvent(&alarm, &move);
    QCOMPARE(alarm.pos(), start - QPoint(300, 200));

    // The same index again still brings the dragged toast back to its place.
    alarm.setIndex(1);
    QTRY_COMPARE_WITH_TIMEOUT(alarm.pos(), place(1), waitMs);
}

void TestAlarm::slideDuringTheFadeInLeavesTheToastOpaque()
{
    Alarm alarm(QStringLiteral("w1"), &bridge, nullptr);
    alarm.setIndex(1);
    alarm.move(place(1));
    alarm.a_show();
    // The fade-in is running, so the opacity is below 1.
    QVERIFY(alarm.windowOpacity() < 1.0);

    alarm.setIndex(2);
    // The slide ends the fade at once, so the toast is fully opaque before any wait.
    QCOMPARE(alarm.windowOpacity(), 1.0);
    QTRY_VERIFY_WITH_TIMEOUT(!alarm.findChild<QAbstractAnimation*>(), waitMs);
    QCOMPARE(alarm.pos(), place(2));
    QCOMPARE(alarm.windowOpacity(), 1.0);
}

void TestAlarm::toastClosedBeforeItsFirstShowingNeverShows()
{
    ShowCounter counter;
    // Made on the heap so that it can go through deleteLater() once its timers have had their
    // chance to fire.
    auto* alarm = new Alarm(QStringLiteral("w1"), &bridge, nullptr);
    QSignalSpy loaded(alarm, &QWebView::loadFinished);
    alarm->installEventFilter(&counter);
    alarm->setIndex(1);
    // Closed before its first-show delay runs out; its page still finishes loading.
    alarm->close();
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), waitMs);

    // A toast placed after the first one was closed and loaded: its timers run with the same
    // delays and were started later, so once it shows and its page has started, the closed
    // toast's timers have fallen due as well.
    Alarm later(QStringLiteral("w2"), &bridge, nullptr);
    later.setIndex(1);
    QTRY_VERIFY_WITH_TIMEOUT(later.isVisible(), waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(
        warningpages::recordedIds(later.page()->mainFrame()), QStringList{QStringLiteral("w2")}, waitMs);
    // No Show event reached the closed toast, and its page recorded no id.
    QCOMPARE(counter.shows, 0);
    QVERIFY(!alarm->isVisible());
    QCOMPARE(warningpages::recordedIds(alarm->page()->mainFrame()), QStringList());

    QPointer<Alarm> watched(alarm);
    alarm->deleteLater();
    // deleteLater() needs the event loop to run; the QPointer tells when the deletion has
    // happened.
    QTRY_VERIFY_WITH_TIMEOUT(watched.isNull(), waitMs);
}

void TestAlarm::toastWhosePageFailsIsStillShown()
{
    FixturePages empty;
    // With these empty fixture pages registered, the load fails (checked below), yet the toast
    // must still show at its place.
    empty.registerSearchPaths();

    Alarm alarm(QStringLiteral("w1"), &bridge, nullptr);
    QSignalSpy loaded(&alarm, &QWebView::loadFinished);
    alarm.setIndex(1);
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), waitMs);
    QCOMPARE(loaded.first().first().toBool(), false);
    QTRY_VERIFY_WITH_TIMEOUT(alarm.isVisible(), waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!alarm.findChild<QAbstractAnimation*>(), waitMs);
    QCOMPARE(alarm.pos(), place(1));
}

void TestAlarm::testSlotMovesOnlyForItsOwnId()
{
    Alarm alarm(QStringLiteral("w1"), &bridge, nullptr);
    alarm.setIndex(3);
    // An id that differs only in case is ignored: the comparison is case-sensitive.
    alarm.test(QStringLiteral("W1"));
    QCOMPARE(alarm.currentIndex(), 3);
    alarm.test(QStringLiteral("w1"));
    // Its own id moves the toast one slot, from 3 to 2.
    QCOMPARE(alarm.currentIndex(), 2);
}

// Creates the application object and runs every private slot in turn.
QTEST_MAIN(TestAlarm)
#include "tst_alarm.moc"
