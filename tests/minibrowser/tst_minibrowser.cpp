/*
 * Tests MiniBrowser, the 100x100 frameless floating web view. The tests check that each load of
 * the page set's float page publishes the Caller as BBCaller and calls w_init exactly once, and
 * that pages from elsewhere get neither the bridge nor permissions. They also check that links
 * open only through the desktop, and that a Caller weather_change reaches w_weather. For the
 * mouse, button events are swallowed while moves pass through, a double click emits a signal, a
 * left drag moves the window, and the context menu only hides. initTestCase writes float.html
 * once. init builds a fresh Caller and view for each test and waits for the page's first w_init.
 * cleanup destroys the view before the Caller it was given.
 */
#include "caller.h"
#include "desktopurlrecorder.h"
#include "minibrowser.h"
#include "pagefixture.h"
#include "settingssandbox.h"
#include "webpage.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QWebElement>
#include <QWebFrame>
#include <QtTest>

#include <memory>

namespace {

// A generous timeout for page loads and for scripts run on loaded pages.
const int waitMs = 15000;

// A float page that records what reaches it: the calls of its two functions, with the bridge
// name w_init saw, and the mouse events of each kind.
const char floatPageText[] = R"(<html><head><meta charset="utf-8"><script>
var inits = [], weathers = [], seen = {mousedown: 0, mouseup: 0, click: 0, dblclick: 0, mousemove: 0};
function w_init() { inits.push(typeof BBCaller === 'undefined' ? '' : BBCaller.objectName); }
function w_weather(aid, lat, lng) { weathers.push([aid, lat, lng]); }
['mousedown', 'mouseup', 'click', 'dblclick', 'mousemove'].forEach(function (type) {
    document.addEventListener(type, function () { seen[type]++; }, true);
});
</script></head><body style="margin:0"><div style="width:400px;height:400px">float</div></body></html>)";

// A page from outside the page set that would gladly take the bridge.
const char foreignPageText[] = R"(<html><head><script>
var inits = [];
function w_init() { inits.push(typeof BBCaller === 'undefined' ? '' : 'bridge'); }
</script></head><body>elsewhere</body></html>)";

// Sends a hand-made mouse event straight to the widget, so that any combination of button and held
// buttons reaches the view, including double clicks with the right or middle button. The global
// position comes from mapToGlobal, so code that reads global positions sees the same point.
void sendMouse(
    QWidget* widget, QEvent::Type type, const QPoint& local, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(local), QPointF(widget->mapToGlobal(local)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Runs script in the view's main frame and returns its result.
QVariant evaluate(MiniBrowser& view, const QString& script)
{
    return view.page()->mainFrame()->evaluateJavaScript(script);
}

// Reads the float page's counter seen.<type>. Its capturing listeners count every event of that
// kind that reaches the document.
int seen(MiniBrowser& view, const QString& type)
{
    return evaluate(view, QStringLiteral("seen.%1").arg(type)).toInt();
}

} // namespace

class TestMiniBrowser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void window();
    void everyLoadPublishesTheBridgeAndStartsThePage();
    void pageFromOutsideGetsNoBridge();
    void pageThatFailedToLoadStillGetsTheBridge();
    void linksOpenInTheDesktopBrowserOnly();
    void weatherChangeOfAnyPageReachesTheFloatPage_data();
    void weatherChangeOfAnyPageReachesTheFloatPage();
    void buttonsNeverReachThePage();
    void movesReachThePage();
    void doubleClickAsksForTheMainWindowOnce();
    void leftDragMovesTheWindow();
    void otherButtonsDoNotDrag();
    void contextMenuOnlyHides();
    void pointingHandWhileTheCursorIsInside();
    void permissionsOnlyForThePageSet_data();
    void permissionsOnlyForThePageSet();

private:
    // Settings are cleared before each test, so no test sees another test's stored values.
    SettingsSandbox sandbox;
    FixturePages pages;
    std::unique_ptr<Caller> caller;
    std::unique_ptr<MiniBrowser> view;
};

// Written once for the whole run; registering the search paths makes res: URLs resolve to the
// fixture folder.
void TestMiniBrowser::initTestCase()
{
    pages.write(QStringLiteral("float.html"), QString::fromUtf8(floatPageText));
    pages.registerSearchPaths();
}

