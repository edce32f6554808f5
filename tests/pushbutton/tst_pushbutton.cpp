/*
 * Tests the fading push button. Most cases drive show and hide steps directly through runSteps and
 * then read the fade alpha, the Button brush alpha and the opacity effect. Others send enter,
 * leave and mouse events and check which of the two time lines runs. initTestCase first installs
 * short build-config timings, and every test relies on them. With no event loop, started lines
 * never tick; only waitUntilStopped lets them advance.
 */
#include "buildconfig.h"
#include "pushbutton.h"

#include <QGraphicsOpacityEffect>
#include <QTimeLine>
#include <QtTest>

#include <memory>

namespace {

// Upper bound for each single state change of a time line, not for the whole run.
const int waitMs = 15000;

// Assumes the button's graphics effect is a QGraphicsOpacityEffect; construction checks that one
// is installed and owned by the button.
qreal opacity(const PushButton& button)
{
    return qobject_cast<QGraphicsOpacityEffect*>(button.graphicsEffect())->opacity();
}

// Reads only the alpha of the Button brush in the current color group; fadeSteps checks the RGB
// part separately.
int backgroundAlpha(const PushButton& button)
{
    return button.palette().brush(QPalette::Button).color().alpha();
}

// Runs fade steps on `button`: "s" a show step, "h" a hide step, a number before a letter
// repeats it ("30h").
void runSteps(PushButton& button, const QString& steps)
{
    // Digits build a decimal count, so "30h" reads 3, then 30, and then runs 30 hide steps. Digits
    // at the end with no letter are dropped.
    int count = 0;
    for (const QChar c : steps) {
        if (c.isDigit()) {
            count = count * 10 + c.digitValue();
            continue;
        }
        // A bare letter runs once, because count is 0. Each repetition passes its index 0, 1, 2,
        // and so on. Any character other than a digit or 's' runs hide steps, so callers must
        // strip spaces first.
        for (int i = 0; i < qMax(count, 1); ++i) {
            if (c == QLatin1Char('s'))
                button.animateShow(i);
            else
                button.animateHide(i);
        }
        count = 0;
    }
}

// Waits until `line` has stopped, by finishing or by being stopped.
bool waitUntilStopped(const QTimeLine* line)
{
    // The spy is made before state is checked, so a change that lands between the check and the
    // wait is still seen.
    QSignalSpy stateChanged(line, &QTimeLine::stateChanged);
    // Loops because one state change need not be the one to NotRunning. It gives up when no change
    // arrives within waitMs.
    while (line->state() != QTimeLine::NotRunning) {
        if (!stateChanged.wait(waitMs))
            return false;
    }
    return true;
}

} // namespace

class TestPushButton : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void construction();
    void fadeSteps_data();
    void fadeSteps();
    void aStepStopsTheOtherLine_data();
    void aStepStopsTheOtherLine();
    void pressAndRelease_data();
    void pressAndRelease();
    void enteringAndLeavingRunTheFade();
    void enteringOrLeavingTurnsARunningFadeAround();

private:
    // Holds the override for the life of the test object, so every test function runs with the
    // shortened timings.
    std::unique_ptr<buildconfig::ScopedOverride> values;
};

void TestPushButton::initTestCase()
{
    buildconfig::Values v = buildconfig::builtIn();
    // A 60 ms fade ticking every millisecond keeps the event-driven tests short; construction
    // expects these exact values.
    v.buttonFadeMs = 60;
    v.timeLineTickMs = 1;
    values = std::make_unique<buildconfig::ScopedOverride>(v);
}

void TestPushButton::construction()
{
    QWidget parent;
    PushButton button(&parent);
    QCOMPARE(button.parentWidget(), &parent);
    QVERIFY(button.isFlat());
    QVERIFY(button.autoFillBackground());
    // All three color groups start as fully transparent light grey.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        QCOMPARE(button.palette().brush(group, QPalette::Button).color(), QColor(250, 250, 250, 0));
    QCOMPARE(button.fadeAlpha(), 150);
    QCOMPARE(opacity(button), 0.5);
    QCOMPARE(button.graphicsEffect()->parent(), &button);

    for (const QTimeLine* line : {button.showTimeLine(), button.hideTimeLine()}) {
        QCOMPARE(line->parent(), &button);
        QCOMPARE(line->duration(), 60);
        QCOMPARE(line->startFrame(), 0);
        QCOMPARE(line->endFrame(), 80);
        QCOMPARE(line->loopCount(), 1);
        QCOMPARE(line->state(), QTimeLine::NotRunning);
    }
}

