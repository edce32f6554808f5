#include "desktopgeometry.h"
#include "endtoend.h"
#include "msgtype.h"

#include <QSettings>

using namespace e2e;

// The real nimbra with warnings: a toast comes and goes, and no warning window covers the first-start question.
class TestNimbraWarnings : public NimbraEndToEnd
{
    Q_OBJECT

private slots:
    void warningToastAndItsCancellation();
    void questionIsNeverCoveredByAWarningWindow_data();
    void questionIsNeverCoveredByAWarningWindow();

private:
    bool handledEverythingPushed(QProcess* nimbra);

    QByteArray nimbraOutput; // what the program has said on its standard output so far
};

void TestNimbraWarnings::warningToastAndItsCancellation()
{
    start();
    QVERIFY(waitForMainWindow());
    QVERIFY(waitForPageStart());

    const demo::Warning pushed = warning(1);
    push.sendFrame(wsdk::MSG_EMERGENCY, 0, demo::warningText(pushed));

    // Shown with a shake, it settles at the first place of the stack, at the bottom right.
    const QPoint place = util::stackPosition(workArea, toast, 1);
    QVERIFY(waitForToastAt(place));

    push.sendFrame(wsdk::MSG_EMERGENCY_CANCEL, 1, demo::cancellationText(pushed.id));
    QTRY_VERIFY_WITH_TIMEOUT(display->viewableWindows(toast).isEmpty(), waitMs);
}

void TestNimbraWarnings::questionIsNeverCoveredByAWarningWindow_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::newRow("bare X server") << false;
    QTest::newRow("openbox") << true;
}

// The first start asks its auto-start question, and a severe warning arrives while it is open.
// Whatever a window manager does with the stacking of the question, no warning window covers it:
// the window under its centre, its corners and its button is the question, and a click answers
// it. The warning's card and toast are on the screen.
void TestNimbraWarnings::questionIsNeverCoveredByAWarningWindow()
{
    QFETCH(bool, windowManager);
    if (windowManager)
        QVERIFY2(display->startWindowManager(), qPrintable(display->errorString()));
    QVERIFY(home->clearSettings());
    nimbraOutput.clear();
    QProcess* nimbra = start();
    QVERIFY(waitForMainWindow());
    QVERIFY(waitForPageStart());

    const QString title = QStringLiteral("信息");
    QTRY_COMPARE_WITH_TIMEOUT(display->viewableWindowsNamed(title).size(), 1, waitMs);
    const XvfbDisplay::Window asked = display->viewableWindowsNamed(title).first();
    QVERIFY2(workArea.contains(asked.geometry), qPrintable(asked.name));

    push.sendFrame(wsdk::MSG_EMERGENCY, 0, demo::warningText(severeWarning()));
    // Once the program has handled the warning, its card would be on the spot of the question.
    // The second time, the program has been back in its event loop, where it sends what it asked
    // of the X server.
    QVERIFY(handledEverythingPushed(nimbra));
    QVERIFY(handledEverythingPushed(nimbra));
    // Where the question is now: a window manager may have placed it anew since it was mapped.
    QCOMPARE(display->viewableWindowsNamed(title).size(), 1);
    const XvfbDisplay::Window question = display->viewableWindowsNamed(title).first();
    QCOMPARE(question.id, asked.id);
    const QRect inside = question.geometry.adjusted(2, 2, -2, -2);
    const QPoint button = question.geometry.bottomRight() - QPoint(40, 22); // the last one
    for (const QPoint& point :
        {inside.center(), inside.topLeft(), inside.topRight(), inside.bottomLeft(), inside.bottomRight(), button}) {
        const XvfbDisplay::Window there = display->windowAt(point);
        QVERIFY2(there.id == asked.id,
            qPrintable(QStringLiteral("covered at %1,%2 by \"%3\" %4,%5 %6x%7")
                           .arg(point.x())
                           .arg(point.y())
                           .arg(there.name)
                           .arg(there.geometry.x())
                           .arg(there.geometry.y())
                           .arg(there.geometry.width())
                           .arg(there.geometry.height())));
    }
    QVERIFY(display->click(button));
    QTRY_VERIFY_WITH_TIMEOUT(display->viewableWindowsNamed(title).isEmpty(), waitMs);
    QSettings stored(home->settingsFile(), QSettings::IniFormat);
    QTRY_VERIFY_WITH_TIMEOUT((stored.sync(), stored.value(QStringLiteral("AutoStartMsg")).toBool()), waitMs);

    QTRY_COMPARE_WITH_TIMEOUT(display->viewableWindows(card).size(), 1, waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(display->viewableWindows(toast).size(), 1, waitMs);
}

// The program says on its standard output that it keeps its stored subscription list when the
// server sends one it cannot read: pushed after other frames, that line says that the program
// has handled them all.
bool TestNimbraWarnings::handledEverythingPushed(QProcess* nimbra)
{
    static const QByteArray line = "h_subscribed: the subscription list is not a JSON array";
    const int before = nimbraOutput.count(line);
    push.sendFrame(wsdk::MSG_SUBSCRIBED, 0, "handled?");
    return QTest::qWaitFor(
        [&] {
            nimbraOutput += nimbra->readAllStandardOutput();
            return nimbraOutput.count(line) > before;
        },
        waitMs);
}

int main(int argc, char** argv)
{
    return e2e::run<TestNimbraWarnings>(argc, argv);
}

#include "tst_nimbra_warnings.moc"
