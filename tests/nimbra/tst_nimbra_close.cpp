#include "desktopgeometry.h"
#include "endtoend.h"
#include "msgtype.h"

#include <QSettings>

using namespace e2e;

// The real nimbra lives in the notification area: closing its windows never ends it.
class TestNimbraClose : public NimbraEndToEnd
{
    Q_OBJECT

private slots:
    void closingTheMainWindowKeepsWarningsComing();
};

// The window manager closes the main window (Alt+F4): the program goes on, and the next warning
// pops up its toast.
void TestNimbraClose::closingTheMainWindowKeepsWarningsComing()
{
    QVERIFY2(display->startWindowManager(), qPrintable(display->errorString()));
    {
        // The auto-start question answered before: the main window alone has the keyboard focus.
        QSettings stored(home->settingsFile(), QSettings::IniFormat);
        stored.setValue(QStringLiteral("AutoStartMsg"), true);
    }
    QProcess* nimbra = start();
    QVERIFY(waitForMainWindow());
    QVERIFY(waitForPageStart());

    const XvfbDisplay::Window main = display->viewableWindows(mainWindow).first();
    QVERIFY(display->typeKey(main.id, QStringLiteral("alt+F4")));
    QTRY_VERIFY_WITH_TIMEOUT(display->viewableWindows(mainWindow).isEmpty(), waitMs);

    push.sendFrame(wsdk::MSG_EMERGENCY, 0, demo::warningText(warning(1)));
    QVERIFY(waitForToastAt(util::stackPosition(workArea, toast, 1)));
    QCOMPARE(nimbra->state(), QProcess::Running);
}

int main(int argc, char** argv)
{
    return e2e::run<TestNimbraClose>(argc, argv);
}

#include "tst_nimbra_close.moc"
