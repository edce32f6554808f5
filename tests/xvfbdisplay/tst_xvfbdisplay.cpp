/*
 * Tests XvfbDisplay in two ways. parseXwininfoTree is fed a hand-written window tree and must give
 * one entry per top-level window, with id, name, absolute geometry and the id of the top-level
 * window it belongs to. seesAndClicksAWindow starts a display, and optionally a window manager,
 * then runs this same executable as a child with windowVariable set so that main shows the window
 * instead of running the tests. It waits for that window, checks windowAt at the window's edges,
 * clicks inside it and reads the press position the child prints before exiting.
 */
#include "childprocessmain.h"
#include "xvfbdisplay.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QWidget>
#include <QtTest>

#include <cstdio>

namespace {

// With this variable set, the test program shows one frameless 123 x 77 window titled
// windowTitle at (200, 150) on the X display it is given (a window manager, if one runs, manages
// it), reports the first press on it and ends.
const char windowVariable[] = "NIMBRA_TEST_SHOW_WINDOW";
const char windowTitle[] = "\xe4\xbf\xa1\xe6\x81\xaf tst_xvfbdisplay"; // 信息, as the program's questions are titled

// Prints the press position in window coordinates and ends the loop with 0, so the parent sees the
// child finish after one click.
class PressReporter : public QWidget
{
protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        std::printf("pressed %d %d\n", event->pos().x(), event->pos().y());
        // Flushing pushes the line to the parent's pipe at once, before the loop ends.
        std::fflush(stdout);
        QCoreApplication::exit(0);
    }
};

// Runs in the child process: builds its own QApplication, places the window, prints "shown" and
// runs until a press ends the loop.
int showWindow(int argc, char** argv)
{
    QApplication app(argc, argv);
    PressReporter window;
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.setWindowTitle(QString::fromUtf8(windowTitle));
    window.setGeometry(200, 150, 123, 77);
    window.show();
    std::printf("shown\n");
    std::fflush(stdout);
    return QApplication::exec();
}

} // namespace

class TestXvfbDisplay : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void seesAndClicksAWindow_data();
    void seesAndClicksAWindow();
};

void TestXvfbDisplay::parse_data()
{
    QTest::addColumn<QByteArray>("tree");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("topLevel");

    // The geometry is the size 670x490 placed at the absolute position +305+267.
    QTest::newRow("named") << QByteArray(R"(     0x200006 "nimbra": ("nimbra" "nimbra")  670x490+305+267  +305+267)")
                           << "0x200006"
                           << "nimbra" << QRect(305, 267, 670, 490) << "0x200006";
    // A window with no name and no children still gives an entry, with an empty name.
    QTest::newRow("no name") << QByteArray("     0x400001 (has no name): ()  1x1+-1+-1  +-1+-1") << "0x400001"
                             << "" << QRect(-1, -1, 1, 1) << "0x400001";
    // The first position is relative to the parent and the second is absolute; the parser must use
    // the absolute one, (1000, 814), not (0, 0).
    QTest::newRow("absolute differs from relative")
        << QByteArray(R"(     0x600003 "t": ("t" "T")  280x180+0+0  +1000+814)") << "0x600003"
        << "t" << QRect(1000, 814, 280, 180) << "0x600003";
    // Under a window-manager frame, the entry is the named client window 0x40002c, with its own
    // absolute geometry, while topLevel keeps the frame's id, 0x200261. Neither the unnamed frame
    // parts nor the deeper "inner" window become entries of their own.
    QTest::newRow("frame of a window manager")
        << QByteArray("     0x200261 (has no name): ()  302x125+490+462  +490+462\n"
                      "        3 children:\n"
                      "        0x200263 (has no name): ()  300x19+1+1  +491+463\n"
                      "        0x200262 (has no name): ()  1x1+0+0  +490+462\n"
                      "        0x40002c \"\xe4\xbf\xa1\xe6\x81\xaf\": (\"nimbra\" \"nimbra\")  300x100+1+20  +491+482\n"
                      "           1 child:\n"
                      "           0x40002d \"inner\": ()  300x100+0+0  +491+482")
        << "0x40002c" << QString::fromUtf8("\xe4\xbf\xa1\xe6\x81\xaf") << QRect(491, 482, 300, 100) << "0x200261";
    // A named top-level window is itself the entry; its named child adds nothing.
    QTest::newRow("named window with named children")
        << QByteArray("     0x600003 \"t\": (\"t\" \"T\")  280x180+0+0  +1000+814\n"
                      "        1 child:\n"
                      "        0x600004 \"u\": ()  10x10+0+0  +1000+814")
        << "0x600003"
        << "t" << QRect(1000, 814, 280, 180) << "0x600003";
}

