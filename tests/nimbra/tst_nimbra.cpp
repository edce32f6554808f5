#include "buildconfig.h"
#include "demodata.h"
#include "desktopgeometry.h"
#include "fakehttpserver.h"
#include "fakepushserver.h"
#include "msgtype.h"
#include "nimbrahome.h"
#include "pagefixture.h"
#include "xvfbdisplay.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QWebElement>
#include <QWebFrame>
#include <QWebPage>
#include <QtTest>

#include <memory>

namespace {

const int waitMs = 30000;
const QSize screen(1280, 1024);
const QRect workArea(QPoint(0, 0), screen); // the test's X server has no panels
const QSize mainWindow(670, 490);
const QSize floatWindow(100, 100);
const QSize toast(280, 180);
const QSize card(320, 240);

const QString program = QStringLiteral(NIMBRA_APP_DIR "/nimbra");
const QByteArray identifier = "e2e0client0identifier001";

// The warning kinds and place of the warnings the tests push.
const demo::Area& beijing()
{
    return *demo::findArea(QStringLiteral("101010100"));
}

// A warning of level 2: it pops up a toast and no card.
demo::Warning warning(int minutesAgo)
{
    return demo::makeWarning(
        beijing(), QStringLiteral("02"), 2, QDateTime::currentDateTime().addSecs(-60 * minutesAgo));
}

// A warning of level 3: it pops up a toast and a card.
demo::Warning severeWarning()
{
    return demo::makeWarning(beijing(), QStringLiteral("01"), 3, QDateTime::currentDateTime());
}

// Where `window` lies in the stacking order, 0 for the topmost; -1 when it is not there.
int stackingPlace(const QVector<XvfbDisplay::Window>& topFirst, const XvfbDisplay::Window& window)
{
    for (int i = 0; i < topFirst.size(); ++i) {
        if (topFirst[i].id == window.id)
            return i;
    }
    return -1;
}

} // namespace

class TestNimbra : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void showsItsWindowsAndLogsIn();
    void secondStartEndsAtOnce();
    void startAfterAKilledInstance();
    void startFromAnotherWorkingDirectoryFindsItsPages();
    void singleInstanceFailureIsReported();
    void warningToastAndItsCancellation();
    void warningClosedWithSaveDoesNotComeBackAfterARestart();
    void firstStartQuestionStaysAboveWarningWindows();
    void severeWarningDismissedOnceGoesAwayOnce_data();
    void severeWarningDismissedOnceGoesAwayOnce();

private:
    // Starts nimbra in the current home; the process is the test's.
    QProcess* start(const QString& workingDirectory = QString());
    // Waits until the main window of a running nimbra is on the screen.
    bool waitForMainWindow();
    // Waits until the page has asked for its warning subscription: it is loaded and started.
    bool waitForPageStart(int count = 1);
    // Waits until exactly one toast is on the screen and has come to rest at `place` (a toast
    // shakes around its place when it first shows).
    bool waitForToastAt(const QPoint& place);
    void answerClient(const ClientFrame& frame);
    QRect doneButtonOfToast() const;
    // Where the "知道了" or "已阅" control lies in the page `url` laid out at `size`.
    QRect doneButtonOf(const QString& url, const QSize& size) const;

    std::unique_ptr<XvfbDisplay> display;
    std::unique_ptr<NimbraHome> home;
    FakePushServer push;
    FakeHttpServer versions;
    QList<QProcess*> running;
};

void TestNimbra::initTestCase()
{
    QVERIFY2(QFile::exists(program), "build the program nimbra first");
    const buildconfig::Values& built = buildconfig::builtIn();
    if (QHostAddress(built.pushHost) != QHostAddress::LocalHost
        || QHostAddress(built.updateHost) != QHostAddress::LocalHost)
        QSKIP("the built-in servers are not on 127.0.0.1");

    display = std::make_unique<XvfbDisplay>(screen);
    QVERIFY2(display->start(), qPrintable(display->errorString()));
    QVERIFY2(push.listen(QHostAddress::LocalHost, quint16(built.pushPort)), "the push port is taken");
    QVERIFY2(versions.listen(quint16(built.updatePort)), "the version check port is taken");
    versions.replyAlways(FakeHttpServer::Reply::ok(""));
    connect(&push, &FakePushServer::frameReceived, this, &TestNimbra::answerClient);
}