void TestMiniBrowser::init()
{
    sandbox.clearSettings();
    caller = std::make_unique<Caller>(nullptr);
    // w_init records BBCaller.objectName, so this name shows in the page which object was
    // published.
    caller->setObjectName(QStringLiteral("the bridge"));
    view = std::make_unique<MiniBrowser>(caller.get(), nullptr);
    // Each test starts from a float page that has loaded and been started once.
    QVERIFY(QTest::qWaitFor([this] { return evaluate(*view, "inits.length").toInt() == 1; }, waitMs));
}

void TestMiniBrowser::cleanup()
{
    // The view is destroyed first because it was built with the Caller.
    view.reset();
    caller.reset();
}

void TestMiniBrowser::window()
{
    const Qt::WindowFlags flags = view->windowFlags();
    QVERIFY(flags.testFlag(Qt::Tool));
    QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
    QVERIFY(flags.testFlag(Qt::BypassWindowManagerHint));
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(view->testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(view->size(), QSize(100, 100));
    QCOMPARE(view->minimumSize(), QSize(100, 100));
    QCOMPARE(view->maximumSize(), QSize(100, 100));
    QVERIFY(!view->isVisible()); // the main window shows it
    QVERIFY(qobject_cast<WebPage*>(view->page()));
    QCOMPARE(view->page()->mainFrame()->scrollBarPolicy(Qt::Vertical), Qt::ScrollBarAlwaysOff);
    QCOMPARE(view->page()->mainFrame()->scrollBarPolicy(Qt::Horizontal), Qt::ScrollBarAlwaysOff);
    QCOMPARE(view->url(), QUrl("res:float.html"));
}

void TestMiniBrowser::everyLoadPublishesTheBridgeAndStartsThePage()
{
    // The first load: exactly one w_init, which saw the bridge under its name.
    QCOMPARE(evaluate(*view, "inits.join('|')").toString(), QStringLiteral("the bridge"));
    QSignalSpy loaded(view.get(), &QWebView::loadFinished);
    view->reload();
    QVERIFY(loaded.wait(waitMs));
    QCOMPARE(evaluate(*view, "inits.join('|')").toString(), QStringLiteral("the bridge"));
    // A reload gives a fresh script context, so a length of 1 shows that w_init ran once for the
    // new load, not twice.
    QCOMPARE(evaluate(*view, "inits.length").toInt(), 1); // a fresh page, started once more
}

void TestMiniBrowser::pageFromOutsideGetsNoBridge()
{
    // The foreign base URL puts the page outside the page set, so no bridge may be added and
    // w_init must not be called.
    QVERIFY(setHtmlAndWait(
        view->page()->mainFrame(), QString::fromUtf8(foreignPageText), QUrl("http://elsewhere.invalid/")));
    QCOMPARE(evaluate(*view, "inits.length").toInt(), 0);
    QCOMPARE(evaluate(*view, "typeof BBCaller").toString(), QStringLiteral("undefined"));

    caller->weather_change("a1", 1.0, 2.0); // not passed to a foreign page either
    QCOMPARE(evaluate(*view, "typeof weathers").toString(), QStringLiteral("undefined"));
}

void TestMiniBrowser::pageThatFailedToLoadStillGetsTheBridge()
{
    FixturePages empty; // search paths without the float page: the load fails
    empty.registerSearchPaths();
    // Built after the empty fixture's search paths are registered, so its load of res:float.html
    // fails and loadFinished carries false.
    MiniBrowser failed(caller.get(), nullptr);
    QSignalSpy loaded(&failed, &QWebView::loadFinished);
    QVERIFY(loaded.wait(waitMs));
    QCOMPARE(loaded.first().first().toBool(), false);
    QCOMPARE(failed.page()->mainFrame()->evaluateJavaScript("typeof BBCaller").toString(), QStringLiteral("object"));
    // The page set's search paths are restored for the tests that follow.
    pages.registerSearchPaths();
}

void TestMiniBrowser::linksOpenInTheDesktopBrowserOnly()
{
    // Records the URLs the program hands to the desktop instead of opening them.
    DesktopUrlRecorder desktop;
    evaluate(*view,
        "var a = document.createElement('a'); a.id = 'web'; a.href = 'http://example.com/weather?x=1';"
        " a.textContent = 'web'; document.body.appendChild(a);"
        " var f = document.createElement('a'); f.id = 'file'; f.href = 'file:///etc/hostname';"
        " f.textContent = 'file'; document.body.appendChild(f);");
    // The http link should go to the desktop and the file link nowhere. The view stays on
    // res:float.html, and a w_init count of 1 shows that neither click reloaded or replaced the
    // page.
    view->page()->mainFrame()->findFirstElement("#web").evaluateJavaScript("this.click()");
    view->page()->mainFrame()->findFirstElement("#file").evaluateJavaScript("this.click()");
    QTRY_COMPARE_WITH_TIMEOUT(desktop.opened.size(), 1, waitMs);
    QCOMPARE(desktop.opened.first(), QUrl("http://example.com/weather?x=1"));
    QCOMPARE(view->url(), QUrl("res:float.html"));
    QCOMPARE(evaluate(*view, "inits.length").toInt(), 1); // still the first load of the page
}

void TestMiniBrowser::weatherChangeOfAnyPageReachesTheFloatPage_data()
{
    QTest::addColumn<QString>("aid");
    QTest::newRow("plain") << "a1";
    // Characters that would break a single-quoted script string if passed raw.
    QTest::newRow("quote and backslash") << "it's \\ \"x\"";
    // U+2028 ends a line inside an older script string literal, like a newline.
    QTest::newRow("line breaks") << QString::fromUtf16(u"a\nb\u2028c");
}

void TestMiniBrowser::weatherChangeOfAnyPageReachesTheFloatPage()
{
    QFETCH(QString, aid);

    // Another page calls weather_change on the bridge, as the main page does.
    QString literal = aid;
    literal.replace("\\", "\\\\").replace("'", "\\'").replace("\n", "\\n").replace(QChar(0x2028), "\\u2028");
    // Collects console messages; an empty list means the call raised no script error.
    RecordingWebPage other;
    QVERIFY(setHtmlAndWait(other.mainFrame(), "<p>main</p>"));
    other.mainFrame()->addToJavaScriptWindowObject("BBCaller", caller.get());
    other.mainFrame()->evaluateJavaScript(QStringLiteral("BBCaller.weather_change('%1', 10.5, -20.25);").arg(literal));
    QVERIFY(other.consoleMessages.isEmpty());

    // The float page must have got exactly one w_weather call, with the id unchanged and both
    // numbers exact.
    const QVariantList weathers = evaluate(*view, "weathers").toList();
    QCOMPARE(weathers.size(), 1);
    QCOMPARE(weathers.first().toList(), (QVariantList{aid, 10.5, -20.25}));
}

void TestMiniBrowser::buttonsNeverReachThePage()
{
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    // For each button, a press, a release and a double click are sent; none of them may move the
    // page's counters.
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        sendMouse(view.get(), QEvent::MouseButtonPress, QPoint(50, 50), button, button);
        sendMouse(view.get(), QEvent::MouseButtonRelease, QPoint(50, 50), button, Qt::NoButton);
        sendMouse(view.get(), QEvent::MouseButtonDblClick, QPoint(50, 50), button, button);
    }
    QCOMPARE(seen(*view, "mousedown"), 0);
    QCOMPARE(seen(*view, "mouseup"), 0);
    QCOMPARE(seen(*view, "click"), 0);
    QCOMPARE(seen(*view, "dblclick"), 0);
}