void TestXvfbDisplay::parse()
{
    QFETCH(QByteArray, tree);
    QFETCH(QString, id);
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, topLevel);

    // One top-level window between two others.
    const QByteArray output = "\nxwininfo: Window id: 0x50d (the root window) (has no name)\n\n"
                              "  Root window id: 0x50d (the root window) (has no name)\n"
                              "  Parent window id: 0x0 (none)\n     3 children:\n"
                              "     0x100001 \"above\": ()  1x1+0+0  +0+0\n"
        + tree + "\n     0x100002 \"below\": ()  1x1+0+0  +0+0\n\n";
    // Exactly three entries, in order, show that the row's tree was neither merged into nor split
    // from its neighbours, and that the root and parent header lines add none.
    const QVector<XvfbDisplay::Window> windows = parseXwininfoTree(output);
    QCOMPARE(windows.size(), 3);
    QCOMPARE(windows.first().name, QStringLiteral("above"));
    QCOMPARE(windows.last().name, QStringLiteral("below"));
    QCOMPARE(windows[1].id, id);
    QCOMPARE(windows[1].name, name);
    QCOMPARE(windows[1].geometry, geometry);
    QCOMPARE(windows[1].topLevel, topLevel);
}

void TestXvfbDisplay::seesAndClicksAWindow_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<QByteArray>("locale");
    QTest::newRow("bare X server") << false << QByteArray("C.UTF-8");
    QTest::newRow("openbox") << true << QByteArray("C.UTF-8");
    // A user without a UTF-8 locale: the display's tools must still read the title.
    QTest::newRow("openbox, C locale") << true << QByteArray("C");
}

void TestXvfbDisplay::seesAndClicksAWindow()
{
    QFETCH(bool, windowManager);
    QFETCH(QByteArray, locale);
    // LC_ALL is saved, set to the row's locale, and restored or unset again by the scope guard on
    // every way out of the test, including a failed check.
    const bool hadLocale = qEnvironmentVariableIsSet("LC_ALL");
    const QByteArray localeBefore = qgetenv("LC_ALL");
    qputenv("LC_ALL", locale);
    const auto restoreLocale = qScopeGuard([&] {
        if (hadLocale)
            qputenv("LC_ALL", localeBefore);
        else
            qunsetenv("LC_ALL");
    });
    XvfbDisplay display;
    QVERIFY2(display.start(), qPrintable(display.errorString()));
    if (windowManager)
        QVERIFY2(display.startWindowManager(), qPrintable(display.errorString()));
    // Before the child starts, no viewable 123 x 77 window exists, so the one found later belongs
    // to the child.
    QVERIFY(display.viewableWindows(QSize(123, 77)).isEmpty());

    QProcess client;
    QProcessEnvironment env = display.environment();
    env.insert(QString::fromLatin1(windowVariable), QStringLiteral("1"));
    client.setProcessEnvironment(env);
    client.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(client.waitForStarted(30000));

    QVector<XvfbDisplay::Window> shown;
    // Polls for up to 30 s until exactly one 123 x 77 window is viewable, keeping the last result
    // in shown.
    QTRY_VERIFY_WITH_TIMEOUT((shown = display.viewableWindows(QSize(123, 77))).size() == 1, 30000);
    // The position requested in showWindow, (200, 150), must hold in every row, with or without a
    // window manager.
    QCOMPARE(shown.first().geometry.topLeft(), QPoint(200, 150));
    QCOMPARE(shown.first().name, QString::fromUtf8(windowTitle));
    // The window covers x 200 to 322 and y 150 to 226 (123 and 77 pixels wide), so (322, 226) is
    // its last pixel and (323, 227) lies just outside it.
    QCOMPARE(display.windowAt(QPoint(322, 226)).id, shown.first().id);
    QVERIFY(display.windowAt(QPoint(323, 227)).id != shown.first().id);

    // (210, 160) is 10 pixels in from the window's top-left corner on each axis, so the child must
    // report a press at (10, 10).
    QVERIFY(display.click(QPoint(210, 160)));
    QVERIFY(client.waitForFinished(30000));
    const QByteArray output = client.readAllStandardOutput();
    QVERIFY2(output.contains("pressed 10 10"), output);
}

int main(int argc, char** argv)
{
    // The child started by seesAndClicksAWindow has windowVariable set and runs showWindow; any
    // other run executes the tests.
    return testOrChildMain<TestXvfbDisplay>(argc, argv, !qEnvironmentVariableIsEmpty(windowVariable), showWindow);
}

#include "tst_xvfbdisplay.moc"
