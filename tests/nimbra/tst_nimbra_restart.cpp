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
};

void TestNimbraRestart::warningClosedWithSaveDoesNotComeBackAfterARestart()
{
    const QRect done = doneButtonOfToast();
    QVERIFY(done.isValid());

    QProcess* first = start();
    QVERIFY(waitForMainWindow());
    QVERIFY(waitForPageStart());
    const demo::Warning saved = warning(5);
    push.sendFrame(wsdk::MSG_EMERGENCY, 0, demo::warningText(saved));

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

int main(int argc, char** argv)
{
    return e2e::run<TestNimbraRestart>(argc, argv);
}

#include "tst_nimbra_restart.moc"