void TestPushButton::fadeSteps_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("alpha");
    QTest::addColumn<int>("background");
    QTest::addColumn<qreal>("opacity");

    // From the constructor's values: alpha 150, background 0, opacity 0.5.
    QTest::newRow("show step at the top changes nothing") << "s" << 150 << 0 << 0.5;
    // The numbers show each hide step taking 5 off the alpha and 0.1 off the opacity, with the
    // background copying the alpha once a step changes it. For example "5h" gives 150 - 25 = 125
    // and 0.5 - 0.5 = 0.
    QTest::newRow("first hide step: background jumps to 145") << "h" << 145 << 145 << 0.4;
    QTest::newRow("five hide steps: opacity 0") << "5h" << 125 << 125 << 0.0;
    QTest::newRow("opacity stays at 0") << "6h" << 120 << 120 << 0.0;
    QTest::newRow("thirty hide steps: alpha 0") << "30h" << 0 << 0 << 0.0;
    QTest::newRow("alpha stays at 0") << "35h" << 0 << 0 << 0.0;
    QTest::newRow("hide then show") << "h s" << 150 << 150 << 0.5;
    // Opacity is clamped apart from alpha. From 0, ten show steps reach 1.0 while alpha rises only
    // to 50.
    QTest::newRow("back up from the bottom") << "30h 10s" << 50 << 50 << 1.0;
    QTest::newRow("opacity stays at 1") << "30h 20s" << 100 << 100 << 1.0;
    QTest::newRow("alpha stays at 150") << "30h 35s" << 150 << 150 << 1.0;
    QTest::newRow("down from the top") << "30h 30s 3h" << 135 << 135 << 0.7;
}

void TestPushButton::fadeSteps()
{
    QFETCH(QString, steps);
    QFETCH(int, alpha);
    QFETCH(int, background);
    QFETCH(qreal, opacity);

    PushButton button(nullptr);
    // The copy is needed because steps is read only after removal; spaces in the rows are just for
    // reading.
    runSteps(button, QString(steps).remove(QLatin1Char(' ')));
    QCOMPARE(button.fadeAlpha(), alpha);
    QCOMPARE(backgroundAlpha(button), background);
    // Comparing rgb() ignores alpha, so this checks that fading never changes the grey itself.
    QCOMPARE(button.palette().brush(QPalette::Button).color().rgb(), QColor(250, 250, 250).rgb());
    // Uses a tolerance instead of QCOMPARE, since repeated 0.1 steps leave rounding error and
    // fuzzy comparison fails near 0. The :: reaches the helper hidden by the local opacity.
    QVERIFY2(qAbs(::opacity(button) - opacity) < 1e-9, qPrintable(QString::number(::opacity(button))));
}

void TestPushButton::aStepStopsTheOtherLine_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("showRuns");
    QTest::addColumn<bool>("hideRuns");
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("showRunsAfter");
    QTest::addColumn<bool>("hideRunsAfter");

    // An empty before leaves the button at the top, alpha 150; "30h" puts it at the bottom, alpha
    // 0; "10h" leaves it between.
    QTest::newRow("show step stops the fade out") << "10h" << false << true << "s" << false << false;
    QTest::newRow("show step at the top stops the fade in") << "" << true << false << "s" << false << false;
    QTest::newRow("show step below the top keeps fading in") << "10h" << true << false << "s" << true << false;
    QTest::newRow("hide step stops the fade in") << "10h" << true << false << "h" << false << false;
    QTest::newRow("hide step at the bottom stops the fade out") << "30h" << false << true << "h" << false << false;
    QTest::newRow("hide step above the bottom keeps fading out") << "" << false << true << "h" << false << true;
}

void TestPushButton::aStepStopsTheOtherLine()
{
    QFETCH(QString, before);
    QFETCH(bool, showRuns);
    QFETCH(bool, hideRuns);
    QFETCH(QString, step);
    QFETCH(bool, showRunsAfter);
    QFETCH(bool, hideRunsAfter);

    // No event loop runs here: the time lines are started but never tick.
    PushButton button(nullptr);
    runSteps(button, before);
    if (showRuns)
        button.startShow();
    if (hideRuns)
        button.startHide();
    // Confirms the starting state first, so the later checks measure only what the step did.
    QCOMPARE(button.showTimeLine()->state() == QTimeLine::Running, showRuns);
    QCOMPARE(button.hideTimeLine()->state() == QTimeLine::Running, hideRuns);

    runSteps(button, step);
    QCOMPARE(button.showTimeLine()->state() == QTimeLine::Running, showRunsAfter);
    QCOMPARE(button.hideTimeLine()->state() == QTimeLine::Running, hideRunsAfter);
}

void TestPushButton::pressAndRelease_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QPoint>("releaseAt");

    QTest::newRow("left") << int(Qt::LeftButton) << QPoint(5, 5);
    QTest::newRow("right") << int(Qt::RightButton) << QPoint(5, 5);
    QTest::newRow("middle") << int(Qt::MiddleButton) << QPoint(5, 5);
    QTest::newRow("left, released outside") << int(Qt::LeftButton) << QPoint(-30, 400);
    QTest::newRow("right, released outside") << int(Qt::RightButton) << QPoint(200, -5);
}

