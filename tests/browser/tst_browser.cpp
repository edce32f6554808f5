#include "alarm.h"
#include "alarmfull.h"
#include "browser.h"
#include "buildconfig.h"
#include "caller.h"
#include "demodata.h"
#include "desktopgeometry.h"
#include "desktopurlrecorder.h"
#include "earliertimers.h"
#include "fakehttpserver.h"
#include "fakepushserver.h"
#include "localpage.h"
#include "msgtype.h"
#include "pagefixture.h"
#include "pagescripts.h"
#include "platformnotices.h"
#include "question.h"
#include "settings.h"
#include "settingssandbox.h"
#include "stdoutcapture.h"
#include "warningpages.h"
#include "workarea.h"

#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QSettings>
#include <QWebFrame>
#include <QWebSettings>
#include <QtTest>

#include <memory>

namespace {

const int waitMs = 15000;
const QByteArray clientId("c3f9a61d0b7e4c2a9f10d5e8");

// One frame the fake server sends.
struct Frame
{
    int type;
    int status;
    QByteArray data;
};

// The main page of the tests: it records every call native code makes in it, as the function's
// name followed by its arguments as texts, and takes the queued texts from the bridge when told
// of them (all that wait, recorded oldest first). With `askForInfos` its w_init_infos() asks the
// bridge for the stored data, as the real page does.
QString recordingIndexPage(bool askForInfos)
{
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset='utf-8'><script>\n"
                          "var calls = [];\n"
                          "function rec() {\n"
                          "  var a = [];\n"
                          "  for (var i = 0; i < arguments.length; i++) a.push(String(arguments[i]));\n"
                          "  calls.push(a);\n"
                          "}\n"
                          "function recAll(name, slot) {\n"
                          "  var texts = [], t;\n"
                          "  while ((t = BBCaller[slot]()) !== '') texts.unshift(t);\n"
                          "  rec.apply(null, [name].concat(texts));\n"
                          "}\n"
                          "window.alert = function (t) { rec('alert', t); };\n"
                          "function initDoNotDisturb() { rec('initDoNotDisturb'); }\n"
                          "function w_init_infos() { %1 }\n"
                          "function w_emergency_new() { recAll('w_emergency_new', 'getEmergency'); }\n"
                          "function w_emergency_cancel(t, n) { rec('w_emergency_cancel', t, n); }\n"
                          "function w_weather_new() { recAll('w_weather_new', 'getWeather'); }\n"
                          "function w_weather_debug(t) { rec('w_weather_debug', t); }\n"
                          "function w_subscribe_success(t) { rec('w_subscribe_success', t); }\n"
                          "function w_desubscribe_success(a) { rec('w_desubscribe_success', JSON.stringify(a)); }\n"
                          "function w_subscribeEmergency_success(t) { rec('w_subscribeEmergency_success', t); }\n"
                          "</script></head><body style='margin:0'><p>main</p>"
                          "<a id='web' href='https://example.com/more'>more</a></body></html>")
        .arg(askForInfos ? QStringLiteral("rec('w_init_infos', BBCaller.infos());")
                         : QStringLiteral("rec('w_init_infos');"));
}

ServerInfo local(quint16 port)
{
    ServerInfo s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = port;
    return s;
}

QList<QStringList> callsIn(QWebFrame* frame)
{
    QList<QStringList> calls;
    for (const QVariant& call : frame->evaluateJavaScript(QStringLiteral("calls")).toList())
        calls << call.toStringList();
    return calls;
}

QString describe(const QList<QStringList>& calls)
{
    QStringList out;
    for (const QStringList& call : calls)
        out << call.join(QLatin1Char('|'));
    return out.join(QStringLiteral(" ; "));
}

template <typename Window> QList<Window*> openWindows()
{
    QList<Window*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<Window*>(widget))
            windows << window;
    }
    return windows;
}

// The open windows of a kind that show `aid`, in no particular order.
template <typename Window> QList<Window*> windowsFor(const QString& aid)
{
    QList<Window*> found;
    for (Window* window : openWindows<Window>()) {
        if (window->aid == aid)
            found << window;
    }
    return found;
}

// The ids of the windows of one kind, sorted; a closed window counts until it has been deleted.
QStringList openIds(bool cards)
{
    QStringList ids;
    if (cards) {
        for (AlarmFull* card : openWindows<AlarmFull>())
            ids.append(card->aid);
    } else {
        for (Alarm* toast : openWindows<Alarm>())
            ids.append(toast->aid);
    }
    ids.sort();
    return ids;
}

// The table column "cards" of the tests that hold alike for toasts and alarm-centre windows.
void addWindowKinds()
{
    QTest::addColumn<bool>("cards");
    QTest::newRow("toasts") << false;
    QTest::newRow("alarm-centre cards") << true;
}

// The bridge slots a page opens and closes a window of one kind with.
QString openSlot(bool cards)
{
    return cards ? QStringLiteral("alarm_center") : QStringLiteral("alarm_new");
}

QString closeSlot(bool cards)
{
    return cards ? QStringLiteral("alarm_center_close") : QStringLiteral("alarm_close");
}

// The script by which a page holds the warning `id` at `level` in the bridge's cache.
QString holdScript(const QString& id, int level)
{
    return QStringLiteral("BBCaller.setEmergencyCache('%1', '{\"id\":\"%1\",\"level\":%2}');").arg(id).arg(level);
}

// The script by which a page holds the warning `id` at `level` and asks for its window through
// the bridge slot `open`.
QString askScript(const QString& open, const QString& id, int level)
{
    return holdScript(id, level) + QStringLiteral("BBCaller.%1('%2')").arg(open, id);
}

QStringList sortedIds(QStringList ids)
{
    ids.sort();
    return ids;
}

// How many windows of one kind the work area holds beside each other (the tests have no float
// window).
int roomFor(bool cards)
{
    return cards ? util::cardRoom(AlarmFull::windowSize(), Alarm::windowSize()) : util::toastRoom(Alarm::windowSize());
}

QPoint stackPlace(int n)
{
    return util::toastPosition(QSize(280, 180), n);
}

QPoint rowPlace(int index, int count)
{
    return util::cardPosition(QSize(320, 240), QSize(280, 180), index, count);
}

// The parent the main view sits in, recording which mouse events the view let through.
class RecordingParent : public QWidget
{
public:
    int presses = 0;
    int moves = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        ++presses;
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        ++moves;
        event->accept();
    }
};

const demo::Area& beijing()
{
    return *demo::findArea(QStringLiteral("101010100"));
}

// A warning of Beijing as the server pushes it, with its own `id`, `level` and `text`.
QByteArray warningText(const QString& id, int level, const QString& text)
{
    demo::Warning w
        = demo::makeWarning(beijing(), QStringLiteral("02"), level, QDateTime(QDate(2024, 7, 16), QTime(9, 0)));
    w.id = id;
    w.text = text;
    return demo::warningText(w);
}

// What the shipped warning page in `window` shows: the warning's text, and its level as the
// page's class names it ("alarm level-3").
template <typename Window> QString shownText(Window* window)
{
    return window->page()
        ->mainFrame()
        ->evaluateJavaScript(QStringLiteral("document.getElementById('text').textContent"))
        .toString();
}

template <typename Window> QString shownLevel(Window* window)
{
    return window->page()
        ->mainFrame()
        ->evaluateJavaScript(QStringLiteral("document.getElementById('alarm').className"))
        .toString();
}

// Presses a button of the shipped warning page in `window`.
template <typename Window> void press(Window* window, const char* button)
{
    window->page()->mainFrame()->evaluateJavaScript(
        QStringLiteral("document.getElementById('%1').click()").arg(QLatin1String(button)));
}

// The text "hh:mm" of the time `minutes` from now.
QString clockIn(int minutes)
{
    return QTime::currentTime().addSecs(minutes * 60).toString(QStringLiteral("hh:mm"));
}

} // namespace

Q_DECLARE_METATYPE(Frame)

// The main web view against the fake push server, with a recording main page and recording
// warning pages: server results reach the page and the settings, page requests reach the
// server, and the page's requests for warning windows open, place and close them.
class TestBrowser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void constructionSetsTheGlobalWebSettings();
    void firstLoadPublishesTheBridgeAndStartsTheClient();
    void laterLoadsChangeNothing();
    void firstLoadOutsideThePageSetGetsNoBridge();
    void serverResultsReachThePageAndTheSettings_data();
    void serverResultsReachThePageAndTheSettings();
    void aBurstIsToldToThePageOncePerSlice_data();
    void aBurstIsToldToThePageOncePerSlice();
    void cancellationsCloseBeforeWaitingWindowsOpen();
    void pageRequestsReachTheServer();
    void emptyInitialisationReplyStartsNoRequestLoop();
    void staleInitialisationDataIsAskedForOnceAfterLogin();
    void initialisationFreshnessAfterLogin_data();
    void initialisationFreshnessAfterLogin();
    void shareAddressesOpenInTheDesktopBrowser_data();
    void shareAddressesOpenInTheDesktopBrowser();
    void linksOfTheMainPageOpenOutside();
    void mousePassThrough_data();
    void mousePassThrough();

    void processedIdOpensNoWindow();
    void sameIdTwiceOpensOneWindowOfEachKind();
    void closingRemovesTheLowestToastAndReplacesTheOthers();
    void windowsBeyondTheWorkAreaWaitInOrder_data();
    void windowsBeyondTheWorkAreaWaitInOrder();
    void theMostSevereWaitingWarningOpensFirst_data();
    void theMostSevereWaitingWarningOpensFirst();
    void aWaitingWarningOpensByItsLevelOfNow_data();
    void aWaitingWarningOpensByItsLevelOfNow();
    void aLessSevereWindowGivesWayAndComesBack_data();
    void aLessSevereWindowGivesWayAndComesBack();
    void putOffWarningComesBackOnlyWhileInForce_data();
    void putOffWarningComesBackOnlyWhileInForce();
    void heldReminderComesBackWhenDoNotDisturbEnds_data();
    void heldReminderComesBackWhenDoNotDisturbEnds();
    void toastClosedBeforeItsFirstShowingIsNeverVisible();
    void saveTruePersistsAndSaveFalseDoesNot();
    void alreadyProcessedCloseLeavesTheSettings();
    void toastClosesItselfFromItsOwnPage();
    void alarmCentreRowRecentresAndLetsTheNextCardIn();
    void alarmCentreCloseWithoutWindowMovesNothing();
    void openQuestionHoldsNoWarningWindowBack_data();
    void openQuestionHoldsNoWarningWindowBack();
    void idSavedByAToastBlocksTheAlarmCentre();
    void awkwardIdsReachTheWarningPagesUnchanged_data();
    void awkwardIdsReachTheWarningPagesUnchanged();
    void destructionTakesTheWindowsAndTheBridge();
    void pagesCannotEndTheBridge_data();
    void pagesCannotEndTheBridge();
    void quietViewCollectsGarbageAndCarriesOn();
    void noCollectionWhileAPageLoads();

    // The shipped page set through the real wire.
    void anyIdIsAnOrdinaryKey_data();
    void anyIdIsAnOrdinaryKey();
    void updatedWarningShowsItsLatestText_data();
    void updatedWarningShowsItsLatestText();
    void reminderMeetsTheDoNotDisturbRule_data();
    void reminderMeetsTheDoNotDisturbRule();
    void dealtWithWarningPopsUpAgainOnlyWhenRaised_data();
    void dealtWithWarningPopsUpAgainOnlyWhenRaised();
    void severeWarningIsOnTheScreenWhateverCameBefore_data();
    void severeWarningIsOnTheScreenWhateverCameBefore();

