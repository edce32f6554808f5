/*
 * Runs the checks that every warning window shares; each test builds its window through the
 * derived class's createWindow() and then watches what the recording pages stored. init() writes
 * fresh recording pages into a new FixturePages, registers them as search paths and installs
 * shortened delays. cleanup() undoes both. Most tests wait with QTRY_* until the page's record
 * shows that its start ran. They then compare the recorded ids and bridge names, the window flags,
 * the frame's address and the desktop URLs against what the window was given.
 */
#include "warningwindowtest.h"

#include "desktopurlrecorder.h"
#include "pagefixture.h"
#include "platformnotices.h"
#include "warningpages.h"

#include <QApplication>
#include <QWebElement>
#include <QWebFrame>
#include <QWebView>
#include <QtTest>

WarningWindowTest::WarningWindowTest(const QString& pageFile, const QString& pageTitle)
    : pageFile(pageFile)
    , pageTitle(pageTitle)
{ }

WarningWindowTest::~WarningWindowTest() = default;

// Starts from the values now in force and not the built-in ones, so only these five delays change
// and every other value stays as it is.
buildconfig::Values WarningWindowTest::shortDelays()
{
    buildconfig::Values v = buildconfig::values();
    v.alarmPageStartDelayMs = 20;
    v.alarmFirstShowDelayMs = 30;
    v.windowSlideMs = 40;
    v.alarmFadeInMs = 40;
    v.alarmShakeMs = 60;
    return v;
}

void WarningWindowTest::initTestCase()
{
    // Otherwise closing a test window, such as one whose page closes itself through the bridge,
    // could quit the application while tests are still running.
    QApplication::setQuitOnLastWindowClosed(false);
    silenceOffscreenPlatformNotices();
    // recordedBridges() returns the objectName each page saw, so the tests compare it with this
    // name.
    bridge.setObjectName(QStringLiteral("test bridge"));
}

void WarningWindowTest::init()
{
    // Every test gets a new page set, so a test that overwrites a page
    // (pageThatNavigatedAwayGetsNoBridge) does not affect the next one.
    pages = std::make_unique<FixturePages>();
    warningpages::writeRecordingPages(*pages);
    pages->registerSearchPaths();
    // Installed last and dropped first in cleanup(), so the shortened delays cover exactly the
    // life of the test's pages.
    delays = std::make_unique<buildconfig::ScopedOverride>(shortDelays());
}

void WarningWindowTest::cleanup()
{
    // Dropped in the reverse order of init().
    delays.reset();
    pages.reset();
}

// Each row holds text that means something special in a JavaScript string, in HTML or as a
// QString::arg placeholder. The page must still record it character for character.
void WarningWindowTest::pageStartsWithTheExactId_data()
{
    QTest::addColumn<QString>("aid");

    QTest::newRow("plain") << "w-20240601-1";
    QTest::newRow("quotes") << "it's \"red\"";
    QTest::newRow("backslash") << "a\\b\\";
    QTest::newRow("line breaks") << "a\nb\r\nc";
    QTest::newRow("backslash and line break") << "a\\b\nc";
    // U+2028 and U+2029 are line and paragraph separators, which JavaScript treats as line ends.
    QTest::newRow("line separators") << QString::fromUtf16(u"a\u2028b\u2029c");
    QTest::newRow("placeholders") << "%1 %2";
    QTest::newRow("script end") << "</script><script>x()</script>";
    QTest::newRow("CJK") << "暴雨橙色预警-1";
    QTest::newRow("CJK, another") << "雷电黄色预警";
    QTest::newRow("empty") << "";
}

void WarningWindowTest::pageStartsWithTheExactId()
{
    QFETCH(QString, aid);

    const std::unique_ptr<QWebView> window = createWindow(aid, &bridge);
    QWebFrame* frame = window->page()->mainFrame();
    // Waits until the page's delayed start has run once. The later checks then require that it ran
    // exactly once, with this id.
    QTRY_COMPARE_WITH_TIMEOUT(warningpages::recordedIds(frame).size(), 1, waitMs);
    // The title shows that the window loaded its own page and not some other page of the set.
    QVERIFY(frame->toPlainText().contains(pageTitle));
    QCOMPARE(warningpages::recordedIds(frame), QStringList{aid});
    QCOMPARE(warningpages::recordedBridges(frame), QStringList{bridge.objectName()});
    QCOMPARE(idOf(window.get()), aid);
    QVERIFY(!window->isVisible()); // the page starts whether or not the window has been placed
}