void TestPushButton::pressAndRelease()
{
    QFETCH(int, button);
    QFETCH(QPoint, releaseAt);

    PushButton pushButton(nullptr);
    // The tall, narrow size makes the release points in the "outside" rows fall outside the
    // widget.
    pushButton.resize(40, 300);
    // Two hide steps take the fade alpha to 140, so the later checks can tell the press and
    // release values apart from it.
    runSteps(pushButton, "2h");
    QSignalSpy clicked(&pushButton, &QAbstractButton::clicked);

    QTest::mousePress(&pushButton, Qt::MouseButton(button), Qt::NoModifier, QPoint(5, 5));
    // A press of any button sets the background alpha to 200, and the button is not reported as
    // down.
    QCOMPARE(backgroundAlpha(pushButton), 200);
    QVERIFY(!pushButton.isDown());
    QCOMPARE(clicked.count(), 0);

    QTest::mouseRelease(&pushButton, Qt::MouseButton(button), Qt::NoModifier, releaseAt);
    // After release the background shows 150, not the fade alpha.
    QCOMPARE(backgroundAlpha(pushButton), 150);
    // One click with checked false comes for every row, including right and middle buttons and
    // releases outside.
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.first().first().toBool(), false);

    // The fade kept its own alpha: the next step starts from it.
    QCOMPARE(pushButton.fadeAlpha(), 140);
    runSteps(pushButton, "h");
    QCOMPARE(backgroundAlpha(pushButton), 135);
}

void TestPushButton::enteringAndLeavingRunTheFade()
{
    PushButton button(nullptr);
    button.show();
    QEvent enter(QEvent::Enter);
    QEvent leave(QEvent::Leave);

    // Fully shown already: the first show step stops the run and changes nothing.
    QCoreApplication::sendEvent(&button, &enter);
    QCOMPARE(button.showTimeLine()->state(), QTimeLine::Running);
    QVERIFY(waitUntilStopped(button.showTimeLine()));
    QCOMPARE(button.fadeAlpha(), 150);
    QCOMPARE(backgroundAlpha(button), 0);
    QCOMPARE(opacity(button), 0.5);

    // A run delivers at least one step, never more than the alpha allows.
    QCoreApplication::sendEvent(&button, &leave);
    QCOMPARE(button.hideTimeLine()->state(), QTimeLine::Running);
    QVERIFY(waitUntilStopped(button.hideTimeLine()));
    const int faded = button.fadeAlpha();
    // Steps move in 5s, so any stopping point is a multiple of 5 below the start.
    QVERIFY(faded < 150 && faded >= 0 && faded % 5 == 0);
    QCOMPARE(backgroundAlpha(button), faded);
    QVERIFY(opacity(button) < 0.5);

    const qreal fadedOpacity = opacity(button);
    QCoreApplication::sendEvent(&button, &enter);
    QVERIFY(waitUntilStopped(button.showTimeLine()));
    QVERIFY(button.fadeAlpha() > faded && button.fadeAlpha() <= 150);
    QCOMPARE(backgroundAlpha(button), button.fadeAlpha());
    QVERIFY(opacity(button) > fadedOpacity);
    // Entering stopped the finished hide line, or left it stopped, before the show run.
    QCOMPARE(button.hideTimeLine()->state(), QTimeLine::NotRunning);
}

void TestPushButton::enteringOrLeavingTurnsARunningFadeAround()
{
    PushButton button(nullptr);
    // Ten hide steps leave alpha at 100, so steps in either direction can run without reaching an
    // end and stopping themselves.
    runSteps(button, "10h");
    QEvent enter(QEvent::Enter);
    QEvent leave(QEvent::Leave);

    // No event loop runs here: whichever line ticks first, only the one just started runs.
    QCoreApplication::sendEvent(&button, &enter);
    QCoreApplication::sendEvent(&button, &leave);
    QCOMPARE(button.showTimeLine()->state(), QTimeLine::NotRunning);
    QCOMPARE(button.hideTimeLine()->state(), QTimeLine::Running);

    QCoreApplication::sendEvent(&button, &enter);
    QCOMPARE(button.showTimeLine()->state(), QTimeLine::Running);
    QCOMPARE(button.hideTimeLine()->state(), QTimeLine::NotRunning);

    // Entering again while fading in leaves the run as it is.
    QCoreApplication::sendEvent(&button, &enter);
    QCOMPARE(button.showTimeLine()->state(), QTimeLine::Running);
}

// QTEST_MAIN creates the application and runs the slots in order. The moc include is needed
// because the Q_OBJECT class is declared in this file.
QTEST_MAIN(TestPushButton)
#include "tst_pushbutton.moc"
