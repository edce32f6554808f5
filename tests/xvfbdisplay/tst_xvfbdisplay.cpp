#include "childprocessmain.h"
#include "xvfbdisplay.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QtTest>

#include <cstdio>

namespace {

// With this variable set, the test program shows one frameless 123 x 77 window at (200, 150) on
// the X display it is given, reports the first press on it and ends.
const char windowVariable[] = "NIMBRA_TEST_SHOW_WINDOW";

class PressReporter : public QWidget
{
protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        std::printf("pressed %d %d\n", event->pos().x(), event->pos().y());
        std::fflush(stdout);
        QCoreApplication::exit(0);
    }
};

int showWindow(int argc, char** argv)
{
    QApplication app(argc, argv);
    PressReporter window;
    window.setWindowFlags(Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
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
    void seesAndClicksAWindow();
};

void TestXvfbDisplay::parse_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");

    QTest::newRow("named") << QByteArray(R"(     0x200006 "nimbra": ("nimbra" "nimbra")  670x490+305+267  +305+267)")
                           << "0x200006"
                           << "nimbra" << QRect(305, 267, 670, 490);
    QTest::newRow("no name") << QByteArray("     0x400001 (has no name): ()  1x1+-1+-1  +-1+-1") << "0x400001"
                             << "" << QRect(-1, -1, 1, 1);
    QTest::newRow("absolute differs from relative")
        << QByteArray(R"(     0x600003 "t": ("t" "T")  280x180+0+0  +1000+814)") << "0x600003"
        << "t" << QRect(1000, 814, 280, 180);
}

void TestXvfbDisplay::parse()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, id);
    QFETCH(QString, name);
    QFETCH(QRect, geometry);

    const QByteArray output = "\nxwininfo: Window id: 0x50d (the root window) (has no name)\n\n"
                              "  Root window id: 0x50d (the root window) (has no name)\n"
                              "  Parent window id: 0x0 (none)\n     1 child:\n"
        + line + "\n\n";
    const QVector<XvfbDisplay::Window> windows = parseXwininfoChildren(output);
    QCOMPARE(windows.size(), 1);
    QCOMPARE(windows.first().id, id);
    QCOMPARE(windows.first().name, name);
    QCOMPARE(windows.first().geometry, geometry);
}

void TestXvfbDisplay::seesAndClicksAWindow()
{
    XvfbDisplay display;
    QVERIFY2(display.start(), qPrintable(display.errorString()));
    QVERIFY(display.viewableWindows(QSize(123, 77)).isEmpty());

    QProcess client;
    QProcessEnvironment env = display.environment();
    env.insert(QString::fromLatin1(windowVariable), QStringLiteral("1"));
    client.setProcessEnvironment(env);
    client.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(client.waitForStarted(30000));

    QVector<XvfbDisplay::Window> shown;
    QTRY_VERIFY_WITH_TIMEOUT((shown = display.viewableWindows(QSize(123, 77))).size() == 1, 30000);
    QCOMPARE(shown.first().geometry.topLeft(), QPoint(200, 150));

    QVERIFY(display.click(QPoint(210, 160)));
    QVERIFY(client.waitForFinished(30000));
    const QByteArray output = client.readAllStandardOutput();
    QVERIFY2(output.contains("pressed 10 10"), output);
}

int main(int argc, char** argv)
{
    return testOrChildMain<TestXvfbDisplay>(argc, argv, !qEnvironmentVariableIsEmpty(windowVariable), showWindow);
}

#include "tst_xvfbdisplay.moc"
