#include "desktopgeometry.h"
#include "endtoend.h"
#include "msgtype.h"

#include <QSettings>

using namespace e2e;

// The real nimbra with warnings: a toast comes and goes, and the first-start question stays on top of warning windows.
class TestNimbraWarnings : public NimbraEndToEnd
{
    Q_OBJECT

private slots:
    void warningToastAndItsCancellation();
    void firstStartQuestionStaysAboveWarningWindows();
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

// The first start asks its auto-start question, application-modal and centred, and a severe
// warning arrives while it is open: its card, mapped on the same spot, and its toast go below
// the question, which a click still answers.
void TestNimbraWarnings::firstStartQuestionStaysAboveWarningWindows()
{
    QVERIFY(home->clearSettings());
    start();
    QVERIFY(waitForMainWindow());
    QVERIFY(waitForPageStart());

    const auto question = [this] {
        for (const XvfbDisplay::Window& w : display->topLevelWindows()) {
            const QSize size = w.geometry.size();
            if (w.viewable && size != mainWindow && size != floatWindow && size != toast && size != card
                && size.width() > 100 && size.height() > 50)
                return w;
        }
        return XvfbDisplay::Window();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!question().id.isEmpty(), waitMs);
    const XvfbDisplay::Window asked = question();
    QVERIFY2(workArea.contains(asked.geometry), qPrintable(asked.name));

    push.sendFrame(wsdk::MSG_EMERGENCY, 0, demo::warningText(severeWarning()));
    QTRY_COMPARE_WITH_TIMEOUT(display->viewableWindows(card).size(), 1, waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(display->viewableWindows(toast).size(), 1, waitMs);
    const XvfbDisplay::Window shownCard = display->viewableWindows(card).first();
    QVERIFY(shownCard.geometry.intersects(asked.geometry));

    // Both warning windows lie below the question (the X server lists the topmost first).
    const QVector<XvfbDisplay::Window> topFirst = display->topLevelWindows();
    const int questionPlace = stackingPlace(topFirst, asked);
    QVERIFY(questionPlace >= 0);
    QVERIFY(questionPlace < stackingPlace(topFirst, shownCard));
    QVERIFY(questionPlace < stackingPlace(topFirst, display->viewableWindows(toast).first()));

    // A click on the question's last button, where the card lies beneath, answers it.
    const QPoint button = asked.geometry.bottomRight() - QPoint(40, 22);
    QVERIFY(shownCard.geometry.contains(button));
    QVERIFY(display->click(button));
    QTRY_VERIFY_WITH_TIMEOUT(question().id.isEmpty(), waitMs);
    QSettings stored(home->settingsFile(), QSettings::IniFormat);
    QTRY_VERIFY_WITH_TIMEOUT((stored.sync(), stored.value(QStringLiteral("AutoStartMsg")).toBool()), waitMs);
    QCOMPARE(display->viewableWindows(card).size(), 1);
}

int main(int argc, char** argv)
{
    return e2e::run<TestNimbraWarnings>(argc, argv);
}

#include "tst_nimbra_warnings.moc"