void TestMiniBrowser::movesReachThePage()
{
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    sendMouse(view.get(), QEvent::MouseMove, QPoint(20, 20), Qt::NoButton, Qt::NoButton);
    sendMouse(view.get(), QEvent::MouseMove, QPoint(40, 30), Qt::NoButton, Qt::NoButton);
    // Polled, so the check does not depend on when the page handles the moves.
    QTRY_VERIFY_WITH_TIMEOUT(seen(*view, "mousemove") >= 1, waitMs);
}

void TestMiniBrowser::doubleClickAsksForTheMainWindowOnce()
{
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    // The whole double-click sequence from QTest must emit the signal exactly once, and no
    // dblclick may reach the page.
    QSignalSpy doubleClicks(view.get(), &MiniBrowser::mouseDoubleClick_s);
    QTest::mouseDClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    QCOMPARE(doubleClicks.count(), 1);
    QCOMPARE(seen(*view, "dblclick"), 0);
}

void TestMiniBrowser::leftDragMovesTheWindow()
{
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    // A known place away from the screen's edges, so the drag is not clipped.
    view->move(300, 200);
    const QPoint start = view->frameGeometry().topLeft();
    const QPoint grab = view->mapToGlobal(QPoint(10, 10));

    sendMouse(view.get(), QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
    // The left button is held while the pointer moves 20 to the right and 15 down on the screen.
    // The window must follow by the same amount: from (300, 200) to (320, 215) when the frame
    // starts there.
    QMouseEvent move(QEvent::MouseMove, QPointF(30, 25), QPointF(grab + QPoint(20, 15)), Qt::NoButton, Qt::LeftButton,
        Qt::NoModifier);
    QApplication::sendEvent(view.get(), &move);

    QCOMPARE(view->frameGeometry().topLeft(), start + QPoint(20, 15));
}

void TestMiniBrowser::otherButtonsDoNotDrag()
{
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    view->move(300, 200);
    const QPoint start = view->frameGeometry().topLeft();
    const QPoint grab = view->mapToGlobal(QPoint(10, 10));

    sendMouse(view.get(), QEvent::MouseButtonPress, QPoint(10, 10), Qt::RightButton, Qt::RightButton);
    // The same move with the right button held; the window must stay where it was.
    QMouseEvent move(QEvent::MouseMove, QPointF(30, 25), QPointF(grab + QPoint(20, 15)), Qt::NoButton, Qt::RightButton,
        Qt::NoModifier);
    QApplication::sendEvent(view.get(), &move);

    QCOMPARE(view->frameGeometry().topLeft(), start);
}

void TestMiniBrowser::contextMenuOnlyHides()
{
    // With ActionsContextMenu, the view's own actions form the menu, and there must be exactly
    // one.
    QCOMPARE(view->contextMenuPolicy(), Qt::ActionsContextMenu);
    const QList<QAction*> actions = view->actions();
    QCOMPARE(actions.size(), 1);
    QCOMPARE(actions.first()->text(), QStringLiteral("隐藏"));
    QVERIFY(view->styleSheet().contains("QMenu::item:selected { background-color: #6495ED; }"));

    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    // A known place, so the test can check that showFloatNormal brings the window back where it
    // was hidden.
    view->move(321, 123);
    actions.first()->trigger();
    QVERIFY(!view->isVisible());
    view->showFloatNormal();
    QVERIFY(view->isVisible());
    QCOMPARE(view->pos(), QPoint(321, 123));
}

void TestMiniBrowser::pointingHandWhileTheCursorIsInside()
{
    // Sent directly, so no real pointer is needed.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(view.get(), &enter);
    QCOMPARE(view->cursor().shape(), Qt::PointingHandCursor);
    // Leaving asks for the arrow; the web view then falls back to the cursor its page last chose.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view.get(), &leave);
    QVERIFY(view->cursor().shape() != Qt::PointingHandCursor);
}

void TestMiniBrowser::permissionsOnlyForThePageSet_data()
{
    QTest::addColumn<QUrl>("base");
    QTest::addColumn<QString>("expected");

    // Only the page set's origin is granted; any other origin is denied.
    QTest::newRow("page set") << QUrl("res:float.html") << "granted";
    QTest::newRow("outside") << QUrl("http://elsewhere.invalid/") << "denied";
}

void TestMiniBrowser::permissionsOnlyForThePageSet()
{
    QFETCH(QUrl, base);
    QFETCH(QString, expected);

    // The base URL sets the origin the permission request comes from.
    QVERIFY(setHtmlAndWait(view->page()->mainFrame(),
        "<script>var answer = '';"
        "function ask() { Notification.requestPermission(function (p) { answer = p; }); }</script>",
        base));
    int asked = 0;
    // Connected after the load, so only the request made by ask() is counted. The answer reaches
    // the page's callback later, so it is polled.
    connect(view->page(), &QWebPage::featurePermissionRequested, this, [&asked] { ++asked; });
    evaluate(*view, "ask()");
    QCOMPARE(asked, 1);
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(*view, "answer").toString(), expected, waitMs);
}

QTEST_MAIN(TestMiniBrowser)
#include "tst_minibrowser.moc"
