/*
 * Runs either as the Qt test or, when its first argument is the child flag, as a child process,
 * with the choice made in main through testOrChildMain. Each test row starts this same executable
 * as a child and waits for its "ready" line. It then sends the row's signal with kill and expects
 * a normal exit with code 0. The child's remaining output must show that aboutToQuit fired and
 * that exec returned 0.
 */
#include "childprocessmain.h"
#include "terminationsignals.h"

#include <QProcess>
#include <QtTest>

#include <csignal>
#include <cstdio>

namespace {

// The child process: takes the signals over, says so, and tells how its event loop ended.
const char childArgument[] = "--until-signalled";

int runChild(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Exit code 2 marks a failed handler setup, so the parent's exit-code check fails instead of
    // hanging.
    if (!platform::quitOnTerminationSignals())
        return 2;
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { std::printf("about to quit\n"); });
    // A zero-delay timer fires only once exec is running, so "ready" means the loop can already
    // react to a signal; the flush matters because the parent blocks until the line arrives
    // through the pipe.
    QTimer::singleShot(0, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    const int code = app.exec();
    std::printf("left the event loop with %d\n", code);
    // Always 0; exec's own code reaches the parent only through the printed line.
    return 0;
}

} // namespace

class TestTerminationSignals : public QObject
{
    Q_OBJECT

private slots:
    void signalEndsTheEventLoop_data();
    void signalEndsTheEventLoop();
};

void TestTerminationSignals::signalEndsTheEventLoop_data()
{
    QTest::addColumn<int>("signal");

    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestTerminationSignals::signalEndsTheEventLoop()
{
    QFETCH(int, signal);

    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(childArgument)});
    QVERIFY(child.waitForStarted(30000));
    // Loop until a whole line is buffered, since one read may deliver only part of it.
    while (!child.canReadLine())
        QVERIFY(child.waitForReadyRead(30000));
    QCOMPARE(child.readLine().trimmed(), QByteArray("ready"));

    QCOMPARE(::kill(static_cast<pid_t>(child.processId()), signal), 0);
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    // "ready" was already consumed by readLine, so only the later output remains.
    QCOMPARE(child.readAllStandardOutput(), QByteArray("about to quit\nleft the event loop with 0\n"));
}

int main(int argc, char** argv)
{
    return testOrChildMain<TestTerminationSignals>(
        argc, argv, argc > 1 && qstrcmp(argv[1], childArgument) == 0, runChild);
}

#include "tst_terminationsignals.moc"
