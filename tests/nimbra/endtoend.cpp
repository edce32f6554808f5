/*
 * Shared part of the end-to-end fixture. initTestCase starts a private X server and fake push and
 * version servers on the program's built-in ports, once for the whole run. Each test gets a fresh
 * home, starts the built program through start, and waits on the display or on the push frames it
 * has received. The push server answers the client through answerClient. cleanup kills every
 * process a test started, prints its output if the test failed, and waits until no main window is
 * left.
 */
#include "endtoend.h"

#include "buildconfig.h"
#include "msgtype.h"
#include "pagefixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QWebElement>
#include <QWebFrame>
#include <QWebPage>

namespace e2e {

const QString program = QStringLiteral(NIMBRA_APP_DIR "/nimbra");

// Fixed, so that the log-in after a restart can be compared with it.
const QByteArray identifier = "e2e0client0identifier001";

const demo::Area& beijing()
{
    // findArea's result is dereferenced without a check, so the demo data must contain this area.
    return *demo::findArea(QStringLiteral("101010100"));
}

demo::Warning warning(int minutesAgo)
{
    // Timed minutesAgo minutes back; for example, warning(5) happened 300 s before now.
    return demo::makeWarning(
        beijing(), QStringLiteral("02"), 2, QDateTime::currentDateTime().addSecs(-60 * minutesAgo));
}

demo::Warning severeWarning()
{
    return demo::makeWarning(beijing(), QStringLiteral("01"), 3, QDateTime::currentDateTime());
}

} // namespace e2e

using namespace e2e;

void NimbraEndToEnd::initTestCase()
{
    QVERIFY2(QFile::exists(program), "build the program nimbra first");
    const buildconfig::Values& built = buildconfig::builtIn();
    if (QHostAddress(built.pushHost) != QHostAddress::LocalHost
        || QHostAddress(built.updateHost) != QHostAddress::LocalHost)
        QSKIP("the built-in servers are not on 127.0.0.1");

    // The screen size is fixed because the tests find windows by their size and compute places
    // from the work area.
    display = std::make_unique<XvfbDisplay>(screen);
    QVERIFY2(display->start(), qPrintable(display->errorString()));
    QVERIFY2(push.listen(QHostAddress::LocalHost, quint16(built.pushPort)), "the push port is taken");
    QVERIFY2(versions.listen(quint16(built.updatePort)), "the version check port is taken");
    // Every version check gets an empty OK reply.
    versions.replyAlways(FakeHttpServer::Reply::ok(""));
    connect(
        &push, &FakePushServer::frameReceived, this, [this](const ClientFrame& frame) { answerClient(push, frame); });
}

void NimbraEndToEnd::init()
{
    // Clearing the frames makes the counts in waitForPageStart start from zero in each test.
    home = std::make_unique<NimbraHome>();
    QVERIFY(home->seedSettings());
    push.clearFrames();
}

void NimbraEndToEnd::cleanup()
{
    for (QProcess* process : qAsConst(running)) {
        const bool wasRunning = process->state() != QProcess::NotRunning;
        if (wasRunning) {
            process->kill();
            process->waitForFinished(waitMs);
        }
        // The output is printed only for failed tests, with a note of whether the process had
        // ended by itself.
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
    display->stopWindowManager();
    // The home goes last, after every process that used it has ended.
    home.reset();
}

QProcess* NimbraEndToEnd::start(const QString& workingDirectory, const QString& programFile)
{
    // Owned through running and deleted in cleanup; it is appended before the wait, so a start
    // that fails is cleaned up too.
    auto* process = new QProcess;
    process->setProcessEnvironment(home->environment(*display));
    // An empty working directory means the home's root.
    process->setWorkingDirectory(workingDirectory.isEmpty() ? home->path("") : workingDirectory);
    process->start(programFile, QStringList());
    running.append(process);
    process->waitForStarted(waitMs);
    return process;
}

bool NimbraEndToEnd::waitForMainWindow()
{
    return QTest::qWaitFor([this] { return display->viewableWindows(mainWindow).size() == 1; }, waitMs);
}

bool NimbraEndToEnd::waitForPageStart(int count)
{
    // Frames are not cleared between starts within a test, so after a restart the second start is
    // awaited with a count of 2.
    return QTest::qWaitFor(
        [this, count] { return push.framesOfType(wsdk::MSG_SUBSCRIBE_EMERGENCY).size() >= count; }, waitMs);
}

bool NimbraEndToEnd::waitForToastAt(const QPoint& place)
{
    // A toast starts its shake as it shows and ends it at its place after the program's built-in
    // shake time; in the shake's last stretch it comes from one side and does not pass the place
    // before the end. So a toast at its place that long after it was first seen is at rest.
    const int shakeMs = buildconfig::builtIn().alarmShakeMs;
    QElapsedTimer shown;
    return QTest::qWaitFor(
        [&] {
            const QVector<XvfbDisplay::Window> toasts = display->viewableWindows(toast);
            if (toasts.size() != 1)
                return false;
            if (!shown.isValid())
                shown.start();
            // For example, with a shake time of 800 ms, a toast first seen at t = 0 passes only
            // when it is seen at place at t = 800 ms or later.
            return shown.elapsed() >= shakeMs && toasts.first().geometry.topLeft() == place;
        },
        waitMs);
}

void e2e::answerClient(FakePushServer& push, const ClientFrame& frame)
{
    if (frame.connection != push.connectionCount())
        return; // an older connection: its client is gone
    switch (frame.type) {
    case wsdk::MSG_LOGIN:
        // The subscription list goes out before the log-in reply, which carries the identifier.
        push.sendFrame(wsdk::MSG_SUBSCRIBED, 0, demo::subscriptionList({beijing()}));
        push.sendFrame(wsdk::MSG_LOGIN, 0, identifier);
        break;
    case wsdk::MSG_INITCLIENT:
        push.sendFrame(wsdk::MSG_INITCLIENT, 0, demo::initData());
        break;
    case wsdk::MSG_WEATHER:
        // A frame for an unknown area gets no reply.
        if (const demo::Area* area = demo::findArea(QString::fromUtf8(frame.areaId)))
            push.sendFrame(wsdk::MSG_WEATHER, 0, demo::weatherText(*area, QDateTime::currentDateTime()));
        break;
    case wsdk::MSG_SUBSCRIBE_EMERGENCY:
        // Confirms the subscription by sending back the areas and emergencies the client asked
        // for.
        push.sendFrame(wsdk::MSG_SUBSCRIBE_EMERGENCY, 0,
            "{\"areas\":" + frame.areaArray + ",\"emergencies\":" + frame.emergencyArray + "}");
        break;
    default:
        break;
    }
}

// Where the toast page has its "知道了" control (close for good), laid out by the same page set
// and fonts as the program uses.
QRect NimbraEndToEnd::doneButtonOfToast() const
{
    return doneButtonOf(QStringLiteral("res:alarm.html"), toast);
}

QRect NimbraEndToEnd::doneButtonOf(const QString& url, const QSize& size) const
{
    // The shipped pages are laid out in a local page whose viewport is the window's size, so the
    // element's geometry is its place inside the window. A failed load gives an empty rect, which
    // callers check with isValid.
    registerShippedPages();
    QWebPage page;
    page.setViewportSize(size);
    if (!loadAndWait(page.mainFrame(), QUrl(url)))
        return QRect();
    return page.mainFrame()->findFirstElement(QStringLiteral("#done")).geometry();
}