private:
    // Starts a Browser (with a new Caller) on the recording main page, connected to the fake server.
    void startBrowser(bool askForInfos = false);
    // Starts a Browser (with a new Caller) on "html:index.html" as the search paths find it.
    void openMainView();
    // Starts a Browser and waits until it has logged in and the page has been told of the data.
    void startLoggedIn();
    // Starts a Browser on the shipped page set, with the catalogue stored and Beijing followed,
    // and waits until the page has logged in and asked for the warnings of its places.
    void startShippedPages();
    // The ids of the warnings the shipped main page lists, in list order.
    QStringList listedIds();
    // The names of the places the shipped main page lists, in list order.
    QStringList listedPlaces();
    // Pushes the warning `text`, then a marker warning, and waits until the page lists the
    // marker: the page has taken the warning, and asked for any window it asks for.
    void pushAndSettle(const QByteArray& text);
    QWebFrame* frame() const { return browser->page()->mainFrame(); }
    QList<QStringList> pageCalls() const { return callsIn(frame()); }
    void clearPageCalls() { frame()->evaluateJavaScript(QStringLiteral("calls = [];")); }
    QVariant runInPage(const QString& script) { return frame()->evaluateJavaScript(script); }
    int framesOfType(int type) const { return server->framesOfType(type).size(); }
    // Sends a weather-debug result and waits until the page has it: everything sent before has
    // been handled.
    void syncThroughServer();
    // Makes the page send a weather request and waits until the server has it: everything the
    // client wrote before has arrived.
    void syncThroughClient();

    SettingsSandbox sandbox;
    std::unique_ptr<FixturePages> pages;
    std::unique_ptr<FakePushServer> server;
    std::unique_ptr<buildconfig::ScopedOverride> delays;
    RecordingParent* parent = nullptr;
    Browser* browser = nullptr;
    QPointer<Caller> caller;
    QByteArray initReply; // sent for every INITCLIENT when answerInit is set
    bool answerInit = false;
};

void TestBrowser::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
    silenceOffscreenPlatformNotices();
}

void TestBrowser::init()
{
    sandbox.clearSettings();
    pages = std::make_unique<FixturePages>();
    warningpages::writeRecordingPages(*pages);
    pages->registerSearchPaths();

    buildconfig::Values v = buildconfig::values();
    v.alarmPageStartDelayMs = 20;
    v.alarmFirstShowDelayMs = 150;
    v.windowSlideMs = 40;
    v.alarmFadeInMs = 40;
    v.alarmShakeMs = 60;
    // Room for two toasts and, beside them, a row of two cards (800 x 600 has room for one).
    v.workArea = QRect(0, 0, 1280, 600);
    delays = std::make_unique<buildconfig::ScopedOverride>(v);

    server = std::make_unique<FakePushServer>();
    QVERIFY(server->listen());
    answerInit = false;
    connect(server.get(), &FakePushServer::frameReceived, this, [this](const ClientFrame& frame) {
        if (frame.type == wsdk::MSG_LOGIN)
            server->sendFrame(wsdk::MSG_LOGIN, 0, clientId);
        else if (frame.type == wsdk::MSG_INITCLIENT && answerInit)
            server->sendFrame(wsdk::MSG_INITCLIENT, 0, initReply);
    });
    Settings::instance().setServerInfos({local(server->port())});
}

void TestBrowser::cleanup()
{
    delete parent; // the Browser goes with it, and the bridge with the Browser
    parent = nullptr;
    browser = nullptr;
    QVERIFY(caller.isNull());
    QTRY_VERIFY_WITH_TIMEOUT(openWindows<Alarm>().isEmpty() && openWindows<AlarmFull>().isEmpty(), waitMs);
    server.reset();
    delays.reset();
    pages.reset();
}

void TestBrowser::startBrowser(bool askForInfos)
{
    pages->write(QStringLiteral("index.html"), recordingIndexPage(askForInfos));
    openMainView();
}

void TestBrowser::openMainView()
{
    parent = new RecordingParent;
    parent->resize(670, 490);
    caller = new Caller;
    browser = new Browser(caller, parent, QStringLiteral("BBCaller"));
    browser->setGeometry(0, 0, 670, 490);
    browser->load(QUrl(QStringLiteral("html:index.html")));
}

void TestBrowser::startLoggedIn()
{
    Settings::instance().setInfos(QStringLiteral("{\"areas\":[],\"emergencies\":[]}"));
    Settings::instance().setCacheTime();
    startBrowser();
    QTRY_VERIFY_WITH_TIMEOUT(pageCalls().contains(QStringList{QStringLiteral("w_init_infos")}), waitMs);
    clearPageCalls();
}

void TestBrowser::startShippedPages()
{
    Settings::instance().setInfos(QString::fromUtf8(demo::initData()));
    Settings::instance().setCacheTime();
    Settings::instance().setSubscribies({QString::fromUtf8(demo::placeText(beijing()))});
    registerShippedPages(); // until the fixture pages go at the end of the test
    openMainView();
    QTRY_VERIFY_WITH_TIMEOUT(framesOfType(wsdk::MSG_SUBSCRIBE_EMERGENCY) > 0, waitMs);
}

QStringList TestBrowser::listedIds()
{
    return runInPage(QStringLiteral("Array.prototype.map.call(document.querySelectorAll('#warnings li'),"
                                    " function (e) { return e.getAttribute('data-id'); })"))
        .toStringList();
}

QStringList TestBrowser::listedPlaces()
{
    return runInPage(QStringLiteral("Array.prototype.map.call(document.querySelectorAll('#places .place-name'),"
                                    " function (e) { return e.textContent; })"))
        .toStringList();
}

void TestBrowser::pushAndSettle(const QByteArray& text)
{
    static int markers = 0;
    const QString marker = QStringLiteral("marker-%1").arg(++markers);
    server->sendFrame(wsdk::MSG_EMERGENCY, 0, text);
    server->sendFrame(wsdk::MSG_EMERGENCY, 0, warningText(marker, 1, QStringLiteral("marker")));
    QTRY_VERIFY_WITH_TIMEOUT(listedIds().contains(marker), waitMs);
}

void TestBrowser::syncThroughServer()
{
    server->sendFrame(wsdk::MSG_WEATHER_DEBUG, 0, "sync");
    const QStringList marker{QStringLiteral("w_weather_debug"), QStringLiteral("sync")};
    QTRY_VERIFY_WITH_TIMEOUT(!pageCalls().isEmpty() && pageCalls().last() == marker, waitMs);
}

void TestBrowser::syncThroughClient()
{
    const int before = framesOfType(wsdk::MSG_WEATHER);
    runInPage(QStringLiteral("BBCaller.weather('sync', 0, 0)"));
    QTRY_COMPARE_WITH_TIMEOUT(framesOfType(wsdk::MSG_WEATHER), before + 1, waitMs);
}

void TestBrowser::constructionSetsTheGlobalWebSettings()
{
    QWebSettings* global = QWebSettings::globalSettings();
    global->setAttribute(QWebSettings::JavaEnabled, true);
    global->setAttribute(QWebSettings::PluginsEnabled, true);
    global->setAttribute(QWebSettings::JavascriptCanOpenWindows, false);
    startBrowser();

    QCOMPARE(global->testAttribute(QWebSettings::JavaEnabled), false);
    QCOMPARE(global->testAttribute(QWebSettings::PluginsEnabled), false);
    QCOMPARE(global->testAttribute(QWebSettings::JavascriptEnabled), true);
    QCOMPARE(global->testAttribute(QWebSettings::JavascriptCanOpenWindows), true);
    QCOMPARE(global->defaultTextEncoding(), QStringLiteral("UTF8"));
    QCOMPARE(frame()->scrollBarPolicy(Qt::Vertical), Qt::ScrollBarAlwaysOff);
    QCOMPARE(frame()->scrollBarPolicy(Qt::Horizontal), Qt::ScrollBarAlwaysOff);
    QCOMPARE(browser->contextMenuPolicy(), Qt::NoContextMenu);
}

void TestBrowser::firstLoadPublishesTheBridgeAndStartsTheClient()
{
    StdoutCapture out;
    startBrowser();
    QTRY_VERIFY_WITH_TIMEOUT(out.lines().contains(QStringLiteral("load finished, client state: 1")), waitMs);
    QCOMPARE(pageCalls(), QList<QStringList>{QStringList{QStringLiteral("initDoNotDisturb")}});
    QCOMPARE(runInPage(QStringLiteral("typeof BBCaller")).toString(), QStringLiteral("object"));

    // No data stored: the client asks for it at the login, and the reply is stored and announced.
    answerInit = true;
    initReply = "{\"areas\":[{\"areaid\":\"101010100\",\"name\":\"北京\"}],\"emergencies\":[]}";
    QTRY_VERIFY_WITH_TIMEOUT(pageCalls().contains(QStringList{QStringLiteral("w_init_infos")}), waitMs);
    QCOMPARE(framesOfType(wsdk::MSG_LOGIN), 1);
    QCOMPARE(server->framesOfType(wsdk::MSG_LOGIN).first().iden, QByteArray());
    QCOMPARE(Settings::instance().getIden(), QString::fromLatin1(clientId));
    QCOMPARE(Settings::instance().getInfos(), QString::fromUtf8(initReply));
    QVERIFY(Settings::instance().getCacheTime().isValid());
    QVERIFY(out.lines().contains(QStringLiteral("h_init_info")));
}

void TestBrowser::laterLoadsChangeNothing()
{
    StdoutCapture out;
    startLoggedIn();
    QSignalSpy loaded(browser, &QWebView::loadFinished);
    browser->reload();
    QVERIFY(loaded.wait(waitMs));

    QCOMPARE(out.lines().filter(QStringLiteral("load finished")).size(), 1);
    QCOMPARE(pageCalls(), QList<QStringList>());
    QCOMPARE(runInPage(QStringLiteral("typeof BBCaller")).toString(), QStringLiteral("undefined"));
    QCOMPARE(server->connectionCount(), 1);
}

void TestBrowser::firstLoadOutsideThePageSetGetsNoBridge()
{
    StdoutCapture out;
    parent = new RecordingParent;
    caller = new Caller;
    browser = new Browser(caller, parent, QStringLiteral("BBCaller"));
    QSignalSpy loaded(browser, &QWebView::loadFinished);
    browser->setHtml(QStringLiteral("<html><body>elsewhere</body></html>"), QUrl(QStringLiteral("about:blank")));
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), waitMs);

    QCOMPARE(runInPage(QStringLiteral("typeof BBCaller")).toString(), QStringLiteral("undefined"));
    QVERIFY(out.lines().contains(QStringLiteral("load finished, client state: 1")));
    QVERIFY(server->waitForConnections(1, waitMs));
}