void WarningWindowTest::everyLoadStartsThePageAgain()
{
    const std::unique_ptr<QWebView> window = createWindow(QStringLiteral("w1"), &bridge);
    QWebFrame* frame = window->page()->mainFrame();
    QTRY_COMPARE_WITH_TIMEOUT(warningpages::recordedIds(frame).size(), 1, waitMs);

    // The spy is made before reload(), so the loadFinished of the new load cannot be missed.
    QSignalSpy loaded(window.get(), &QWebView::loadFinished);
    window->reload();
    QVERIFY(loaded.wait(waitMs));
    // Right after the reload, the fresh page has no entry yet: its start follows the load only
    // after the page start delay.
    QCOMPARE(warningpages::recordedIds(frame).size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(warningpages::recordedIds(frame), QStringList{QStringLiteral("w1")}, waitMs);
    QCOMPARE(warningpages::recordedBridges(frame), QStringList{bridge.objectName()});
}

// A warning stays in sight of a user working in other windows: above them, however they are
// raised.
void WarningWindowTest::staysAboveOtherWindows()
{
    const std::unique_ptr<QWebView> window = createWindow(QStringLiteral("w1"), &bridge);
    QVERIFY(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(window->windowFlags().testFlag(Qt::FramelessWindowHint));
}

void WarningWindowTest::pageThatNavigatedAwayGetsNoBridge()
{
    // Replaces the window's page with one that moves straight on to another page of the set, which
    // records calls as the others do.
    pages->write(
        pageFile, QStringLiteral("<html><body><script>location.replace('res:elsewhere.html');</script></body></html>"));
    pages->write(QStringLiteral("elsewhere.html"), warningpages::recordingPage(QStringLiteral("elsewhere")));

    const std::unique_ptr<QWebView> window = createWindow(QStringLiteral("w1"), &bridge);
    QWebFrame* frame = window->page()->mainFrame();
    QList<QUrl> loadedUrls;
    // Collects the address of every finished load, so the wait below knows when the second page
    // has come in.
    connect(window.get(), &QWebView::loadFinished, this, [&] { loadedUrls.append(frame->url()); });
    QTRY_VERIFY_WITH_TIMEOUT(loadedUrls.contains(QUrl(QStringLiteral("res:elsewhere.html"))), waitMs);
    QVERIFY(frame->toPlainText().contains(QStringLiteral("elsewhere")));

    // A window of the same kind built after that last load starts its page the same delay after a
    // later load: once it has, the first window's page start has fallen due as well.
    warningpages::writeRecordingPages(*pages);
    const std::unique_ptr<QWebView> later = createWindow(QStringLiteral("w2"), &bridge);
    QTRY_COMPARE_WITH_TIMEOUT(
        warningpages::recordedIds(later->page()->mainFrame()), QStringList{QStringLiteral("w2")}, waitMs);
    QCOMPARE(warningpages::recordedIds(frame), QStringList());
    // The page the window moved on to was never given the bridge object.
    QCOMPARE(frame->evaluateJavaScript(QStringLiteral("typeof BBCaller")).toString(), QStringLiteral("undefined"));
}

void WarningWindowTest::pageThatFailedToLoadStillGetsTheBridge()
{
    FixturePages empty; // search paths without the window's page: the load fails
    empty.registerSearchPaths();

    const std::unique_ptr<QWebView> window = createWindow(QStringLiteral("w1"), &bridge);
    QSignalSpy loaded(window.get(), &QWebView::loadFinished);
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), waitMs);
    // The load failed: loadFinished carried false.
    QCOMPARE(loaded.first().first().toBool(), false);

    // The window still shows its own address, so the page start runs as after any load.
    QWebFrame* frame = window->page()->mainFrame();
    QTRY_COMPARE_WITH_TIMEOUT(
        frame->evaluateJavaScript(QStringLiteral("typeof BBCaller")).toString(), QStringLiteral("object"), waitMs);
    // AID is the page global that recordingPage stores; it holds the window's id even though the
    // page did not load.
    QCOMPARE(frame->evaluateJavaScript(QStringLiteral("AID")).toString(), QStringLiteral("w1"));
}

void WarningWindowTest::linksOpenInTheDesktopBrowserOnly()
{
    // Collects the URLs handed to the desktop instead of opening them.
    DesktopUrlRecorder desktop;
    const std::unique_ptr<QWebView> window = createWindow(QStringLiteral("w1"), &bridge);
    QWebFrame* frame = window->page()->mainFrame();
    QTRY_COMPARE_WITH_TIMEOUT(warningpages::recordedIds(frame).size(), 1, waitMs);

    frame->findFirstElement(QStringLiteral("#web")).evaluateJavaScript(QStringLiteral("this.click()"));
    QTRY_COMPARE_WITH_TIMEOUT(desktop.opened.size(), 1, waitMs);
    QCOMPARE(desktop.opened.first(), QUrl(QStringLiteral("http://example.com/warning?id=1&x=2")));

    // A load started by a click would mean the link was followed inside the window.
    QSignalSpy loads(frame, &QWebFrame::loadStarted);
    frame->findFirstElement(QStringLiteral("#file")).evaluateJavaScript(QStringLiteral("this.click()"));
    // The web link once more: once it has opened, the click on the file link has been dealt with.
    frame->findFirstElement(QStringLiteral("#web")).evaluateJavaScript(QStringLiteral("this.click()"));
    QTRY_COMPARE_WITH_TIMEOUT(desktop.opened.size(), 2, waitMs);
    // Two openings, both of the web link, so the file link sent nothing to the desktop.
    QCOMPARE(desktop.opened.last(), desktop.opened.first());
    QCOMPARE(loads.count(), 0);
    // The frame still shows the window's own page, and the page was not started again.
    QCOMPARE(frame->url(), QUrl(QStringLiteral("res:") + pageFile));
    QCOMPARE(warningpages::recordedIds(frame).size(), 1);
}