void TestNimbra::init()
{
    home = std::make_unique<NimbraHome>();
    QVERIFY(home->seedSettings());
    push.clearFrames();
}

void TestNimbra::cleanup()
{
    for (QProcess* process : qAsConst(running)) {
        const bool wasRunning = process->state() != QProcess::NotRunning;
        if (wasRunning) {
            process->kill();
            process->waitForFinished(waitMs);
        }
        if (QTest::currentTestFailed()) {
            qInfo().noquote() << (wasRunning ? "nimbra (running) said:" : "nimbra (ended by itself) said:")
                              << process->exitCode() << process->readAllStandardOutput()
                              << process->readAllStandardError();
        }
        delete process;
    }
    running.clear();
    // Every window of the killed instances must be gone before the next test looks.
    QTRY_VERIFY_WITH_TIMEOUT(display->viewableWindows(mainWindow).isEmpty(), waitMs);
    home.reset();
}

QProcess* TestNimbra::start(const QString& workingDirectory)
{
    auto* process = new QProcess;
    process->setProcessEnvironment(home->environment(*display));
    process->setWorkingDirectory(workingDirectory.isEmpty() ? home->path("") : workingDirectory);
    process->start(program, QStringList());
    running.append(process);
    process->waitForStarted(waitMs);
    return process;
}

bool TestNimbra::waitForMainWindow()
{
    return QTest::qWaitFor([this] { return display->viewableWindows(mainWindow).size() == 1; }, waitMs);
}

bool TestNimbra::waitForPageStart(int count)
{
    return QTest::qWaitFor(
        [this, count] { return push.framesOfType(wsdk::MSG_SUBSCRIBE_EMERGENCY).size() >= count; }, waitMs);
}

bool TestNimbra::waitForToastAt(const QPoint& place)
{
    const int restMs = 2000;
    QElapsedTimer atPlace;
    return QTest::qWaitFor(
        [&] {
            const QVector<XvfbDisplay::Window> toasts = display->viewableWindows(toast);
            if (toasts.size() != 1 || toasts.first().geometry.topLeft() != place) {
                atPlace.invalidate();
                return false;
            }
            if (!atPlace.isValid())
                atPlace.start();
            return atPlace.elapsed() >= restMs;
        },
        waitMs);
}

// The push server's side of the conversation: log in, the initialisation data, weather and the
// warning subscription, as docs/server-texts.md has them.
void TestNimbra::answerClient(const ClientFrame& frame)
{
    if (frame.connection != push.connectionCount())
        return; // an older connection: its client is gone
    switch (frame.type) {
    case wsdk::MSG_LOGIN:
        push.sendFrame(wsdk::MSG_SUBSCRIBED, 0, demo::subscriptionList({beijing()}));
        push.sendFrame(wsdk::MSG_LOGIN, 0, identifier);
        break;
    case wsdk::MSG_INITCLIENT:
        push.sendFrame(wsdk::MSG_INITCLIENT, 0, demo::initData());
        break;
    case wsdk::MSG_WEATHER:
        if (const demo::Area* area = demo::findArea(QString::fromUtf8(frame.areaId)))
            push.sendFrame(wsdk::MSG_WEATHER, 0, demo::weatherText(*area, QDateTime::currentDateTime()));
        break;
    case wsdk::MSG_SUBSCRIBE_EMERGENCY:
        push.sendFrame(wsdk::MSG_SUBSCRIBE_EMERGENCY, 0,
            "{\"areas\":" + frame.areaArray + ",\"emergencies\":" + frame.emergencyArray + "}");
        break;
    default:
        break;
    }
}

// Where the toast page has its "知道了" control (close for good), laid out by the same page set
// and fonts as the program uses.
QRect TestNimbra::doneButtonOfToast() const
{
    return doneButtonOf(QStringLiteral("res:alarm.html"), toast);
}

QRect TestNimbra::doneButtonOf(const QString& url, const QSize& size) const
{
    registerShippedPages();
    QWebPage page;
    page.setViewportSize(size);
    if (!loadAndWait(page.mainFrame(), QUrl(url)))
        return QRect();
    return page.mainFrame()->findFirstElement(QStringLiteral("#done")).geometry();
}

