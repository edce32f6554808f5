#include "desktopgeometry.h"
#include "endtoend.h"
#include "msgtype.h"

#include <QFile>
#include <QSettings>

using namespace e2e;

// The real nimbra from start to end: its windows, log-in and version check, and the single-instance rule.
class TestNimbraStart : public NimbraEndToEnd
{
    Q_OBJECT

private slots:
    void showsItsWindowsAndLogsIn();
    void secondStartEndsAtOnce();
    void startAfterAKilledInstance();
    void startFromAnotherWorkingDirectoryFindsItsPages();
    void singleInstanceFailureIsReported();
};

void TestNimbraStart::showsItsWindowsAndLogsIn()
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
    // A fresh profile has no "ClientVersion": the check sends the version the program folder records.
    QFile recorded(QStringLiteral(NIMBRA_APP_DIR "/installed-version"));
    QVERIFY(recorded.open(QIODevice::ReadOnly));
    QCOMPARE(versions.requests().first().target, "/checkversion?version=" + recorded.readAll().trimmed());
    QCOMPARE(nimbra->state(), QProcess::Running);
}

void TestNimbraStart::secondStartEndsAtOnce()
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

void TestNimbraStart::startAfterAKilledInstance()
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

void TestNimbraStart::startFromAnotherWorkingDirectoryFindsItsPages()
{
    QTemporaryDir elsewhere;
    start(elsewhere.path());
    QVERIFY(waitForMainWindow());
    // Only a page that was found, loaded and started asks for its warning subscription.
    QVERIFY(waitForPageStart());
}

void TestNimbraStart::singleInstanceFailureIsReported()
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

int main(int argc, char** argv)
{
    return e2e::run<TestNimbraStart>(argc, argv);
}

#include "tst_nimbra_start.moc"