void TestBrowser::serverResultsReachThePageAndTheSettings_data()
{
    QTest::addColumn<QStringList>("storedSubscriptions");
    QTest::addColumn<QList<Frame>>("frames");
    QTest::addColumn<QList<QStringList>>("expectedCalls");
    QTest::addColumn<QStringList>("expectedSubscriptions");
    QTest::addColumn<QString>("expectedInfos"); // empty: unchanged

    const QString beijing = QStringLiteral(R"({"areaid":"101010100","name":"北京","lat":39.9042,"lng":116.4074})");
    const QString guangzhou = QStringLiteral(R"({"areaid":"101280101","name":"广州","lat":23.1291,"lng":113.2644})");
    const QString warning = QStringLiteral(
        R"({"id":"W-1","areaid":"101010100","name":"北京","kind":"02","level":3,"title":"暴雨橙色预警","text":"预计未来6小时降雨。","issued":"2024-05-20 14:00:00"})");
    const QString cancel = QStringLiteral(R"({"id":"W-1","cancel":true})");
    const QString awkward = QString::fromUtf16(u"it's \"x\" a\\b\nline\r\nsep\u2028 %1 %2 </script>");
    const QString weather = QStringLiteral(R"({"areaid":"101010100","name":"北京","t":"-5","icon":"01"})");
    const QString init = QStringLiteral(R"({"areas":[],"emergencies":[{"code":"01","name":"台风"}]})");
    auto utf8 = [](const QString& s) { return s.toUtf8(); };
    auto call = [](const QString& f, const QString& a = QString(), const QString& b = QString()) {
        QStringList c{f};
        if (!a.isNull())
            c << a;
        if (!b.isNull())
            c << b;
        return c;
    };
    const QStringList none;

    QTest::newRow("warning, status 0") << none << QList<Frame>{{4, 0, utf8(warning)}}
                                       << QList<QStringList>{call("w_emergency_new", warning)} << none << QString();
    // A cancellation shares the warnings' queue, marked as one whatever its text.
    const QString queuedCancel = QStringLiteral(R"({"cancellation":"{\"id\":\"W-1\",\"cancel\":true}"})");
    QTest::newRow("warning, status 1 is a cancellation")
        << none << QList<Frame>{{4, 1, utf8(cancel)}} << QList<QStringList>{call("w_emergency_new", queuedCancel)}
        << none << QString();
    QTest::newRow("cancellation, status 0 is announced like a warning")
        << none << QList<Frame>{{240, 0, utf8(cancel)}} << QList<QStringList>{call("w_emergency_new", cancel)} << none
        << QString();
    QTest::newRow("cancellation, status 1")
        << none << QList<Frame>{{240, 1, utf8(cancel)}} << QList<QStringList>{call("w_emergency_new", queuedCancel)}
        << none << QString();
    QTest::newRow("awkward warning text arrives exact")
        << none << QList<Frame>{{4, 0, utf8(awkward)}} << QList<QStringList>{call("w_emergency_new", awkward)} << none
        << QString();
    QTest::newRow("awkward cancellation text arrives exact")
        << none << QList<Frame>{{4, 2, utf8(awkward)}}
        << QList<QStringList>{call("w_emergency_new", pagescripts::queuedCancellation(awkward))} << none << QString();
    QTest::newRow("init data with text") << none << QList<Frame>{{5, 0, utf8(init)}}
                                         << QList<QStringList>{call("w_init_infos")} << none << init;
    QTest::newRow("init data empty") << none << QList<Frame>{{5, 0, QByteArray()}}
                                     << QList<QStringList>{call("w_init_infos")} << none << QString();
    QTest::newRow("init data failed") << none << QList<Frame>{{5, 1, "unknown client"}}
                                      << QList<QStringList>{call("alert", "unknown client")} << none << QString();
    QTest::newRow("init data failed, awkward reason")
        << none << QList<Frame>{{5, 3, utf8(awkward)}} << QList<QStringList>{call("alert", awkward)} << none
        << QString();
    QTest::newRow("subscribe twice") << none << QList<Frame>{{2, 0, utf8(beijing)}, {2, 0, utf8(beijing)}}
                                     << QList<QStringList>{call("w_subscribe_success", beijing),
                                            call("w_subscribe_success", beijing)}
                                     << QStringList{beijing} << QString();
    QTest::newRow("subscribe failed") << QStringList{guangzhou} << QList<Frame>{{2, 1, "unknown area"}}
                                      << QList<QStringList>() << QStringList{guangzhou} << QString();
    QTest::newRow("subscribe awkward") << none << QList<Frame>{{2, 0, utf8(awkward)}}
                                       << QList<QStringList>{call("w_subscribe_success", awkward)}
                                       << QStringList{awkward} << QString();
    QTest::newRow("desubscribe with blanks")
        << QStringList{beijing, guangzhou} << QList<Frame>{{3, 0, utf8("  " + beijing + "\n")}}
        << QList<QStringList>{call(
               "w_desubscribe_success", "[\"  " + QString(beijing).replace("\"", "\\\"") + "\\n\"]")}
        << QStringList{guangzhou} << QString();
    QTest::newRow("desubscribe failed") << QStringList{beijing} << QList<Frame>{{3, 1, utf8(beijing)}}
                                        << QList<QStringList>() << QStringList{beijing} << QString();
    QTest::newRow("full list") << QStringList{guangzhou}
                               << QList<Frame>{{6, 0, utf8("[" + beijing + "," + guangzhou + "]")}}
                               << QList<QStringList>() << QStringList{beijing, guangzhou} << QString();
    QTest::newRow("full list empty") << QStringList{beijing} << QList<Frame>{{6, 0, "[]"}} << QList<QStringList>()
                                     << QStringList() << QString();
    QTest::newRow("full list not an array") << QStringList{beijing} << QList<Frame>{{6, 0, utf8(guangzhou)}}
                                            << QList<QStringList>() << QStringList{beijing} << QString();
    QTest::newRow("full list failed") << QStringList{beijing} << QList<Frame>{{6, 1, "[]"}} << QList<QStringList>()
                                      << QStringList{beijing} << QString();
    QTest::newRow("weather") << none << QList<Frame>{{1, 0, utf8(weather)}}
                             << QList<QStringList>{call("w_weather_new", weather)} << none << QString();
    QTest::newRow("weather up to the first zero byte")
        << none << QList<Frame>{{1, 0, QByteArray("abc\0def", 7)}} << QList<QStringList>{call("w_weather_new", "abc")}
        << none << QString();
    QTest::newRow("weather failed") << none << QList<Frame>{{1, 1, "unknown area"}} << QList<QStringList>() << none
                                    << QString();
    QTest::newRow("weather debug") << none << QList<Frame>{{7, 0, utf8(awkward)}}
                                   << QList<QStringList>{call("w_weather_debug", awkward)} << none << QString();
    QTest::newRow("weather debug failed")
        << none << QList<Frame>{{7, 1, "x"}} << QList<QStringList>() << none << QString();
    QTest::newRow("warning subscription")
        << none << QList<Frame>{{9, 0, R"({"areas":["101010100"],"emergencies":["01"])"}}
        << QList<QStringList>{call("w_subscribeEmergency_success", R"({"areas":["101010100"],"emergencies":["01"])")}
        << none << QString();
    QTest::newRow("warning subscription failed")
        << none << QList<Frame>{{9, 1, "bad arrays"}} << QList<QStringList>() << none << QString();
}

void TestBrowser::serverResultsReachThePageAndTheSettings()
{
    QFETCH(QStringList, storedSubscriptions);
    QFETCH(QList<Frame>, frames);
    QFETCH(QList<QStringList>, expectedCalls);
    QFETCH(QStringList, expectedSubscriptions);
    QFETCH(QString, expectedInfos);

    Settings::instance().setSubscribies(storedSubscriptions);
    startLoggedIn();
    const QString infosBefore = Settings::instance().getInfos();

    for (const Frame& f : frames)
        server->sendFrame(f.type, f.status, f.data);
    syncThroughServer();

    QList<QStringList> calls = pageCalls();
    calls.removeLast(); // the sync marker
    QVERIFY2(calls == expectedCalls, qPrintable(describe(calls) + QStringLiteral("  !=  ") + describe(expectedCalls)));
    QCOMPARE(Settings::instance().getSubscribies(), expectedSubscriptions);
    QCOMPARE(Settings::instance().getInfos(), expectedInfos.isEmpty() ? infosBefore : expectedInfos);
}

void TestBrowser::aBurstIsToldToThePageOncePerSlice_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<int>("cancelEvery"); // every so many pushes is a cancellation (status 1); 0: none

    QTest::newRow("warnings") << int(wsdk::MSG_EMERGENCY) << QStringLiteral("w_emergency_new") << 0;
    QTest::newRow("weather") << int(wsdk::MSG_WEATHER) << QStringLiteral("w_weather_new") << 0;
    QTest::newRow("cancellations") << int(wsdk::MSG_EMERGENCY_CANCEL) << QStringLiteral("w_emergency_new") << 1;
    QTest::newRow("warnings with status 1") << int(wsdk::MSG_EMERGENCY) << QStringLiteral("w_emergency_new") << 1;
    QTest::newRow("warnings and cancellations mixed")
        << int(wsdk::MSG_EMERGENCY) << QStringLiteral("w_emergency_new") << 3;
}

// The page hears of a burst once per slice of the push client, not once per push, and takes every
// text of it, none lost and in the order they came; cancellations among them (or alone) come in
// the same run, each marked as one.
void TestBrowser::aBurstIsToldToThePageOncePerSlice()
{
    QFETCH(int, type);
    QFETCH(QString, notice);
    QFETCH(int, cancelEvery);
    buildconfig::Values v = buildconfig::values();
    v.readSliceFrames = 8;
    v.readSliceMs = 3600 * 1000;
    buildconfig::ScopedOverride slices(v);
    startLoggedIn();

    const int count = 40;
    QByteArray burst;
    QStringList sent;
    for (int i = 0; i < count; ++i) {
        const QString text = QStringLiteral("{\"id\":\"burst-%1\"}").arg(i);
        const bool cancels = cancelEvery > 0 && i % cancelEvery == 0;
        sent << (cancels ? pagescripts::queuedCancellation(text) : text);
        burst += FakePushServer::frame(type, cancels ? 1 : 0, text.toUtf8());
    }
    server->send(burst);
    syncThroughServer();

    QList<QStringList> calls = pageCalls();
    calls.removeLast(); // the sync marker
    QStringList taken;
    for (const QStringList& call : qAsConst(calls)) {
        QCOMPARE(call.value(0), notice);
        QVERIFY2(call.size() >= 2 && call.size() <= 1 + v.readSliceFrames, qPrintable(describe(calls)));
        taken << call.mid(1);
    }
    QCOMPARE(taken, sent);
    QVERIFY2(calls.size() < count, qPrintable(QStringLiteral("%1 notices for %2 pushes").arg(calls.size()).arg(count)));
}

// Counts the alarm-centre windows that show, by id: a card shows as soon as it opens.
class CardsShown : public QObject
{
public:
    CardsShown() { qApp->installEventFilter(this); }
    QStringList ids;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* card = qobject_cast<AlarmFull*>(watched))
                ids.append(card->aid);
        }
        return false;
    }
};

