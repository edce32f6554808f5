#pragma once

#include "demodata.h"
#include "fakehttpserver.h"
#include "fakepushserver.h"
#include "nimbrahome.h"
#include "privatenamespaces.h"
#include "xvfbdisplay.h"

#include <QApplication>
#include <QObject>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// What the end-to-end tests of the real nimbra share: the screen and window sizes they look for,
// the warnings they push, a private home, and a fixture that runs the program on a private X
// server against fake push and version servers on the built-in ports.
namespace e2e {

const int waitMs = 30000;
const QSize screen(1280, 1024);
const QRect workArea(QPoint(0, 0), screen); // the test's X server has no panels
const QSize mainWindow(670, 490);
const QSize floatWindow(100, 100);
const QSize toast(280, 180);
const QSize card(320, 240);

extern const QString program; // the built nimbra in its application directory
extern const QByteArray identifier; // what the push server gives the client at log-in

// The place of the warnings the tests push.
const demo::Area& beijing();
// A warning of level 2: it pops up a toast and no card.
demo::Warning warning(int minutesAgo);
// A warning of level 3: it pops up a toast and a card.
demo::Warning severeWarning();

// Answers a frame the client sent as the push server of these runs does: log-in, initialisation,
// weather and warning subscriptions as docs/server-texts.md has them, for Beijing followed. Frames
// of a connection other than the server's latest are left unanswered (their client is gone).
void answerClient(FakePushServer& push, const ClientFrame& frame);

// Runs the tests of `Test` in a network of their own (see enterPrivateNetwork), as QTEST_MAIN
// would run them otherwise.
template <typename Test> int run(int argc, char** argv)
{
    QString error;
    if (!enterPrivateNetwork(&error)) {
        qCritical("no private network for the end-to-end test: %s", qPrintable(error));
        return 1;
    }
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    Test test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace e2e

// The fixture of the end-to-end tests: a private X server and the fake servers for the whole
// run, a fresh home for every test function, and every nimbra a test started killed after it.
// The push server answers the client with e2e::answerClient.
class NimbraEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

protected:
    // Starts nimbra (the program file `programFile`) in the current home; the process is the test's.
    QProcess* start(const QString& workingDirectory = QString(), const QString& programFile = e2e::program);
    // Waits until the main window of a running nimbra is on the screen.
    bool waitForMainWindow();
    // Waits until the page has asked for its warning subscription: it is loaded and started.
    bool waitForPageStart(int count = 1);
    // Waits until exactly one toast is on the screen and has come to rest at `place` (a toast
    // shakes around its place when it first shows).
    bool waitForToastAt(const QPoint& place);
    QRect doneButtonOfToast() const;
    // Where the "知道了" or "已阅" control lies in the page `url` laid out at `size`.
    QRect doneButtonOf(const QString& url, const QSize& size) const;

    std::unique_ptr<XvfbDisplay> display;
    std::unique_ptr<NimbraHome> home;
    FakePushServer push;
    FakeHttpServer versions;
    QList<QProcess*> running;
};
