#include "desktopgeometry.h"
#include "endtoend.h"
#include "msgtype.h"

#include <QSettings>

using namespace e2e;

// The real nimbra across a restart: a warning closed for good stays closed.
class TestNimbraRestart : public NimbraEndToEnd
{
    Q_OBJECT

private slots:
    void warningClosedWithSaveDoesNotComeBackAfterARestart();
    void dealtWithWarningComesBackAfterARestartOnlyWhenRaised_data();
    void dealtWithWarningComesBackAfterARestartOnlyWhenRaised();

private:
    // Starts nimbra, pushes `pushed`, dismisses its toast with "知道了" and starts nimbra anew; the
    // new one has logged in and its page has started.
    void dismissToastAndRestart(const demo::Warning& pushed);
};

void TestNimbraRestart::dismissToastAndRestart(const demo::Warning& pushed)
{
    const QRect done = doneButtonOfToast();
    QVERIFY(done.isValid());

    QProcess* first = start();
    QVERIFY(waitForMainWindow());
    QVERIFY(waitForPageStart());
    push.sendFrame(wsdk::MSG_EMERGENCY, 0, demo::warningText(pushed));

    const QPoint place = util::stackPosition(workArea, toast, 1);
    QVERIFY(waitForToastAt(place));
    QVERIFY(display->click(place + done.center()));
    QTRY_VERIFY_WITH_TIMEOUT(display->viewableWindows(toast).isEmpty(), waitMs);

    first->terminate();
    QVERIFY(first->waitForFinished(waitMs));
    QTRY_VERIFY_WITH_TIMEOUT(display->viewableWindows(mainWindow).isEmpty(), waitMs);

    start();
    QVERIFY(waitForMainWindow());
    QVERIFY(waitForPageStart(2));
}

void TestNimbraRestart::warningClosedWithSaveDoesNotComeBackAfterARestart()
{
    const demo::Warning saved = warning(5);
    dismissToastAndRestart(saved);
    if (QTest::currentTestFailed())
        return;
    const QPoint place = util::stackPosition(workArea, toast, 1);
    const QVector<ClientFrame> logins = push.framesOfType(wsdk::MSG_LOGIN);
    QCOMPARE(logins.last().iden, identifier); // the same client as before

    // The saved warning again, then a new one: the new one's toast takes the first place, which
    // the saved one would hold had it come back.
    push.sendFrame(wsdk::MSG_EMERGENCY, 0, demo::warningText(saved));
    demo::Warning fresh = warning(0);
    fresh.id += QStringLiteral("-new");
    push.sendFrame(wsdk::MSG_EMERGENCY, 0, demo::warningText(fresh));

    QVERIFY(waitForToastAt(place));
    QCOMPARE(display->viewableWindows(toast).size(), 1);
}

void TestNimbraRestart::dealtWithWarningComesBackAfterARestartOnlyWhenRaised_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::newRow("bare X server") << false;
    QTest::newRow("openbox") << true;
}

// "知道了" deals with a warning at its level: after a restart the same warning at that level stays
// away, and once the server raises it to red its toast and card pop up again.
void TestNimbraRestart::dealtWithWarningComesBackAfterARestartOnlyWhenRaised()
{
    QFETCH(bool, windowManager);
    if (windowManager)
        QVERIFY2(display->startWindowManager(), qPrintable(display->errorString()));
    demo::Warning dealt = warning(5);
    dismissToastAndRestart(dealt);
    if (QTest::currentTestFailed()) {
        display->stopWindowManager();
        return;
    }
    const QPoint place = util::stackPosition(workArea, toast, 1);

    // At its level, with a new text: it stays away, and a new warning takes the first place.
    dealt.text += QStringLiteral("（更新）");
    push.sendFrame(wsdk::MSG_EMERGENCY, 0, demo::warningText(dealt));
    demo::Warning fresh = warning(0);
    fresh.id += QStringLiteral("-new");
    push.sendFrame(wsdk::MSG_EMERGENCY, 0, demo::warningText(fresh));
    QVERIFY(waitForToastAt(place));
    QCOMPARE(display->viewableWindows(card).size(), 0);

    // Raised to red: its toast and its card pop up.
    dealt.level = 4;
    push.sendFrame(wsdk::MSG_EMERGENCY, 0, demo::warningText(dealt));
    // Every look at the screen runs the X tools: the wait is bounded by a deadline, not by counts.
    const bool poppedUp = QTest::qWaitFor(
        [&] { return display->viewableWindows(toast).size() == 2 && display->viewableWindows(card).size() == 1; },
        waitMs);
    display->stopWindowManager();
    QVERIFY(poppedUp);
}

int main(int argc, char** argv)
{
    return e2e::run<TestNimbraRestart>(argc, argv);
}

#include "tst_nimbra_restart.moc"