// Many level-3 warnings in force, more than the screen has room for, are cancelled at once, the
// open ones first, and a red warning follows: a run's cancellations close windows and drop the
// waiting ones before any waiting window is let in, once per run, so no card opens for a warning
// the burst cancels, except those let in at the end of an earlier run of the same burst.
void TestBrowser::cancellationsCloseBeforeWaitingWindowsOpen()
{
    startShippedPages();
    const int room = roomFor(true);
    QStringList ids;
    QByteArray burst;
    for (int i = 0; i < room + 60; ++i) {
        ids << QStringLiteral("orange-%1").arg(i);
        burst += FakePushServer::frame(wsdk::MSG_EMERGENCY, 0, warningText(ids.last(), 3, QStringLiteral("in force")));
    }
    server->send(burst);
    QTRY_COMPARE_WITH_TIMEOUT(caller->getEmergencyCacheAll().size(), ids.size(), waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(openIds(true).size(), room, waitMs);
    QStringList cancelFirst = openIds(true);
    for (const QString& id : qAsConst(ids)) {
        if (!cancelFirst.contains(id))
            cancelFirst.append(id);
    }
    runInPage(QStringLiteral("window.runs = 0; var takeRun = w_emergency_new;"
                             "w_emergency_new = function () { ++window.runs; takeRun(); };"));

    CardsShown shown;
    QByteArray cancellations;
    for (const QString& id : qAsConst(cancelFirst))
        cancellations += FakePushServer::frame(wsdk::MSG_EMERGENCY_CANCEL, 1, demo::cancellationText(id));
    const QString red = QStringLiteral("red");
    cancellations += FakePushServer::frame(wsdk::MSG_EMERGENCY, 0, warningText(red, 4, QStringLiteral("red")));
    server->send(cancellations);
    QTRY_COMPARE_WITH_TIMEOUT(listedIds(), QStringList{red}, waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(openIds(true), QStringList{red}, waitMs);

    const int runs = runInPage(QStringLiteral("window.runs")).toInt();
    QVERIFY2(runs >= 1, "the cancellations never reached the page as a run");
    QVERIFY(shown.ids.contains(red));
    shown.ids.removeAll(red);
    QVERIFY2(shown.ids.size() <= room * (runs - 1),
        qPrintable(QStringLiteral("%1 cards of cancelled warnings opened in %2 runs: %3")
                       .arg(shown.ids.size())
                       .arg(runs)
                       .arg(shown.ids.join(QLatin1Char(' ')))));
}

void TestBrowser::pageRequestsReachTheServer()
{
    startLoggedIn();
    runInPage(QStringLiteral("BBCaller.weather('101010100', 39.9042, 116.4074);"
                             "BBCaller.subscribe('北京\\'', 1.5, -2.25);"
                             "BBCaller.desubscribe('101280101', 23.1291, 113.2644);"
                             "BBCaller.weatherDebug('101010100', 1, 2, 3, 300);"
                             "BBCaller.subscribeEmergency('[\"101010100\"]', '[\"01\"]');"));
    QTRY_COMPARE_WITH_TIMEOUT(server->frames().size(), 6, waitMs); // the login and the five requests

    const QVector<ClientFrame> frames = server->frames();
    QCOMPARE(frames[1].type, int(wsdk::MSG_WEATHER));
    QCOMPARE(frames[1].areaId, QByteArray("101010100"));
    QCOMPARE(frames[1].lat, 39.9042);
    QCOMPARE(frames[1].lng, 116.4074);
    QCOMPARE(frames[2].type, int(wsdk::MSG_SUBSCRIBE));
    QCOMPARE(frames[2].areaId, QStringLiteral("北京'").toUtf8());
    QCOMPARE(frames[2].lat, 1.5);
    QCOMPARE(frames[2].lng, -2.25);
    QCOMPARE(frames[3].type, int(wsdk::MSG_DESUBSCRIBE));
    QCOMPARE(frames[3].areaId, QByteArray("101280101"));
    QCOMPARE(frames[4].type, int(wsdk::MSG_WEATHER_DEBUG));
    QCOMPARE(frames[4].currSK, 3);
    QCOMPARE(frames[4].debugSK, 300 & 0xFF);
    QCOMPARE(frames[5].type, int(wsdk::MSG_SUBSCRIBE_EMERGENCY));
    QCOMPARE(frames[5].areaArray, QByteArray("[\"101010100\"]"));
    QCOMPARE(frames[5].emergencyArray, QByteArray("[\"01\"]"));
}

void TestBrowser::emptyInitialisationReplyStartsNoRequestLoop()
{
    StdoutCapture out;
    answerInit = true;
    initReply.clear();
    startBrowser(true); // the page asks for the data whenever it is told of it

    QTRY_VERIFY_WITH_TIMEOUT(
        !pageCalls().isEmpty() && pageCalls().last().first() == QLatin1String("w_init_infos"), waitMs);
    // The server's answer has reached the page, which a loop would have asked again by then, and
    // everything the client wrote has arrived.
    QTRY_VERIFY_WITH_TIMEOUT(framesOfType(wsdk::MSG_INITCLIENT) >= 1, waitMs);
    syncThroughServer();
    syncThroughClient();
    QCOMPARE(framesOfType(wsdk::MSG_INITCLIENT), 1);
    int told = 0;
    for (const QStringList& call : pageCalls())
        told += call.first() == QLatin1String("w_init_infos");
    QCOMPARE(told, 1);
    QVERIFY(out.lines().contains(QStringLiteral("send_init_info")));
    QCOMPARE(Settings::instance().getInfos(), QString());
}

void TestBrowser::staleInitialisationDataIsAskedForOnceAfterLogin()
{
    Settings::instance().setInfos(QStringLiteral("{\"old\":true}"));
    Settings::instance().setValue(QStringLiteral("CacheTime"), QDateTime::currentDateTime().addDays(-6));
    answerInit = true;
    initReply.clear(); // the server has nothing newer
    startBrowser(true);

    QTRY_VERIFY_WITH_TIMEOUT(framesOfType(wsdk::MSG_INITCLIENT) == 1, waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(
        !pageCalls().isEmpty() && pageCalls().last().first() == QLatin1String("w_init_infos"), waitMs);
    syncThroughServer();
    syncThroughClient();
    QCOMPARE(framesOfType(wsdk::MSG_INITCLIENT), 1);
    const QList<QStringList> calls = pageCalls();
    QCOMPARE(calls.at(calls.size() - 2), // the last one before the server's marker
        (QStringList{QStringLiteral("w_init_infos"), QStringLiteral("{\"old\":true}")}));
    QCOMPARE(Settings::instance().getInfos(), QStringLiteral("{\"old\":true}"));
}

void TestBrowser::initialisationFreshnessAfterLogin_data()
{
    QTest::addColumn<qint64>("ageSecs");
    QTest::addColumn<bool>("withTime");
    QTest::addColumn<bool>("asks");

    QTest::newRow("a minute short of five days") << qint64(432000 - 60) << true << false;
    QTest::newRow("a minute past five days") << qint64(432000 + 60) << true << true;
    QTest::newRow("stored in the future") << qint64(-3600) << true << false;
    QTest::newRow("no time stored") << qint64(0) << false << true;
}

void TestBrowser::initialisationFreshnessAfterLogin()
{
    QFETCH(qint64, ageSecs);
    QFETCH(bool, withTime);
    QFETCH(bool, asks);

    Settings::instance().setInfos(QStringLiteral("{\"stored\":true}"));
    if (withTime)
        Settings::instance().setValue(QStringLiteral("CacheTime"), QDateTime::currentDateTime().addSecs(-ageSecs));
    startBrowser();

    if (asks) {
        QTRY_COMPARE_WITH_TIMEOUT(framesOfType(wsdk::MSG_INITCLIENT), 1, waitMs);
        QCOMPARE(pageCalls(), QList<QStringList>{QStringList{QStringLiteral("initDoNotDisturb")}});
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(pageCalls().contains(QStringList{QStringLiteral("w_init_infos")}), waitMs);
        syncThroughClient();
        QCOMPARE(framesOfType(wsdk::MSG_INITCLIENT), 0);
    }
}

void TestBrowser::shareAddressesOpenInTheDesktopBrowser_data()
{
    QTest::addColumn<int>("shareType");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected"); // empty: nothing opens

    QTest::newRow("service 1") << 1 << "a&b#c=d+e%f"
                               << "http://w.example/?x=1&y=2"
                               << "http://one.example/share/share.php?title=a%26b%23c%3Dd%2Be%25f"
                                  "&url=http%3A%2F%2Fw.example%2F%3Fx%3D1%26y%3D2";
    QTest::newRow("service 2, blanks and CJK") << 2 << "北京 暴雨"
                                               << " "
                                               << "https://two.example/share/share.php?title=%E5%8C%97%E4%BA%AC%20"
                                                  "%E6%9A%B4%E9%9B%A8&url=%20";
    QTest::newRow("unknown service") << 3 << "a"
                                     << "b"
                                     << "";
    QTest::newRow("service 0") << 0 << "a"
                               << "b"
                               << "";
}

void TestBrowser::shareAddressesOpenInTheDesktopBrowser()
{
    QFETCH(int, shareType);
    QFETCH(QString, content);
    QFETCH(QString, url);
    QFETCH(QString, expected);

    buildconfig::Values values = buildconfig::values();
    values.shareUrl1 = QStringLiteral("http://one.example");
    values.shareUrl2 = QStringLiteral("https://two.example");
    const buildconfig::ScopedOverride override(values);

    DesktopUrlRecorder desktop;
    startBrowser();
    QTRY_COMPARE_WITH_TIMEOUT(
        runInPage(QStringLiteral("typeof BBCaller")).toString(), QStringLiteral("object"), waitMs);
    runInPage(QStringLiteral("BBCaller.weatherShare(%1, decodeURIComponent('%2'), decodeURIComponent('%3'))")
                  .arg(shareType)
                  .arg(QString::fromLatin1(QUrl::toPercentEncoding(content)),
                      QString::fromLatin1(QUrl::toPercentEncoding(url))));

    if (expected.isEmpty()) {
        QCOMPARE(desktop.opened.size(), 0);
    } else {
        QCOMPARE(desktop.opened.size(), 1);
        QCOMPARE(QString::fromLatin1(desktop.opened.first().toEncoded()), expected);
    }
}

void TestBrowser::linksOfTheMainPageOpenOutside()
{
    DesktopUrlRecorder desktop;
    startLoggedIn();
    runInPage(QStringLiteral("document.getElementById('web').click()"));
    QTRY_COMPARE_WITH_TIMEOUT(desktop.opened.size(), 1, waitMs);
    QCOMPARE(desktop.opened.first(), QUrl(QStringLiteral("https://example.com/more")));
    QCOMPARE(frame()->url(), QUrl(QStringLiteral("html:index.html")));
}

void TestBrowser::mousePassThrough_data()
{
    QTest::addColumn<bool>("popupOpen");
    QTest::addColumn<bool>("modalOpen");
    QTest::addColumn<QPoint>("pressAt");
    QTest::addColumn<bool>("moveReachesWindow");

    QTest::newRow("neither open") << false << false << QPoint(300, 300) << true;
    QTest::newRow("pop-up, y 20") << true << false << QPoint(300, 20) << true;
    QTest::newRow("pop-up, y 21") << true << false << QPoint(300, 21) << false;
    QTest::newRow("modal, 39 100") << false << true << QPoint(39, 100) << true;
    QTest::newRow("modal, 621 100") << false << true << QPoint(621, 100) << true;
    QTest::newRow("modal, 40 60") << false << true << QPoint(40, 60) << false;
    QTest::newRow("modal, 620 420") << false << true << QPoint(620, 420) << false;
    QTest::newRow("both, in the strip") << true << true << QPoint(300, 10) << true;
    QTest::newRow("both, in the dialog") << true << true << QPoint(300, 300) << false;
}

void TestBrowser::mousePassThrough()
{
    QFETCH(bool, popupOpen);
    QFETCH(bool, modalOpen);
    QFETCH(QPoint, pressAt);
    QFETCH(bool, moveReachesWindow);

    startBrowser();
    caller->popup_open(popupOpen);
    caller->modal_open(modalOpen);

    QMouseEvent press(
        QEvent::MouseButtonPress, QPointF(pressAt), QPointF(pressAt), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(browser, &press);
    QCOMPARE(parent->presses, 1); // every press also reaches the window

    QMouseEvent move(QEvent::MouseMove, QPointF(pressAt + QPoint(5, 5)), QPointF(pressAt + QPoint(5, 5)), Qt::NoButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(browser, &move);
    QCOMPARE(parent->moves, moveReachesWindow ? 1 : 0);

    // Closing the pop-up and the dialog lets every move through again.
    caller->popup_open(false);
    caller->modal_open(false);
    QApplication::sendEvent(browser, &move);
    QCOMPARE(parent->moves, moveReachesWindow ? 2 : 1);
}

void TestBrowser::processedIdOpensNoWindow()
{
    Settings::instance().setProcessedAlarms({QStringLiteral("W-1")});
    startLoggedIn();
    runInPage(QStringLiteral("BBCaller.alarm_new('W-1'); BBCaller.alarm_center('W-1');"));
    QCOMPARE(openWindows<Alarm>().size(), 0);
    QCOMPARE(openWindows<AlarmFull>().size(), 0);

    runInPage(QStringLiteral("BBCaller.alarm_new('w-1')")); // ids compare case-sensitively
    QCOMPARE(openWindows<Alarm>().size(), 1);
}

// A second request for an id that has a window of its kind open ("详情" pressed twice, a page
// that asks again) opens nothing more; one close takes the one window.
void TestBrowser::sameIdTwiceOpensOneWindowOfEachKind()
{
    startLoggedIn();
    runInPage(QStringLiteral("BBCaller.alarm_new('W-1'); BBCaller.alarm_center('W-1');"
                             "BBCaller.alarm_new('W-1'); BBCaller.alarm_center('W-1');"));
    QCOMPARE(windowsFor<Alarm>(QStringLiteral("W-1")).size(), 1);
    QCOMPARE(windowsFor<AlarmFull>(QStringLiteral("W-1")).size(), 1);
    QPointer<Alarm> toast(windowsFor<Alarm>(QStringLiteral("W-1")).value(0));
    QPointer<AlarmFull> card(windowsFor<AlarmFull>(QStringLiteral("W-1")).value(0));
    QCOMPARE(toast->currentIndex(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(card->pos(), rowPlace(0, 1), waitMs);

    runInPage(QStringLiteral("BBCaller.alarm_close('W-1', false); BBCaller.alarm_center_close('W-1', false);"));
    QTRY_VERIFY_WITH_TIMEOUT(toast.isNull() && card.isNull(), waitMs);
    QCOMPARE(openWindows<Alarm>().size() + openWindows<AlarmFull>().size(), 0);
}

void TestBrowser::closingRemovesTheLowestToastAndReplacesTheOthers()
{
    startLoggedIn();
    QVERIFY(roomFor(false) >= 2);
    runInPage(QStringLiteral("BBCaller.alarm_new('A'); BBCaller.alarm_new('B');"));
    Alarm* a = windowsFor<Alarm>(QStringLiteral("A")).value(0);
    Alarm* b = windowsFor<Alarm>(QStringLiteral("B")).value(0);
    QVERIFY(a && b);
    QTRY_VERIFY_WITH_TIMEOUT(a->isVisible() && b->isVisible(), waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!b->findChild<QAbstractAnimation*>(), waitMs);
    QCOMPARE(b->pos(), stackPlace(2));

    // A toast dragged away comes back with the next re-placement.
    b->move(10, 10);
    runInPage(QStringLiteral("BBCaller.alarm_close('A', false); BBCaller.alarm_new('C');"));
    Alarm* c = windowsFor<Alarm>(QStringLiteral("C")).value(0);
    QVERIFY(c);
    QCOMPARE(b->currentIndex(), 1);
    QCOMPARE(c->currentIndex(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(b->pos(), stackPlace(1), waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(c->pos(), stackPlace(2), waitMs);

    // Closing the top one leaves the one below where it is.
    runInPage(QStringLiteral("BBCaller.alarm_close('C', false)"));
    QCOMPARE(b->currentIndex(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!b->findChild<QAbstractAnimation*>(), waitMs);
    QCOMPARE(b->pos(), stackPlace(1));
    QTRY_COMPARE_WITH_TIMEOUT(openWindows<Alarm>(), QList<Alarm*>{b}, waitMs);
}

void TestBrowser::windowsBeyondTheWorkAreaWaitInOrder_data()
{
    addWindowKinds();
}

// As many windows open as the work area holds, each inside it; the others wait in the order they
// were asked for and open one by one as windows close. A waiting id that is closed (cancelled)
// or dealt with leaves the queue and never opens.
void TestBrowser::windowsBeyondTheWorkAreaWaitInOrder()
{
    QFETCH(bool, cards);
    const QString open = openSlot(cards);
    const QString close = closeSlot(cards);
    const int room = roomFor(cards);
    startLoggedIn();

    QStringList asked;
    for (int i = 0; i < room + 3; ++i)
        asked.append(QStringLiteral("W-%1").arg(i));
    for (const QString& id : asked)
        runInPage(QStringLiteral("BBCaller.%1('%2')").arg(open, id));
    QCOMPARE(openIds(cards), asked.mid(0, room));

    // Every open window comes to rest inside the work area.
    const QList<QWebView*> views = cards ? QList<QWebView*>() << windowsFor<AlarmFull>(asked[room - 1]).value(0)
                                         : QList<QWebView*>() << windowsFor<Alarm>(asked[room - 1]).value(0);
    QTRY_VERIFY_WITH_TIMEOUT(views.first()->isVisible() && !views.first()->findChild<QAbstractAnimation*>(), waitMs);
    QVERIFY(util::workArea().contains(views.first()->frameGeometry()));

    // The page cancels the second waiting id: it leaves the queue.
    runInPage(QStringLiteral("BBCaller.%1('%2', false)").arg(close, asked[room + 1]));
    QCOMPARE(openIds(cards), asked.mid(0, room));

    // Each close lets the oldest waiting id in.
    runInPage(QStringLiteral("BBCaller.%1('%2', false)").arg(close, asked[0]));
    QTRY_COMPARE_WITH_TIMEOUT(openIds(cards), asked.mid(1, room), waitMs);

    // The last waiting id is dealt with through the other kind of window: it never opens.
    runInPage(QStringLiteral("BBCaller.%1('%2', true)").arg(closeSlot(!cards), asked[room + 2]));
    runInPage(QStringLiteral("BBCaller.%1('%2', true)").arg(close, asked[1]));
    QTRY_COMPARE_WITH_TIMEOUT(openIds(cards), asked.mid(2, room - 1), waitMs);

    for (const QString& id : asked)
        runInPage(QStringLiteral("BBCaller.%1('%2', false)").arg(close, id));
    QTRY_COMPARE_WITH_TIMEOUT(openIds(cards), QStringList(), waitMs);
}

void TestBrowser::theMostSevereWaitingWarningOpensFirst_data()
{
    addWindowKinds();
}

// Waiting windows open by the level of the warning the page holds, the most severe first, and
// among equally severe ones in the order they were asked for.
void TestBrowser::theMostSevereWaitingWarningOpensFirst()
{
    QFETCH(bool, cards);
    const QString open = openSlot(cards);
    const QString close = closeSlot(cards);
    const int room = roomFor(cards);
    startLoggedIn();

    auto ask = [&](const QString& id, int level) { runInPage(askScript(open, id, level)); };
    // Red ones open first, so that none gives way to those that wait.
    QStringList first;
    for (int i = 0; i < room; ++i) {
        first.append(QStringLiteral("open-%1").arg(i));
        ask(first.last(), 4);
    }
    const auto sorted = sortedIds;
    QCOMPARE(openIds(cards), sorted(first));
    // Waiting, in this order: blue, orange, red, yellow, red.
    const QList<QPair<QString, int>> waiting{{"blue", 1}, {"orange", 3}, {"red", 4}, {"yellow", 2}, {"red again", 4}};
    for (const auto& w : waiting)
        ask(w.first, w.second);
    QCOMPARE(openIds(cards), sorted(first));

    // Each close of an open window lets in the next one of this order.
    const QStringList served{"red", "red again", "orange", "yellow", "blue"};
    QStringList expected = first;
    for (const QString& next : served) {
        runInPage(QStringLiteral("BBCaller.%1('%2', true)").arg(close, expected.takeFirst()));
        expected.append(next);
        QTRY_COMPARE_WITH_TIMEOUT(openIds(cards), sorted(expected), waitMs);
    }
}

void TestBrowser::aWaitingWarningOpensByItsLevelOfNow_data()
{
    QTest::addColumn<bool>("cards");
    QTest::addColumn<int>("firstLevel"); // of the waiting warning "blue"
    QTest::addColumn<int>("newLevel"); // of "blue", once the levels of the waiting ones were read
    QTest::addColumn<bool>("askedAgain"); // the page asks for its window again, as for an update
    QTest::addColumn<QString>("next"); // the next to open

    for (bool cards : {false, true}) {
        const char* kind = cards ? "card" : "toast";
        QTest::addRow("%s: raised and asked for again", kind) << cards << 1 << 4 << true << QStringLiteral("blue");
        QTest::addRow("%s: lowered", kind) << cards << 3 << 1 << false << QStringLiteral("yellow");
        QTest::addRow("%s: unchanged", kind) << cards << 3 << 3 << false << QStringLiteral("blue");
    }
}

// The levels of waiting warnings are read once while they wait; a warning updated meanwhile still
// opens by its level of now.
void TestBrowser::aWaitingWarningOpensByItsLevelOfNow()
{
    QFETCH(bool, cards);
    QFETCH(int, firstLevel);
    QFETCH(int, newLevel);
    QFETCH(bool, askedAgain);
    QFETCH(QString, next);
    const QString open = openSlot(cards);
    const QString close = closeSlot(cards);
    startLoggedIn();
    auto hold = [&](const QString& id, int level) { runInPage(holdScript(id, level)); };
    auto ask = [&](const QString& id, int level) { runInPage(askScript(open, id, level)); };
    // Red ones open first, so that none gives way to those that wait.
    QStringList first;
    for (int i = 0; i < roomFor(cards); ++i) {
        first.append(QStringLiteral("open-%1").arg(i));
        ask(first.last(), 4);
    }
    for (const auto& w : QList<QPair<QString, int>>{{"red", 4}, {"blue", firstLevel}, {"yellow", 2}})
        ask(w.first, w.second);
    // Room for one: the red one opens, and the levels of the others have been read.
    runInPage(QStringLiteral("BBCaller.%1('%2', true)").arg(close, first.takeFirst()));
    QTRY_VERIFY_WITH_TIMEOUT(openIds(cards).contains(QStringLiteral("red")), waitMs);

    if (askedAgain)
        ask(QStringLiteral("blue"), newLevel);
    else
        hold(QStringLiteral("blue"), newLevel);
    runInPage(QStringLiteral("BBCaller.%1('%2', true)").arg(close, first.takeFirst()));
    QTRY_VERIFY_WITH_TIMEOUT(openIds(cards).size() == roomFor(cards), waitMs);
    QVERIFY2(openIds(cards).contains(next), qPrintable(openIds(cards).join(QLatin1Char(' '))));
}

void TestBrowser::aLessSevereWindowGivesWayAndComesBack_data()
{
    addWindowKinds();
}

// With every slot taken by less severe warnings, a more severe one does not wait: the newest of
// the least severe windows gives way at once. It is neither dealt with nor put off: it waits like
// any other, and comes back once room frees. Equal severity displaces nothing.
void TestBrowser::aLessSevereWindowGivesWayAndComesBack()
{
    QFETCH(bool, cards);
    const QString open = openSlot(cards);
    const QString close = closeSlot(cards);
    const int room = roomFor(cards);
    QVERIFY(room >= 2);
    startLoggedIn();
    auto ask = [&](const QString& id, int level) { runInPage(askScript(open, id, level)); };
    const auto sorted = sortedIds;
    // The oldest window is the most severe one, the others are alike: the newest of them goes.
    QStringList shown{QStringLiteral("a-yellow")};
    ask(shown.first(), 2);
    for (int i = 1; i < room; ++i) {
        shown.append(QStringLiteral("b-blue-%1").arg(i));
        ask(shown.last(), 1);
    }
    QCOMPARE(openIds(cards), sorted(shown));

    // As severe as the least severe one: it waits.
    ask(QStringLiteral("c-blue"), 1);
    QCOMPARE(openIds(cards), sorted(shown));

    ask(QStringLiteral("d-red"), 4);
    const QString gone = shown.takeLast();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(openIds(cards), sorted(shown + QStringList{QStringLiteral("d-red")}));
    QCOMPARE(Settings::instance().getProcessedAlarms(), QStringList());

    // Room frees: the one that gave way waits with the others and is served as they are, the
    // oldest of the equally severe first.
    runInPage(QStringLiteral("BBCaller.%1('d-red', true)").arg(close));
    QTRY_COMPARE_WITH_TIMEOUT(openIds(cards), sorted(shown + QStringList{QStringLiteral("c-blue")}), waitMs);
    runInPage(QStringLiteral("BBCaller.%1('c-blue', true)").arg(close));
    QTRY_COMPARE_WITH_TIMEOUT(openIds(cards), sorted(shown + QStringList{gone}), waitMs);
    QCOMPARE(
        Settings::instance().getProcessedAlarms(), (QStringList{QStringLiteral("d-red"), QStringLiteral("c-blue")}));
}

void TestBrowser::putOffWarningComesBackOnlyWhileInForce_data()
{
    addWindowKinds();
}

// "Later" closes a window without recording its warning; the window comes back after the reminder
// delay while the warning is still in force, not once it has been cancelled or dealt with.
void TestBrowser::putOffWarningComesBackOnlyWhileInForce()
{
    QFETCH(bool, cards);
    const QString open = openSlot(cards);
    const QString close = closeSlot(cards);
    const QString other = closeSlot(!cards);
    buildconfig::Values v = buildconfig::values();
    v.alarmRemindLaterMs = 60;
    buildconfig::ScopedOverride remindSoon(v);
    startLoggedIn();

    const QStringList ids{QStringLiteral("cancelled"), QStringLiteral("dealt-with"), QStringLiteral("in-force")};
    for (const QString& id : ids) {
        caller->setEmergencyCache(id, QStringLiteral("{\"id\":\"%1\"}").arg(id));
        runInPage(QStringLiteral("BBCaller.%1('%2')").arg(open, id));
    }
    QCOMPARE(openIds(cards).size(), qMin(3, roomFor(cards)));

    // Put off in this order, so that the reminders fall due in it too. Until the checks below
    // return to the event loop no reminder can fall due, however slow the machine: the closed
    // windows are deleted here and now.
    for (const QString& id : ids)
        runInPage(QStringLiteral("BBCaller.%1('%2', false)").arg(close, id));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(openIds(cards), QStringList());
    QCOMPARE(Settings::instance().getProcessedAlarms(), QStringList());
    caller->remEmergencyCache(QStringLiteral("cancelled"));
    runInPage(QStringLiteral("BBCaller.%1('dealt-with', true)").arg(other));

    // The last reminder brings its warning back; the two before it have fallen due by then.
    QTRY_COMPARE_WITH_TIMEOUT(openIds(cards), QStringList{QStringLiteral("in-force")}, waitMs);

    // A cancellation reaches the window the same way, after the page has dropped the warning:
    // no reminder then.
    caller->remEmergencyCache(QStringLiteral("in-force"));
    runInPage(QStringLiteral("BBCaller.%1('in-force', false)").arg(close));
    caller->setEmergencyCache(QStringLiteral("marker"), QStringLiteral("{}"));
    runInPage(QStringLiteral("BBCaller.%1('marker'); BBCaller.%2('marker', false);").arg(open, close));
    QTRY_COMPARE_WITH_TIMEOUT(openIds(cards), QStringList{QStringLiteral("marker")}, waitMs);
}

enum class QuietEnd
{
    HoursEnd, // the page's rule said when the quiet hours end
    AllSwitchedOff, // the user turned "do not disturb at all" off (page or tray)
    ModeChanged, // the user changed the quiet hours or the minimum level in the page
};
Q_DECLARE_METATYPE(QuietEnd)

void TestBrowser::heldReminderComesBackWhenDoNotDisturbEnds_data()
{
    QTest::addColumn<bool>("cards");
    QTest::addColumn<QuietEnd>("end");
    QTest::addColumn<QString>("answers"); // the page's rule at each ask, as a script array
    QTest::addColumn<int>("asks"); // asks until the moment has passed
    QTest::addColumn<bool>("comesBack");
    for (const bool cards : {false, true}) {
        const char* kind = cards ? "card" : "toast";
        QTest::addRow("%s: quiet hours end", kind) << cards << QuietEnd::HoursEnd << "[40, true]" << 2 << true;
        QTest::addRow("%s: switched off", kind) << cards << QuietEnd::AllSwitchedOff << "[false, true]" << 2 << true;
        QTest::addRow("%s: quiet hours changed", kind)
            << cards << QuietEnd::ModeChanged << "[false, true]" << 2 << true;
        QTest::addRow("%s: still quiet", kind) << cards << QuietEnd::AllSwitchedOff << "[false, false]" << 2 << false;
        QTest::addRow("%s: quiet hours not over yet", kind)
            << cards << QuietEnd::HoursEnd << "[40, 3600000]" << 2 << false;
    }
}

// A reminder that do-not-disturb holds back comes back at the moment it no longer does: when the
// quiet hours end or the user changes the settings, not at the next reminder delay (an hour here).
void TestBrowser::heldReminderComesBackWhenDoNotDisturbEnds()
{
    QFETCH(bool, cards);
    QFETCH(QuietEnd, end);
    QFETCH(QString, answers);
    QFETCH(int, asks);
    QFETCH(bool, comesBack);
    const QString open = openSlot(cards);
    const QString close = closeSlot(cards);
    buildconfig::Values v = buildconfig::values();
    v.alarmRemindLaterMs = 50;
    auto remindSoon = std::make_unique<buildconfig::ScopedOverride>(v);
    startLoggedIn();
    runInPage(QStringLiteral("var remindAnswers = %1, remindAsks = 0;"
                             "function w_alarm_may_remind(id) { ++remindAsks; return remindAnswers.shift(); }")
                  .arg(answers));
    const QString id = QStringLiteral("W-quiet");
    caller->setEmergencyCache(id, QStringLiteral("{\"id\":\"W-quiet\"}"));
    runInPage(QStringLiteral("BBCaller.%1('%2')").arg(open, id));
    QCOMPARE(openIds(cards), QStringList{id});

    // Put off now, falling due soon; from then on another reminder delay is an hour.
    runInPage(QStringLiteral("BBCaller.%1('%2', false)").arg(close, id));
    remindSoon.reset();
    v.alarmRemindLaterMs = 3600 * 1000;
    const buildconfig::ScopedOverride remindLate(v);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(openIds(cards), QStringList());
    QTRY_VERIFY_WITH_TIMEOUT(runInPage(QStringLiteral("remindAsks")).toInt() >= 1, waitMs);
    if (end != QuietEnd::HoursEnd) // held back until the settings change
        QCOMPARE(openIds(cards), QStringList());

    if (end == QuietEnd::AllSwitchedOff)
        caller->setDoNotDisturbAll(false);
    if (end == QuietEnd::ModeChanged)
        caller->setDoNotDisturbMode(QStringLiteral("{\"minLevel\":1}"));
    QTRY_COMPARE_WITH_TIMEOUT(runInPage(QStringLiteral("remindAsks")).toInt(), asks, waitMs);
    if (comesBack)
        QTRY_COMPARE_WITH_TIMEOUT(openIds(cards), QStringList{id}, waitMs);
    else
        QCOMPARE(openIds(cards), QStringList());
}

void TestBrowser::toastClosedBeforeItsFirstShowingIsNeverVisible()
{
    startLoggedIn();
    runInPage(QStringLiteral("BBCaller.alarm_new('W-1')"));
    QPointer<Alarm> toast(windowsFor<Alarm>(QStringLiteral("W-1")).value(0));
    QVERIFY(toast);
    int shows = 0;
    struct Counter : QObject
    {
        int& shows;
        explicit Counter(int& s)
            : shows(s)
        { }
        bool eventFilter(QObject*, QEvent* e) override
        {
            shows += e->type() == QEvent::Show;
            return false;
        }
    } counter(shows);
    toast->installEventFilter(&counter);
    runInPage(QStringLiteral("BBCaller.alarm_close('W-1', false)"));
    QTRY_VERIFY_WITH_TIMEOUT(toast.isNull(), waitMs);

    // A toast asked for afterwards waits the same delay from a later start: once it shows, the
    // closed one's moment has passed.
    runInPage(QStringLiteral("BBCaller.alarm_new('W-2')"));
    Alarm* later = windowsFor<Alarm>(QStringLiteral("W-2")).value(0);
    QVERIFY(later);
    QTRY_VERIFY_WITH_TIMEOUT(later->isVisible(), waitMs);
    QCOMPARE(shows, 0);
    QCOMPARE(openWindows<Alarm>(), QList<Alarm*>{later});
    runInPage(QStringLiteral("BBCaller.alarm_close('W-2', false)"));
}

void TestBrowser::saveTruePersistsAndSaveFalseDoesNot()
{
    startLoggedIn();
    runInPage(QStringLiteral("BBCaller.alarm_new('W-1'); BBCaller.alarm_close('W-1', false);"));
    QCOMPARE(Settings::instance().getProcessedAlarms(), QStringList());
    QTRY_VERIFY_WITH_TIMEOUT(windowsFor<Alarm>(QStringLiteral("W-1")).isEmpty(), waitMs);
    runInPage(QStringLiteral("BBCaller.alarm_new('W-1')"));
    QCOMPARE(windowsFor<Alarm>(QStringLiteral("W-1")).size(), 1);

    runInPage(QStringLiteral("BBCaller.alarm_close('W-1', true)"));
    QCOMPARE(Settings::instance().getProcessedAlarms(), QStringList{QStringLiteral("W-1")});
    QTRY_COMPARE_WITH_TIMEOUT(openWindows<Alarm>().size(), 0, waitMs);
    runInPage(QStringLiteral("BBCaller.alarm_new('W-1')"));
    QCOMPARE(openWindows<Alarm>().size(), 0);

    // A saved close for an id without a toast still records it.
    runInPage(QStringLiteral("BBCaller.alarm_center_close('W-2', true)"));
    QCOMPARE(Settings::instance().getProcessedAlarms(), (QStringList{QStringLiteral("W-1"), QStringLiteral("W-2")}));
}

void TestBrowser::alreadyProcessedCloseLeavesTheSettings()
{
    startLoggedIn();
    runInPage(QStringLiteral("BBCaller.alarm_new('W-1')"));
    QPointer<Alarm> toast(windowsFor<Alarm>(QStringLiteral("W-1")).value(0));
    Settings::instance().setProcessedAlarms({QStringLiteral("W-1"), QStringLiteral("W-0")});
    runInPage(QStringLiteral("BBCaller.alarm_close('W-1', true)"));
    QCOMPARE(Settings::instance().getProcessedAlarms(), (QStringList{QStringLiteral("W-1"), QStringLiteral("W-0")}));
    QTRY_VERIFY_WITH_TIMEOUT(toast.isNull(), waitMs);
}

void TestBrowser::toastClosesItselfFromItsOwnPage()
{
    startLoggedIn();
    runInPage(QStringLiteral("BBCaller.alarm_new('close-me-1'); BBCaller.alarm_center('close-me-2');"));
    QPointer<Alarm> toast(windowsFor<Alarm>(QStringLiteral("close-me-1")).value(0));
    QPointer<AlarmFull> card(windowsFor<AlarmFull>(QStringLiteral("close-me-2")).value(0));
    QVERIFY(toast && card);
    QTRY_VERIFY_WITH_TIMEOUT(toast.isNull() && card.isNull(), waitMs);
    QCOMPARE(Settings::instance().getProcessedAlarms(),
        (QStringList{QStringLiteral("close-me-1"), QStringLiteral("close-me-2")}));
}

void TestBrowser::alarmCentreRowRecentresAndLetsTheNextCardIn()
{
    startLoggedIn();
    QCOMPARE(roomFor(true), 2); // the test's desktop is 1280 pixels wide
    runInPage(QStringLiteral("BBCaller.alarm_center('A')"));
    AlarmFull* a = windowsFor<AlarmFull>(QStringLiteral("A")).value(0);
    QVERIFY(a);
    QVERIFY(a->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(a->pos(), rowPlace(0, 1), waitMs);

    runInPage(QStringLiteral("BBCaller.alarm_center('B'); BBCaller.alarm_center('C');"));
    AlarmFull* b = windowsFor<AlarmFull>(QStringLiteral("B")).value(0);
    QVERIFY(b);
    QVERIFY(windowsFor<AlarmFull>(QStringLiteral("C")).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(a->pos(), rowPlace(0, 2), waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(b->pos(), rowPlace(1, 2), waitMs);

    QPointer<AlarmFull> left(a);
    runInPage(QStringLiteral("BBCaller.alarm_center_close('A', false)"));
    QVERIFY(!a->isVisible());
    AlarmFull* c = windowsFor<AlarmFull>(QStringLiteral("C")).value(0);
    QVERIFY(c);
    QTRY_COMPARE_WITH_TIMEOUT(b->pos(), rowPlace(0, 2), waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(c->pos(), rowPlace(1, 2), waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(left.isNull(), waitMs);

    // Closing a toast of the same id touches no alarm-centre window.
    runInPage(QStringLiteral("BBCaller.alarm_close('B', false)"));
    QVERIFY(b->isVisible());
}

void TestBrowser::openQuestionHoldsNoWarningWindowBack_data()
{
    QTest::addColumn<bool>("cards");
    QTest::addColumn<int>("questions");
    QTest::addColumn<bool>("modal");

    for (bool cards : {false, true}) {
        const char* kind = cards ? "cards" : "toasts";
        QTest::addRow("%s, one question", kind) << cards << 1 << false;
        QTest::addRow("%s, two questions", kind) << cards << 2 << false;
        QTest::addRow("%s, an application-modal box", kind) << cards << 0 << true;
    }
}

// Questions open as the program opens them (they block nothing) leave every warning window as
// it is: those on the screen stay, new ones show after their usual delay at their places, and
// the questions stay open until they are answered. Nor does any other box, modal or not, hold a
// warning window back.
void TestBrowser::openQuestionHoldsNoWarningWindowBack()
{
    QFETCH(bool, cards);
    QFETCH(int, questions);
    QFETCH(bool, modal);
    startLoggedIn();
    const auto request = [&](const QString& aid) {
        runInPage(QStringLiteral("BBCaller.%1('%2')").arg(openSlot(cards), aid));
        return cards ? static_cast<QWidget*>(windowsFor<AlarmFull>(aid).value(0))
                     : static_cast<QWidget*>(windowsFor<Alarm>(aid).value(0));
    };
    QWidget* first = request(QStringLiteral("A"));
    QVERIFY(first);
    QTRY_VERIFY_WITH_TIMEOUT(first->isVisible(), waitMs);

    std::vector<std::unique_ptr<Question>> asked;
    for (int k = 0; k < questions; ++k) {
        asked.push_back(std::make_unique<Question>());
        QVERIFY(asked.back()->ask(MessageBoxContent{QMessageBox::Information, QStringLiteral("信息"),
            QStringLiteral("?"), Qt::PlainText, QMessageBox::Yes | QMessageBox::No, QString(), QString()}));
        QVERIFY(first->isVisible());
    }
    std::unique_ptr<QMessageBox> modalBox;
    if (modal) {
        modalBox = std::make_unique<QMessageBox>(
            QMessageBox::Information, QStringLiteral("信息"), QStringLiteral("?"), QMessageBox::Yes | QMessageBox::No);
        modalBox->setWindowModality(Qt::ApplicationModal);
        modalBox->show();
        QVERIFY(first->isVisible());
    }

    QWidget* second = request(QStringLiteral("B"));
    QVERIFY(second);
    // By then a toast's first showing has fallen due.
    QVERIFY(waitForEarlierTimers(buildconfig::values().alarmFirstShowDelayMs));
    QVERIFY(first->isVisible());
    QVERIFY(second->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(first->pos(), cards ? rowPlace(0, 2) : stackPlace(1), waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(second->pos(), cards ? rowPlace(1, 2) : stackPlace(2), waitMs);
    for (const auto& question : asked) {
        QVERIFY(question->isOpen());
        QVERIFY(question->openBox()->isVisible());
    }
}

void TestBrowser::alarmCentreCloseWithoutWindowMovesNothing()
{
    startLoggedIn();
    runInPage(QStringLiteral("BBCaller.alarm_center('A')"));
    AlarmFull* a = windowsFor<AlarmFull>(QStringLiteral("A")).value(0);
    QVERIFY(a);
    QTRY_VERIFY_WITH_TIMEOUT(!a->findChild<QAbstractAnimation*>(), waitMs);
    a->move(5, 5);
    runInPage(QStringLiteral("BBCaller.alarm_center_close('nothing', false)"));
    QVERIFY(!a->findChild<QAbstractAnimation*>());
    QCOMPARE(a->pos(), QPoint(5, 5));
    // The next change of the row brings it back.
    runInPage(QStringLiteral("BBCaller.alarm_center('B')"));
    QTRY_COMPARE_WITH_TIMEOUT(a->pos(), rowPlace(0, 2), waitMs);
}

void TestBrowser::idSavedByAToastBlocksTheAlarmCentre()
{
    startLoggedIn();
    runInPage(QStringLiteral("BBCaller.alarm_new('W-1'); BBCaller.alarm_close('W-1', true);"
                             "BBCaller.alarm_center('W-1');"));
    QCOMPARE(openWindows<AlarmFull>().size(), 0);

    runInPage(QStringLiteral("BBCaller.alarm_center('W-2'); BBCaller.alarm_center_close('W-2', true);"
                             "BBCaller.alarm_new('W-2');"));
    QTRY_COMPARE_WITH_TIMEOUT(openWindows<Alarm>().size() + openWindows<AlarmFull>().size(), 0, waitMs);
}

void TestBrowser::awkwardIdsReachTheWarningPagesUnchanged_data()
{
    QTest::addColumn<QString>("aid");
    QTest::newRow("quotes") << "it's \"red\"";
    QTest::newRow("backslash and line breaks") << "a\\b\nc\r\n";
    QTest::newRow("line separators") << QString::fromUtf16(u"a\u2028b\u2029");
    QTest::newRow("CJK and placeholders") << "暴雨 %1 %2";
}

void TestBrowser::awkwardIdsReachTheWarningPagesUnchanged()
{
    QFETCH(QString, aid);

    startLoggedIn();
    // The id goes into the page as a value, never through script text written here.
    runInPage(QStringLiteral("var awkward = decodeURIComponent('%1');"
                             "BBCaller.alarm_new(awkward); BBCaller.alarm_center(awkward);")
                  .arg(QString::fromLatin1(QUrl::toPercentEncoding(aid))));
    Alarm* toast = windowsFor<Alarm>(aid).value(0);
    AlarmFull* card = windowsFor<AlarmFull>(aid).value(0);
    QVERIFY(toast && card);
    QTRY_COMPARE_WITH_TIMEOUT(warningpages::recordedIds(toast->page()->mainFrame()), QStringList{aid}, waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(warningpages::recordedIds(card->page()->mainFrame()), QStringList{aid}, waitMs);
    QCOMPARE(warningpages::recordedBridges(toast->page()->mainFrame()), QStringList{caller->objectName()});

    // The warning pages reach the same bridge: a close from the toast's page closes the toast.
    toast->page()->mainFrame()->evaluateJavaScript(QStringLiteral("BBCaller.alarm_close(AID, false)"));
    QTRY_VERIFY_WITH_TIMEOUT(windowsFor<Alarm>(aid).isEmpty(), waitMs);
    QCOMPARE(windowsFor<AlarmFull>(aid).size(), 1);
}

void TestBrowser::destructionTakesTheWindowsAndTheBridge()
{
    startLoggedIn();
    runInPage(QStringLiteral("BBCaller.alarm_new('A'); BBCaller.alarm_center('B');"));
    QPointer<Alarm> toast(windowsFor<Alarm>(QStringLiteral("A")).value(0));
    QPointer<AlarmFull> card(windowsFor<AlarmFull>(QStringLiteral("B")).value(0));
    QVERIFY(toast && card && caller);

    delete parent;
    parent = nullptr;
    browser = nullptr;
    QVERIFY(toast.isNull());
    QVERIFY(card.isNull());
    QVERIFY(caller.isNull());
}

void TestBrowser::pagesCannotEndTheBridge_data()
{
    QTest::addColumn<bool>("fromAToast");

    QTest::newRow("main page") << false;
    QTest::newRow("toast page") << true;
}

void TestBrowser::pagesCannotEndTheBridge()
{
    QFETCH(bool, fromAToast);

    startLoggedIn();
    QWebFrame* page = frame();
    if (fromAToast) {
        runInPage(QStringLiteral("BBCaller.alarm_new('A')"));
        QPointer<Alarm> toast(windowsFor<Alarm>(QStringLiteral("A")).value(0));
        QVERIFY(toast);
        page = toast->page()->mainFrame();
        QTRY_COMPARE_WITH_TIMEOUT(
            page->evaluateJavaScript(QStringLiteral("typeof BBCaller")).toString(), QStringLiteral("object"), waitMs);
    }

    // QObject's own deleteLater() is published with the bridge's slots.
    page->evaluateJavaScript(QStringLiteral("BBCaller.deleteLater()"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(caller);

    // The bridge still carries a warning the server pushes to the main page.
    const QByteArray warning = R"({"id":"W-7","areaid":"101010100","level":2,"title":"t","text":"x"})";
    server->sendFrame(4, 0, warning);
    const QStringList announced{QStringLiteral("w_emergency_new"), QString::fromUtf8(warning)};
    QTRY_VERIFY_WITH_TIMEOUT(pageCalls().contains(announced), waitMs);
    QVERIFY(caller);
}

void TestBrowser::quietViewCollectsGarbageAndCarriesOn()
{
    buildconfig::Values v = buildconfig::values();
    v.scriptIdleCollectMs = 30;
    const buildconfig::ScopedOverride collectSoon(v);
    startLoggedIn();

    const QByteArray first = R"({"id":"W-1","areaid":"101010100","level":2,"title":"t","text":"x"})";
    server->sendFrame(4, 0, first);
    const QStringList firstAnnounced{QStringLiteral("w_emergency_new"), QString::fromUtf8(first)};
    QTRY_VERIFY_WITH_TIMEOUT(pageCalls().contains(firstAnnounced), waitMs);
    const int collectionsBefore = browser->scriptGarbageCollections();

    // Once the view has run no script for its idle delay, it collects.
    QTRY_VERIFY_WITH_TIMEOUT(browser->scriptGarbageCollections() > collectionsBefore, waitMs);

    // The page, what it holds and the bridge carry on as before.
    const QByteArray second = R"({"id":"W-2","areaid":"101010100","level":2,"title":"u","text":"y"})";
    server->sendFrame(4, 0, second);
    const QStringList secondAnnounced{QStringLiteral("w_emergency_new"), QString::fromUtf8(second)};
    QTRY_VERIFY_WITH_TIMEOUT(pageCalls().contains(secondAnnounced), waitMs);
    QVERIFY(pageCalls().contains(firstAnnounced));
    QCOMPARE(frame()->evaluateJavaScript(QStringLiteral("typeof BBCaller")).toString(), QStringLiteral("object"));
}

// Clearing WebKit's caches while a page loads can leave that page unfinished for good: a toast
// opened at that moment stayed blank. The quiet view collects only once no view loads.
void TestBrowser::noCollectionWhileAPageLoads()
{
    buildconfig::Values v = buildconfig::values();
    v.scriptIdleCollectMs = 1;
    const buildconfig::ScopedOverride collectSoon(v);
    startLoggedIn();

    FakeHttpServer slowServer;
    QVERIFY(slowServer.listen());
    slowServer.replyAlways(FakeHttpServer::Reply::never());
    QSignalSpy asked(&slowServer, &FakeHttpServer::requestReceived);
    QWebView loading;
    localpage::watchLoading(&loading);
    loading.load(QUrl(QStringLiteral("http://127.0.0.1:%1/page.html").arg(slowServer.port())));
    QVERIFY(asked.wait(waitMs));
    const int collectionsBefore = browser->scriptGarbageCollections();

    // The page runs a script, and the view has been quiet for longer than its idle delay since.
    const QByteArray warning = R"({"id":"W-1","areaid":"101010100","level":1,"title":"t","text":"x"})";
    server->sendFrame(4, 0, warning);
    const QStringList announced{QStringLiteral("w_emergency_new"), QString::fromUtf8(warning)};
    QTRY_VERIFY_WITH_TIMEOUT(pageCalls().contains(announced), waitMs);
    QVERIFY(waitForEarlierTimers(v.scriptIdleCollectMs));
    QCOMPARE(browser->scriptGarbageCollections(), collectionsBefore);

    // Once the load has ended, the collection comes.
    loading.stop();
    QTRY_VERIFY_WITH_TIMEOUT(browser->scriptGarbageCollections() > collectionsBefore, waitMs);
}

void TestBrowser::anyIdIsAnOrdinaryKey_data()
{
    QTest::addColumn<QString>("odd");
    for (const char* odd :
        {"hasOwnProperty", "__proto__", "constructor", "toString", "valueOf", "propertyIsEnumerable"})
        QTest::newRow(odd) << QString::fromLatin1(odd);
}

// Ids and area ids are opaque texts: one that names what every script object has is a warning or
// a place like any other, and the warnings and places after it are listed and toasted.
void TestBrowser::anyIdIsAnOrdinaryKey()
{
    QFETCH(QString, odd);
    QVERIFY(roomFor(false) >= 2);
    startShippedPages();

    const demo::Area place{odd, QStringLiteral("奇地"), QString(), 39.5, 116.5};
    server->sendFrame(wsdk::MSG_SUBSCRIBE, 0, demo::placeText(place));
    demo::Warning w = demo::makeWarning(place, QStringLiteral("05"), 1, QDateTime(QDate(2024, 7, 16), QTime(8, 0)));
    w.id = odd;
    server->sendFrame(wsdk::MSG_EMERGENCY, 0, demo::warningText(w));
    const QString after = QStringLiteral("W-after");
    server->sendFrame(wsdk::MSG_EMERGENCY, 0, warningText(after, 2, QStringLiteral("之后的预警")));

    QTRY_COMPARE_WITH_TIMEOUT(listedIds(), (QStringList{after, odd}), waitMs);
    QCOMPARE(listedPlaces(), (QStringList{QStringLiteral("北京"), QStringLiteral("奇地")}));
    QTRY_COMPARE_WITH_TIMEOUT(
        runInPage(QStringLiteral("document.getElementById('warnings-count').textContent")).toString(),
        QStringLiteral("（2）"), waitMs);
    for (const QString& id : {odd, after})
        QCOMPARE(windowsFor<Alarm>(id).size(), 1);
    Alarm* toast = windowsFor<Alarm>(after).value(0);
    QTRY_COMPARE_WITH_TIMEOUT(shownText(toast), QStringLiteral("之后的预警"), waitMs);

    // A place added after it is listed too.
    const demo::Area& shanghai = *demo::findArea(QStringLiteral("101020100"));
    server->sendFrame(wsdk::MSG_SUBSCRIBE, 0, demo::placeText(shanghai));
    QTRY_COMPARE_WITH_TIMEOUT(
        listedPlaces(), (QStringList{QStringLiteral("北京"), QStringLiteral("奇地"), shanghai.name}), waitMs);
}

void TestBrowser::updatedWarningShowsItsLatestText_data()
{
    QTest::addColumn<int>("levelBefore");
    QTest::addColumn<int>("levelAfter");
    QTest::addColumn<bool>("newText");
    QTest::addColumn<bool>("putOff"); // the user put the windows off ("later") before the update
    QTest::addColumn<bool>("toast"); // a toast of the warning is open after the update
    QTest::addColumn<bool>("card"); // and a card

    QTest::newRow("same content") << 3 << 3 << false << false << true << true;
    QTest::newRow("same content, put off") << 3 << 3 << false << true << false << false;
    QTest::newRow("new text") << 3 << 3 << true << false << true << true;
    QTest::newRow("new text, put off") << 2 << 2 << true << true << false << false;
    QTest::newRow("raised to the card level") << 1 << 3 << true << false << true << true;
    QTest::newRow("raised to the card level, put off") << 2 << 4 << false << true << true << true;
    QTest::newRow("lowered") << 4 << 2 << true << false << true << true;
    QTest::newRow("lowered, put off") << 4 << 1 << false << true << false << false;
}

// A warning pushed again under its id: open windows show its latest content; a raise to a level
// that gets a window opens it as for a new warning; anything else opens nothing.
void TestBrowser::updatedWarningShowsItsLatestText()
{
    QFETCH(int, levelBefore);
    QFETCH(int, levelAfter);
    QFETCH(bool, newText);
    QFETCH(bool, putOff);
    QFETCH(bool, toast);
    QFETCH(bool, card);
    startShippedPages();
    const QString id = QStringLiteral("W-update");
    const QString first = QStringLiteral("第一稿");
    const QString latest = newText ? QStringLiteral("更新稿") : first;

    pushAndSettle(warningText(id, levelBefore, first));
    QPointer<Alarm> firstToast(windowsFor<Alarm>(id).value(0));
    QPointer<AlarmFull> firstCard(windowsFor<AlarmFull>(id).value(0));
    QVERIFY(firstToast);
    QCOMPARE(bool(firstCard), levelBefore >= 3);
    QTRY_COMPARE_WITH_TIMEOUT(shownText(firstToast.data()), first, waitMs);
    if (putOff) {
        press(firstToast.data(), "later");
        QTRY_VERIFY_WITH_TIMEOUT(firstToast.isNull() && firstCard.isNull(), waitMs);
    }

    pushAndSettle(warningText(id, levelAfter, latest));
    QCOMPARE(windowsFor<Alarm>(id).size(), toast ? 1 : 0);
    QCOMPARE(windowsFor<AlarmFull>(id).size(), card ? 1 : 0);
    const QString level = QStringLiteral("alarm level-%1").arg(levelAfter);
    if (Alarm* t = windowsFor<Alarm>(id).value(0)) {
        QTRY_COMPARE_WITH_TIMEOUT(shownText(t), latest, waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(shownLevel(t), level, waitMs);
    }
    if (AlarmFull* c = windowsFor<AlarmFull>(id).value(0)) {
        QTRY_COMPARE_WITH_TIMEOUT(shownText(c), latest, waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(shownLevel(c), level, waitMs);
    }
    QCOMPARE(listedIds().count(id), 1);
}

void TestBrowser::reminderMeetsTheDoNotDisturbRule_data()
{
    QTest::addColumn<bool>("all");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("comesBack"); // when the reminder falls due

    const QString quietNow
        = QStringLiteral("{\"minLevel\":1,\"quietFrom\":\"%1\",\"quietTo\":\"%2\"}").arg(clockIn(-120), clockIn(120));
    QTest::newRow("nothing in the way") << false << QString() << 3 << true;
    QTest::newRow("quiet hours: orange waits") << false << quietNow << 3 << false;
    QTest::newRow("quiet hours: red comes") << false << quietNow << 4 << true;
    QTest::newRow("below the minimum level") << false << QStringLiteral("{\"minLevel\":4}") << 3 << false;
    QTest::newRow("do not disturb at all") << true << QString() << 4 << false;
}

// A warning put off ("later") comes back when its reminder falls due only if the main page's
// do-not-disturb rule lets a new warning of its level pop up then; otherwise it waits, and comes
// back at a later reminder once the rule lets it.
void TestBrowser::reminderMeetsTheDoNotDisturbRule()
{
    QFETCH(bool, all);
    QFETCH(QString, mode);
    QFETCH(int, level);
    QFETCH(bool, comesBack);
    buildconfig::Values v = buildconfig::values();
    v.alarmRemindLaterMs = 50;
    const buildconfig::ScopedOverride remindSoon(v);
    startShippedPages();
    const QString id = QStringLiteral("W-later");

    pushAndSettle(warningText(id, level, QStringLiteral("稍后再看")));
    QPointer<Alarm> toast(windowsFor<Alarm>(id).value(0));
    QPointer<AlarmFull> card(windowsFor<AlarmFull>(id).value(0));
    QVERIFY(toast && card);
    QTRY_COMPARE_WITH_TIMEOUT(shownText(card.data()), QStringLiteral("稍后再看"), waitMs);
    Settings::instance().setDoNotDisturbAll(all);
    Settings::instance().setDoNotDisturbMode(mode);
    press(card.data(), "later");
    QTRY_VERIFY_WITH_TIMEOUT(toast.isNull() && card.isNull(), waitMs);

    if (comesBack) {
        QTRY_COMPARE_WITH_TIMEOUT(windowsFor<Alarm>(id).size() + windowsFor<AlarmFull>(id).size(), 2, waitMs);
        return;
    }
    QVERIFY(waitForEarlierTimers(v.alarmRemindLaterMs)); // the reminder's moment
    QCOMPARE(windowsFor<Alarm>(id).size() + windowsFor<AlarmFull>(id).size(), 0);
    QVERIFY(listedIds().contains(id)); // still listed

    // Once the rule lets it, the waiting reminder brings both windows back.
    Settings::instance().setDoNotDisturbAll(false);
    Settings::instance().setDoNotDisturbMode(QString());
    QTRY_COMPARE_WITH_TIMEOUT(windowsFor<Alarm>(id).size() + windowsFor<AlarmFull>(id).size(), 2, waitMs);
}

void TestBrowser::dealtWithWarningPopsUpAgainOnlyWhenRaised_data()
{
    QTest::addColumn<bool>("onTheCard"); // dealt with by "已阅" on the card, else "知道了" on the toast
    QTest::addColumn<int>("levelBefore");
    QTest::addColumn<int>("levelAfter");
    QTest::addColumn<bool>("newText");
    QTest::addColumn<bool>("restart"); // a new main view on the stored settings before the update
    QTest::addColumn<bool>("popsUp");

    QTest::newRow("知道了, raised 1 to 4") << false << 1 << 4 << true << false << true;
    QTest::newRow("知道了, raised 2 to 3, same text") << false << 2 << 3 << false << false << true;
    QTest::newRow("知道了, same level") << false << 2 << 2 << false << false << false;
    QTest::newRow("知道了, new text only") << false << 2 << 2 << true << false << false;
    QTest::newRow("知道了, lowered") << false << 3 << 1 << true << false << false;
    QTest::newRow("已阅, raised 3 to 4") << true << 3 << 4 << true << false << true;
    QTest::newRow("已阅, same level") << true << 3 << 3 << false << false << false;
    QTest::newRow("已阅, new text only") << true << 4 << 4 << true << false << false;
    QTest::newRow("已阅, lowered") << true << 4 << 3 << false << false << false;
    QTest::newRow("知道了, raised after a restart") << false << 1 << 4 << true << true << true;
    QTest::newRow("知道了, same level after a restart") << false << 2 << 2 << true << true << false;
    QTest::newRow("已阅, raised after a restart") << true << 3 << 4 << false << true << true;
    QTest::newRow("已阅, lowered after a restart") << true << 4 << 1 << true << true << false;
}

// A warning the user has dealt with is dealt with at the level it had: when the server raises it
// above that level, its toast (and, at the two highest levels, its card) pops up again, also after
// a restart; the same level, a lower one or a new text only opens nothing. The stored ids stay
// plain ids, as older programs read them.
void TestBrowser::dealtWithWarningPopsUpAgainOnlyWhenRaised()
{
    QFETCH(bool, onTheCard);
    QFETCH(int, levelBefore);
    QFETCH(int, levelAfter);
    QFETCH(bool, newText);
    QFETCH(bool, restart);
    QFETCH(bool, popsUp);
    startShippedPages();
    const QString id = QStringLiteral("W-dealt");
    const QString first = QStringLiteral("第一稿");
    const QString latest = newText ? QStringLiteral("更新稿") : first;

    pushAndSettle(warningText(id, levelBefore, first));
    QPointer<Alarm> toast(windowsFor<Alarm>(id).value(0));
    QPointer<AlarmFull> card(windowsFor<AlarmFull>(id).value(0));
    QVERIFY(toast);
    QCOMPARE(bool(card), levelBefore >= 3);
    if (onTheCard) {
        QTRY_COMPARE_WITH_TIMEOUT(shownText(card.data()), first, waitMs);
        press(card.data(), "done");
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(shownText(toast.data()), first, waitMs);
        press(toast.data(), "done");
    }
    QTRY_VERIFY_WITH_TIMEOUT(toast.isNull() && card.isNull(), waitMs);
    Settings::instance().sync();
    QSettings stored(sandbox.settingsFile(), QSettings::IniFormat);
    QCOMPARE(stored.value(QStringLiteral("ProcessedAlarms")).toStringList(), QStringList{id});
    QCOMPARE(stored.value(QStringLiteral("ProcessedAlarmLevels")).toStringList(),
        QStringList{QStringLiteral("%1:%2").arg(levelBefore).arg(id)});

    if (restart) {
        const int subscriptions = framesOfType(wsdk::MSG_SUBSCRIBE_EMERGENCY);
        delete parent;
        parent = nullptr;
        browser = nullptr;
        openMainView();
        QTRY_VERIFY_WITH_TIMEOUT(framesOfType(wsdk::MSG_SUBSCRIBE_EMERGENCY) > subscriptions, waitMs);
    }
    pushAndSettle(warningText(id, levelAfter, latest));
    QCOMPARE(windowsFor<Alarm>(id).size(), popsUp ? 1 : 0);
    QCOMPARE(windowsFor<AlarmFull>(id).size(), popsUp && levelAfter >= 3 ? 1 : 0);
    if (Alarm* t = windowsFor<Alarm>(id).value(0))
        QTRY_COMPARE_WITH_TIMEOUT(shownLevel(t), QStringLiteral("alarm level-%1").arg(levelAfter), waitMs);
    QVERIFY(listedIds().contains(id));

    // Dealt with again at the raised level: the same level again opens nothing.
    if (Alarm* t = windowsFor<Alarm>(id).value(0)) {
        press(t, "done");
        QTRY_VERIFY_WITH_TIMEOUT(windowsFor<Alarm>(id).isEmpty() && windowsFor<AlarmFull>(id).isEmpty(), waitMs);
        QCOMPARE(Settings::instance().getProcessedAlarms(), QStringList{id});
        QCOMPARE(Settings::instance().getProcessedAlarmLevels(),
            QStringList{QStringLiteral("%1:%2").arg(levelAfter).arg(id)});
        pushAndSettle(warningText(id, levelAfter, QStringLiteral("第三稿")));
        QCOMPARE(windowsFor<Alarm>(id).size() + windowsFor<AlarmFull>(id).size(), 0);
    }
}

void TestBrowser::severeWarningIsOnTheScreenWhateverCameBefore_data()
{
    QTest::addColumn<int>("burstLevel"); // of the 20 warnings pushed before the red one
    QTest::addColumn<bool>("onTheScreen"); // the red one's toast and card, within the delay

    QTest::newRow("20 blue") << 1 << true;
    QTest::newRow("20 orange") << 3 << true;
    QTest::newRow("20 red: equal severity displaces nothing") << 4 << false;
}

// The most severe warnings are the ones on the screen: behind a burst of lesser warnings a red
// one's toast and card open at once, lesser windows giving way; behind red ones it waits.
void TestBrowser::severeWarningIsOnTheScreenWhateverCameBefore()
{
    QFETCH(int, burstLevel);
    QFETCH(bool, onTheScreen);
    startShippedPages();
    for (int i = 0; i < 20; ++i) {
        server->sendFrame(wsdk::MSG_EMERGENCY, 0,
            warningText(QStringLiteral("W-burst-%1").arg(i), burstLevel, QStringLiteral("先到")));
    }
    const QString red = QStringLiteral("W-red");
    pushAndSettle(warningText(red, 4, QStringLiteral("红色预警")));

    const QList<Alarm*> toasts = windowsFor<Alarm>(red);
    const QList<AlarmFull*> cards = windowsFor<AlarmFull>(red);
    QCOMPARE(toasts.size(), onTheScreen ? 1 : 0);
    QCOMPARE(cards.size(), onTheScreen ? 1 : 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(openIds(false).size(), roomFor(false));
    QCOMPARE(openIds(true).size(), burstLevel >= 3 ? roomFor(true) : int(onTheScreen));
    if (!onTheScreen)
        return;
    // By the moment a toast's first showing falls due, both are on the screen, in the work area.
    QVERIFY(waitForEarlierTimers(buildconfig::values().alarmFirstShowDelayMs));
    QVERIFY(toasts.first()->isVisible());
    QVERIFY(cards.first()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!toasts.first()->findChild<QAbstractAnimation*>(), waitMs);
    QVERIFY(util::workArea().contains(toasts.first()->frameGeometry()));
    QCOMPARE(Settings::instance().getProcessedAlarms(), QStringList());
}

QTEST_MAIN(TestBrowser)
#include "tst_browser.moc"
