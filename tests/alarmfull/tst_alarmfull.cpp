#include "alarmfull.h"
#include "buildconfig.h"
#include "desktopgeometry.h"
#include "desktopurlrecorder.h"
#include "pagefixture.h"
#include "platformnotices.h"
#include "warningpages.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QWebElement>
#include <QWebFrame>
#include <QtTest>

#include <memory>

namespace {

const int waitMs = 15000;

buildconfig::Values shortDelays()
{
    buildconfig::Values v = buildconfig::values();
    v.alarmPageStartDelayMs = 20;
    v.windowSlideMs = 40;
    return v;
}

QPoint rowPlace(int index, int count)
{
    return util::rowPosition(util::desktopSize(), QSize(320, 240), index, count);
}

} // namespace

// The alarm-centre window on its own, with a plain QObject as its bridge and recording fixture
// pages.
class TestAlarmFull : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pageStartsWithTheExactId_data();
    void pageStartsWithTheExactId();
    void everyLoadStartsThePageAgain();
    void pageThatNavigatedAwayGetsNoBridge();
    void linksOpenInTheDesktopBrowserOnly();
    void showInRowShowsAtOnceAndSlidesToItsPlace();
    void laterLayoutSlidesADraggedWindowBack();
    void closedWindowDoesNotStartItsPage();

private:
    QObject bridge;
    std::unique_ptr<FixturePages> pages;
    std::unique_ptr<buildconfig::ScopedOverride> delays;
};

void TestAlarmFull::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
    silenceOffscreenPlatformNotices();
    bridge.setObjectName(QStringLiteral("test bridge"));
}

void TestAlarmFull::init()
{
    pages = std::make_unique<FixturePages>();
    warningpages::writeRecordingPages(*pages);
    pages->registerSearchPaths();
    delays = std::make_unique<buildconfig::ScopedOverride>(shortDelays());
}

void TestAlarmFull::cleanup()
{
    delays.reset();
    pages.reset();
}

void TestAlarmFull::pageStartsWithTheExactId_data()
{
    QTest::addColumn<QString>("aid");

    QTest::newRow("plain") << "w-20240601-1";
    QTest::newRow("quotes") << "it's \"red\"";
    QTest::newRow("backslash and line break") << "a\\b\nc";
    QTest::newRow("CJK") << "雷电黄色预警";
}

void TestAlarmFull::pageStartsWithTheExactId()
{
    QFETCH(QString, aid);

    AlarmFull window(aid, &bridge, nullptr);
    QWebFrame* frame = window.page()->mainFrame();
    QTRY_COMPARE_WITH_TIMEOUT(warningpages::recordedIds(frame).size(), 1, waitMs);
    QCOMPARE(frame->toPlainText().contains(QStringLiteral("alarm centre")), true);
    QCOMPARE(warningpages::recordedIds(frame), QStringList{aid});
    QCOMPARE(warningpages::recordedBridges(frame), QStringList{bridge.objectName()});
    QVERIFY(!window.isVisible());
}

void TestAlarmFull::everyLoadStartsThePageAgain()
{
    AlarmFull window(QStringLiteral("w1"), &bridge, nullptr);
    QWebFrame* frame = window.page()->mainFrame();
    QTRY_COMPARE_WITH_TIMEOUT(warningpages::recordedIds(frame).size(), 1, waitMs);

    QSignalSpy loaded(&window, &QWebView::loadFinished);
    window.reload();
    QVERIFY(loaded.wait(waitMs));
    QTRY_COMPARE_WITH_TIMEOUT(warningpages::recordedIds(frame), QStringList{QStringLiteral("w1")}, waitMs);
}

