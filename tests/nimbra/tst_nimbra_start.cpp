#include "buildconfig.h"
#include "desktopgeometry.h"
#include "endtoend.h"
#include "msgtype.h"
#include "pagefixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QScopeGuard>
#include <QSettings>
#include <QWebElement>
#include <QWebFrame>
#include <QWebPage>

using namespace e2e;

namespace {

const QString allClear = QStringLiteral("当前没有生效的气象预警");
const QString cannotTell = QStringLiteral("未连接到服务器，无法获取预警信息");

// How the main page's warning panel looks with each of its texts for an empty list, laid out by
// the same page set and fonts as the program uses, on a white ground.
struct EmptyPanel
{
    QRect place; // in the main window
    QImage allClear;
    QImage cannotTell;
};

EmptyPanel emptyPanel()
{
    registerShippedPages();
    QWebPage page;
    page.setViewportSize(mainWindow);
    EmptyPanel panel;
    if (!loadAndWait(page.mainFrame(), QUrl(QStringLiteral("html:index.html"))))
        return panel;
    QWebElement empty = page.mainFrame()->findFirstElement(QStringLiteral("#warnings-empty"));
    panel.place = empty.geometry();
    const auto look = [&](const QString& text) {
        empty.setPlainText(text);
        QImage image(mainWindow, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        page.mainFrame()->render(&painter);
        painter.end();
        return image.copy(panel.place);
    };
    panel.allClear = look(allClear);
    panel.cannotTell = look(cannotTell);
    return panel;
}

// The pixels where `a` and `b` (of one size) differ clearly.
int differentPixels(const QImage& a, const QImage& b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q)) > 96)
                ++count;
        }
    }
    return count;
}

// Whether `shown` is `expected` rather than `other`: it differs from the one in far fewer pixels
// than from the other.
bool looksLike(const QImage& shown, const QImage& expected, const QImage& other)
{
    if (shown.size() != expected.size())
        return false;
    return differentPixels(shown, expected) * 4 < differentPixels(shown, other);
}

} // namespace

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
    void noAllClearWhileTheServerIsGone();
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

// The warning panel gives its all-clear only while the program hears the server: once the server
// is gone it says it cannot tell, at once; once the server is back and answers the log-in, the
// all-clear returns.
void TestNimbraStart::noAllClearWhileTheServerIsGone()
{
    const EmptyPanel panel = emptyPanel();
    QVERIFY(!panel.place.isEmpty());
    QVERIFY(differentPixels(panel.allClear, panel.cannotTell) > 0);
    start();
    QVERIFY(waitForMainWindow());
    QVERIFY(waitForPageStart());
    const QRect place = panel.place.translated(display->viewableWindows(mainWindow).first().geometry.topLeft());
    const auto shows = [&](const QImage& expected, const QImage& other) {
        return QTest::qWaitFor([&] { return looksLike(display->grab(place), expected, other); }, waitMs);
    };
    QVERIFY2(shows(panel.allClear, panel.cannotTell), "no all-clear while connected");

    const quint16 port = quint16(buildconfig::builtIn().pushPort);
    bool listening = false;
    // The later tests of this run need the server, whatever becomes of this one.
    const auto relisten = qScopeGuard([&] {
        if (!listening)
            push.listen(QHostAddress::LocalHost, port);
    });
    push.stopListening();
    push.closeConnection();
    // Well before the liveness limit: the closed connection is known as lost at once.
    QElapsedTimer lost;
    lost.start();
    QVERIFY2(shows(panel.cannotTell, panel.allClear), "the all-clear stays with the server gone");
    QVERIFY(lost.elapsed() < buildconfig::builtIn().silenceLimitMs);

    const int connections = push.connectionCount();
    listening = push.listen(QHostAddress::LocalHost, port);
    QVERIFY(listening);
    QVERIFY(push.waitForConnections(connections + 1, waitMs));
    QVERIFY2(shows(panel.allClear, panel.cannotTell), "no all-clear once the server is back");
}

int main(int argc, char** argv)
{
    return e2e::run<TestNimbraStart>(argc, argv);
}

#include "tst_nimbra_start.moc"