void TestNimbra::showsItsWindowsAndLogsIn()
{
    QProcess* nimbra = start();
    QVERIFY(waitForMainWindow());

    QCOMPARE(
        display->viewableWindows(mainWindow).first().geometry.topLeft(), util::centredPosition(workArea, mainWindow));
    QTRY_COMPARE_WITH_TIMEOUT(display->viewableWindows(floatWindow).size(), 1, waitMs);
    QCOMPARE(display->viewableWindows(floatWindow).first().geometry.topLeft(), util::floatWindowPosition(workArea));

    QVERIFY(waitForPageStart());
    const QVector<ClientFrame> logins = push.framesOfType(wsdk::MSG_LOGIN);
    QCOMPARE(logins.size(), 1);
    QVERIFY(logins.first().iden.isEmpty()); // a first start has no identifier yet
    QTRY_VERIFY_WITH_TIMEOUT(!versions.requests().isEmpty(), waitMs);
    QCOMPARE(versions.requests().first().target, QByteArray("/checkversion?version=.zip"));
    QCOMPARE(nimbra->state(), QProcess::Running);
}

void TestNimbra::secondStartEndsAtOnce()
{
    QProcess* first = start();
    QVERIFY(waitForMainWindow());

    QProcess* second = start();
    QVERIFY(second->waitForFinished(waitMs));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(display->viewableWindows(mainWindow).size(), 1);
    QCOMPARE(first->state(), QProcess::Running);
}

void TestNimbra::startAfterAKilledInstance()
{
    QProcess* first = start();
    QVERIFY(waitForMainWindow());
    first->kill(); // SIGKILL: no chance to give the single-instance lock up
    QVERIFY(first->waitForFinished(waitMs));
    QTRY_VERIFY_WITH_TIMEOUT(display->viewableWindows(mainWindow).isEmpty(), waitMs);

    QProcess* next = start();
    QVERIFY(waitForMainWindow());
    QCOMPARE(next->state(), QProcess::Running);
}

void TestNimbra::startFromAnotherWorkingDirectoryFindsItsPages()
{
    QTemporaryDir elsewhere;
    start(elsewhere.path());
    QVERIFY(waitForMainWindow());
    // Only a page that was found, loaded and started asks for its warning subscription.
    QVERIFY(waitForPageStart());
}

void TestNimbra::singleInstanceFailureIsReported()
{
    // A runtime "folder" that is a file: the single-instance lock cannot be taken, which is not
    // another instance running. The program says so and starts all the same.
    QFile notAFolder(home->path("tmp/not-a-folder"));
    QVERIFY(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();
    auto* process = new QProcess;
    running.append(process);
    QProcessEnvironment env = home->environment(*display);
    env.insert("XDG_RUNTIME_DIR", notAFolder.fileName());
    process->setProcessEnvironment(env);
    process->start(program, QStringList());
    QVERIFY(waitForMainWindow());
    QCOMPARE(process->state(), QProcess::Running);
    QByteArray err;
    QTRY_VERIFY_WITH_TIMEOUT(
        (err += process->readAllStandardError()).contains("cannot tell whether another instance runs"), waitMs);
    QVERIFY2(err.contains(QFile::encodeName(notAFolder.fileName())), err.constData());
}

void TestNimbra::warningToastAndItsCancellation()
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

void TestNimbra::warningClosedWithSaveDoesNotComeBackAfterARestart()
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

// The first start asks its auto-start question, application-modal and centred, and a severe
// warning arrives while it is open: its card, mapped on the same spot, and its toast go below
// the question, which a click still answers.
void TestNimbra::firstStartQuestionStaysAboveWarningWindows()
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

void TestNimbra::severeWarningDismissedOnceGoesAwayOnce_data()
{
    QTest::addColumn<bool>("onTheCard");
    QTest::newRow("知道了 on the toast") << false;
    QTest::newRow("已阅 on the card") << true;
}

// A severe warning shows a toast and a card; one press of the dismissing control on either
// takes both away and records the warning as dealt with.
void TestNimbra::severeWarningDismissedOnceGoesAwayOnce()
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

QTEST_MAIN(TestNimbra)
#include "tst_nimbra.moc"