void TestAlarmFull::pageThatNavigatedAwayGetsNoBridge()
{
    pages->write(QStringLiteral("alarmfull.html"),
        QStringLiteral("<html><body><script>location.replace('res:elsewhere.html');</script></body></html>"));
    pages->write(QStringLiteral("elsewhere.html"), warningpages::recordingPage(QStringLiteral("elsewhere")));

    AlarmFull window(QStringLiteral("w1"), &bridge, nullptr);
    QWebFrame* frame = window.page()->mainFrame();
    QTRY_VERIFY_WITH_TIMEOUT(frame->toPlainText().contains(QStringLiteral("elsewhere")), waitMs);

    QTest::qWait(50 * shortDelays().alarmPageStartDelayMs);
    QCOMPARE(warningpages::recordedIds(frame), QStringList());
    QCOMPARE(frame->evaluateJavaScript(QStringLiteral("typeof BBCaller")).toString(), QStringLiteral("undefined"));
}

void TestAlarmFull::linksOpenInTheDesktopBrowserOnly()
{
    DesktopUrlRecorder desktop;
    AlarmFull window(QStringLiteral("w1"), &bridge, nullptr);
    QWebFrame* frame = window.page()->mainFrame();
    QTRY_COMPARE_WITH_TIMEOUT(warningpages::recordedIds(frame).size(), 1, waitMs);

    frame->findFirstElement(QStringLiteral("#web")).evaluateJavaScript(QStringLiteral("this.click()"));
    QTRY_COMPARE_WITH_TIMEOUT(desktop.opened.size(), 1, waitMs);
    QCOMPARE(desktop.opened.first(), QUrl(QStringLiteral("http://example.com/warning?id=1&x=2")));

    frame->findFirstElement(QStringLiteral("#file")).evaluateJavaScript(QStringLiteral("this.click()"));
    QTest::qWait(200);
    QCOMPARE(desktop.opened.size(), 1);
    QCOMPARE(frame->url(), QUrl(QStringLiteral("res:alarmfull.html")));
}

void TestAlarmFull::showInRowShowsAtOnceAndSlidesToItsPlace()
{
    AlarmFull first(QStringLiteral("w1"), &bridge, nullptr);
    first.showInRow(0, 1);
    QVERIFY(first.isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(first.pos(), rowPlace(0, 1), waitMs);

    AlarmFull second(QStringLiteral("w2"), &bridge, nullptr);
    first.showInRow(0, 2);
    second.showInRow(1, 2);
    QTRY_COMPARE_WITH_TIMEOUT(first.pos(), rowPlace(0, 2), waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(second.pos(), rowPlace(1, 2), waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!first.findChild<QAbstractAnimation*>(), waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!second.findChild<QAbstractAnimation*>(), waitMs);
}

void TestAlarmFull::laterLayoutSlidesADraggedWindowBack()
{
    AlarmFull window(QStringLiteral("w1"), &bridge, nullptr);
    window.showInRow(0, 1);
    QTRY_VERIFY_WITH_TIMEOUT(!window.findChild<QAbstractAnimation*>(), waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(warningpages::recordedIds(window.page()->mainFrame()).size(), 1, waitMs);

    const QPoint start = window.pos();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(start + QPoint(10, 10)), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &press);
    QCOMPARE(warningpages::recordedPresses(window.page()->mainFrame()), 1);
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), QPointF(start + QPoint(110, 60)), Qt::NoButton, Qt::LeftButton,
        Qt::NoModifier);
    QApplication::sendEvent(&window, &move);
    QCOMPARE(window.pos(), start + QPoint(100, 50));

    window.showInRow(0, 1);
    QTRY_COMPARE_WITH_TIMEOUT(window.pos(), rowPlace(0, 1), waitMs);
}

void TestAlarmFull::closedWindowDoesNotStartItsPage()
{
    AlarmFull window(QStringLiteral("w1"), &bridge, nullptr);
    QSignalSpy loaded(&window, &QWebView::loadFinished);
    window.showInRow(0, 1);
    window.close();
    QVERIFY(!window.isVisible());

    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), waitMs);
    QTest::qWait(50 * shortDelays().alarmPageStartDelayMs);
    QCOMPARE(warningpages::recordedIds(window.page()->mainFrame()), QStringList());
}

QTEST_MAIN(TestAlarmFull)
#include "tst_alarmfull.moc"
