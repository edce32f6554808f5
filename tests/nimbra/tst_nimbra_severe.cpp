#include "desktopgeometry.h"
#include "endtoend.h"
#include "msgtype.h"

#include <QSettings>

using namespace e2e;

// The real nimbra with a severe warning: its toast and its card go away together.
class TestNimbraSevere : public NimbraEndToEnd
{
    Q_OBJECT

private slots:
    void severeWarningDismissedOnceGoesAwayOnce_data();
    void severeWarningDismissedOnceGoesAwayOnce();
};

void TestNimbraSevere::severeWarningDismissedOnceGoesAwayOnce_data()
{
    QTest::addColumn<bool>("onTheCard");
    QTest::newRow("知道了 on the toast") << false;
    QTest::newRow("已阅 on the card") << true;
}

// A severe warning shows a toast and a card; one press of the dismissing control on either
// takes both away and records the warning as dealt with.
void TestNimbraSevere::severeWarningDismissedOnceGoesAwayOnce()
{
    QFETCH(bool, onTheCard);
    const QRect done = onTheCard ? doneButtonOf(QStringLiteral("res:alarmfull.html"), card) : doneButtonOfToast();
    QVERIFY(done.isValid());

    start();
    QVERIFY(waitForMainWindow());
    QVERIFY(waitForPageStart());
    push.sendFrame(wsdk::MSG_EMERGENCY, 0, demo::warningText(severeWarning()));

    const QPoint place = util::stackPosition(workArea, toast, 1);
    QVERIFY(waitForToastAt(place));
    QCOMPARE(display->viewableWindows(card).size(), 1);
    const QPoint cardPlace = util::rowPosition(workArea, card, 0, 1);
    QCOMPARE(display->viewableWindows(card).first().geometry.topLeft(), cardPlace);

    QVERIFY(display->click((onTheCard ? cardPlace : place) + done.center()));
    QTRY_VERIFY_WITH_TIMEOUT(display->viewableWindows(toast).isEmpty(), waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(display->viewableWindows(card).isEmpty(), waitMs);
    QSettings stored(home->settingsFile(), QSettings::IniFormat);
    QTRY_VERIFY_WITH_TIMEOUT(
        (stored.sync(), !stored.value(QStringLiteral("ProcessedAlarms")).toStringList().isEmpty()), waitMs);
}

int main(int argc, char** argv)
{
    return e2e::run<TestNimbraSevere>(argc, argv);
}

#include "tst_nimbra_severe.moc"
