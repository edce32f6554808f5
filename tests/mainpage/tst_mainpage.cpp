/*
 * Drives the real MainPage window against fixture pages, a fake push server and a fake version
 * server. initTestCase writes a stub index page that logs into a calls array which JavaScript
 * functions native code calls, plus a float page, application icons in two sizes and the arrow
 * image. It also points the build configuration at the local servers. init clears the settings and
 * the autostart entry, makePage builds a page and waits for its first load, and cleanup deletes
 * the tray icon and the page. The tests then check geometry, the non-blocking questions, tray
 * entries and activation, bridge calls, dragging and the navigation buttons.
 */
#include "browser.h"
#include "buildconfig.h"
#include "caller.h"
#include "clientupdater.h"
#include "desktopgeometry.h"
#include "fakehttpserver.h"
#include "fakepushserver.h"
#include "globalmouse.h"
#include "mainpage.h"
#include "mainquestions.h"
#include "messageboxes.h"
#include "minibrowser.h"
#include "pagefixture.h"
#include "platformnotices.h"
#include "pushbutton.h"
#include "settings.h"
#include "settingssandbox.h"
#include "stdoutcapture.h"
#include "weathertrayicon.h"
#include "workarea.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QWebFrame>
#include <QtTest>

#include <memory>

namespace {

// Timeout for waits on page loads and on requests reaching the fake servers.
const int waitMs = 15000;

// A main page that records the calls native code makes in it.
const char indexPageText[] = R"(<html><head><meta charset="utf-8"><script>
var calls = [];
function w_init_infos() { calls.push('w_init_infos'); }
function initDoNotDisturb() { calls.push('initDoNotDisturb'); }
function toNext() { calls.push('toNext'); }
function toPrev() { calls.push('toPrev'); }
</script></head><body>main</body></html>)";

// Defines the two functions as no-ops, so native calls into the float page find them.
const char floatPageText[] = R"(<html><head><script>
function w_init() {}
function w_weather() {}
</script></head><body>float</body></html>)";

// The application icon in two sizes, each in a colour of its own.
const QList<QPair<int, QColor>> appIconImages{{16, QColor(200, 0, 0)}, {48, QColor(0, 0, 200)}};

// Writes a solid square PNG named by its size under images/app_icon in the fixture folder,
// creating the folders first. It returns whether the save worked, so initTestCase can verify it.
bool writeAppIcon(const FixturePages& pages, int size, const QColor& colour)
{
    const QString path = pages.path() + QStringLiteral("/images/app_icon/nimbra_%1.png").arg(size);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    return image.save(path, "PNG");
}

// Answers the open box of `question` with the standard button `answer`; NoButton closes its window.
void answerWith(const Question& question, int answer)
{
    QMessageBox* box = question.openBox();
    // NoButton has no button to click, so closing the window stands in for Escape or the title
    // bar's close. The autoStart and update rows expect this to act as No.
    if (answer == QMessageBox::NoButton)
        box->close();
    else
        box->button(QMessageBox::StandardButton(answer))->click();
}

QAction* trayEntry(WeatherTrayIcon* tray, const QString& text)
{
    // Finds a tray menu entry by its visible text; the callers use the result directly, expecting
    // the entry to exist.
    for (QAction* action : tray->contextMenu()->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

class TestMainPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void construction();
    void defaultServerListReplacesTheStoredOne();
    void firstVersionCheckGoesOutAtOnce();
    void autoStartDecision_data();
    void autoStartDecision();
    void secondLoadWhileTheQuestionIsOpenDoesNotAskAgain();
    void trayToggleStoresTheSetting_data();
    void trayToggleStoresTheSetting();
    void doNotDisturbCheckMarkFollowsTheStoredSettingOnLoad();
    void doNotDisturbCheckMarkFollowsThePage();
    void autoStartCheckMarkShowsWhatWasWritten();
    void updateQuestion_data();
    void updateQuestion();
    void aboutShowsTheIdentifierEscaped();
    void trayActivation_data();
    void trayActivation();
    void pageWindowRequests();
    void floatWindowAndTrayReachEachOther();
    void trayFollowsThePagesWeather();
    void leftDragMovesTheWindow();
    void nextAndPrevRunThePageFunctions();
    void navigationButtons();

private:
    // A main page, its first load finished. Its questions stay open until the test answers.
    void makePage();
    QStringList pageCalls();

    SettingsSandbox sandbox;
    FixturePages pages;
    FakePushServer push;
    FakeHttpServer versions;
    // The build-configuration override for the whole test case. It stays alive until the test
    // object is destroyed, so every page made here talks to the two fake servers.
    std::unique_ptr<buildconfig::ScopedOverride> values;
    // Recreated in each init and dropped in cleanup, so diagnostic output from one test does not
    // spill into the next.
    std::unique_ptr<StdoutCapture> out;
    // Null between tests. cleanup deletes only when a test made a page, and then resets the
    // pointer.
    MainPage* page = nullptr;
};

void TestMainPage::initTestCase()
{
    // Called before any window is created, so platform notices printed during creation are already
    // silenced.
    silenceOffscreenPlatformNotices();
    pages.write("index.html", QString::fromUtf8(indexPageText));
    pages.write("float.html", QString::fromUtf8(floatPageText));
    for (const auto& icon : appIconImages)
        QVERIFY(writeAppIcon(pages, icon.first, icon.second));
    pages.registerSearchPaths();
    QVERIFY(QDir(pages.path()).mkpath("images"));
    // Copies the shipped right arrow, so navigationButtons can compare the buttons' icons with the
    // real image through the "images:" prefix.
    QVERIFY(QFile::copy(NIMBRA_APP_DIR "/resources/images/right.png", pages.path() + "/images/right.png"));
    QVERIFY(push.listen());
    QVERIFY(versions.listen());
    // Every version check gets an empty body by default. updateQuestion swaps in a version list to
    // make its question appear and restores the empty body afterwards.
    versions.replyAlways(FakeHttpServer::Reply::ok(""));

    buildconfig::Values v = buildconfig::builtIn();
    v.pushHost = "127.0.0.1";
    v.pushPort = push.port();
    v.updateHost = "127.0.0.1";
    v.updatePort = versions.port();
    // A one-hour retry keeps a second version check from falling inside any test.
    // firstVersionCheckGoesOutAtOnce expects exactly one request.
    v.versionRetryMs = 3600000;
    values = std::make_unique<buildconfig::ScopedOverride>(v);
}

void TestMainPage::init()
{
    sandbox.clearSettings();
    Settings::instance(); // the application's names, for the autostart entry
    // Removing the autostart entry gives each test a machine with no start at log-on, so
    // autoStartDecision's rows control whether the entry exists.
    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/autostart/"
        + QCoreApplication::applicationName() + ".desktop");
    versions.clearRequests();
    out = std::make_unique<StdoutCapture>(); // the push client's and view's diagnostic lines
}

void TestMainPage::cleanup()
{
    if (page) {
        delete page->trayIcon(); // the program never deletes it; a test does not leave it behind
        delete page; // takes the view and with it the bridge
        page = nullptr;
    }
    out.reset();
}

void TestMainPage::makePage()
{
    // Created without a parent and handed to the page. cleanup deletes only the tray icon and the
    // page.
    auto* caller = new Caller(nullptr);
    page = new MainPage(caller, nullptr);
    // The spy is attached right after construction, before any event processing, so wait catches
    // the first loadFinished of the index page.
    QSignalSpy loaded(page->mainView(), &QWebView::loadFinished);
    QVERIFY(loaded.wait(waitMs));
}

QStringList TestMainPage::pageCalls()
{
    // Reads back the stub page's calls array, in the order native code made the calls.
    return page->mainView()->page()->mainFrame()->evaluateJavaScript("calls").toStringList();
}

void TestMainPage::construction()
{
    makePage();
    const QRect desktop = util::workArea();

    QCOMPARE(page->size(), QSize(670, 490));
    // A fixed 670 by 490 window centred in the work area; the navigation spacer below is derived
    // from the same size.
    QCOMPARE(page->pos(), util::centredPosition(desktop, QSize(670, 490)));
    QVERIFY(page->windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(page->testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(page->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);

    QCOMPARE(page->mainView()->parentWidget(), page);
    QCOMPARE(page->mainView()->geometry(), QRect(0, 0, 670, 490));
    QCOMPARE(page->mainView()->url(), QUrl("html:index.html"));

    MiniBrowser* floatWindow = page->floatWindow();
    QCOMPARE(floatWindow->parentWidget(), page);
    QVERIFY(floatWindow->isVisible());
    QCOMPARE(floatWindow->pos(), util::floatWindowPosition(desktop));

    QVERIFY(page->trayIcon()->isVisible());
    // The tray icon has no parent, which is why cleanup deletes it separately from the page.
    QCOMPARE(page->trayIcon()->parent(), nullptr);
    QVERIFY(!page->isVisible()); // main shows it

    // Every window carries the application icon in each size the page set has, as the menu
    // entry and the autostart entry name it.
    for (const QIcon& icon : {page->windowIcon(), floatWindow->windowIcon(), QApplication::windowIcon()}) {
        // Only the two written sizes are listed. The pixel at (4, 4) tells them apart by colour:
        // red for 16 and blue for 48.
        QCOMPARE(icon.availableSizes(), (QList<QSize>{QSize(16, 16), QSize(48, 48)}));
        for (const auto& image : appIconImages)
            QCOMPARE(icon.pixmap(image.first).toImage().pixelColor(4, 4), image.second);
    }
}

void TestMainPage::defaultServerListReplacesTheStoredOne()
{
    Settings::instance().setServerInfos({ServerInfo{"push.example", 1}, ServerInfo{"other.example", 2}});
    makePage();
    const QVector<ServerInfo> servers = Settings::instance().getServerInfos();
    QCOMPARE(servers.size(), 1);
    QCOMPARE(servers.first().host, QStringLiteral("127.0.0.1"));
    QCOMPARE(servers.first().port, int(push.port()));
}

void TestMainPage::firstVersionCheckGoesOutAtOnce()
{
    // A version server of its own: on a loaded machine the check of an earlier test's page can
    // still reach the shared one after this test has begun.
    FakeHttpServer own;
    QVERIFY(own.listen());
    own.replyAlways(FakeHttpServer::Reply::ok(""));
    buildconfig::Values v = buildconfig::values();
    v.updatePort = own.port();
    // Copies the current values, including the test case's override, changes only the update port,
    // and holds that change for this test alone.
    buildconfig::ScopedOverride ownServer(v);

    makePage();
    QTRY_COMPARE_WITH_TIMEOUT(own.requests().size(), 1, waitMs);
    QCOMPARE(own.requests().first().target, QByteArray("/checkversion?version=.zip"));
}

void TestMainPage::autoStartDecision_data()
{
    QTest::addColumn<bool>("entryPresent");
    QTest::addColumn<bool>("askedBefore");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("questionAsked");
    QTest::addColumn<bool>("entryAfter");
    QTest::addColumn<bool>("checkMark");
    QTest::addColumn<bool>("askedAfter");

    // Columns in order: entry present, asked before, answer, question asked, entry after, tick,
    // asked after. An existing entry suppresses the question but is not stored as an answer. An
    // earlier answer suppresses it even without an entry. Yes writes the entry and ticks the tray;
    // No and closing both leave no entry but still count as asked.
    QTest::newRow("entry present") << true << false << int(QMessageBox::No) << false << true << true << false;
    QTest::newRow("entry present, asked before")
        << true << true << int(QMessageBox::No) << false << true << true << true;
    QTest::newRow("asked before") << false << true << int(QMessageBox::Yes) << false << false << false << true;
    QTest::newRow("Yes") << false << false << int(QMessageBox::Yes) << true << true << true << true;
    QTest::newRow("No") << false << false << int(QMessageBox::No) << true << false << false << true;
    QTest::newRow("Escape or closed") << false << false << int(QMessageBox::NoButton) << true << false << false << true;
}

void TestMainPage::autoStartDecision()
{
    QFETCH(bool, entryPresent);
    QFETCH(bool, askedBefore);
    QFETCH(int, answer);
    QFETCH(bool, questionAsked);
    QFETCH(bool, entryAfter);
    QFETCH(bool, checkMark);
    QFETCH(bool, askedAfter);

    const QString name = QCoreApplication::applicationName();
    const QString path = QCoreApplication::applicationFilePath();
    Settings::instance().setAutoStart(name, path, entryPresent);
    Settings::instance().setAutoStartMsg(askedBefore);

    makePage();

    // The question belongs to the page, so this reference stays valid across the reload further
    // down.
    const Question& question = page->questions()->autoStartQuestion();
    QCOMPARE(question.isOpen(), questionAsked);
    if (questionAsked) {
        const MessageBoxContent& asked = question.content();
        QCOMPARE(asked.title, QStringLiteral("信息"));
        QCOMPARE(asked.text, QStringLiteral("是否允许开机自动启动？"));
        QCOMPARE(asked.icon, QMessageBox::Information);
        QCOMPARE(asked.buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(asked.styleSheet, QStringLiteral("background: white"));
        // Nothing is decided while it is open.
        QVERIFY(!Settings::instance().getAutoStartMsg());
        answerWith(question, answer);
    }
    QCOMPARE(Settings::instance().getAutoStart(name, path), entryAfter);
    QCOMPARE(trayEntry(page->trayIcon(), "开机启动")->isChecked(), checkMark);
    QCOMPARE(Settings::instance().getAutoStartMsg(), askedAfter);

    // A later load asks no more.
    QSignalSpy loaded(page->mainView(), &QWebView::loadFinished);
    page->mainView()->reload();
    QVERIFY(loaded.wait(waitMs));
    QVERIFY(!question.isOpen());
    QCOMPARE(visibleMessageBoxes().size(), 0);
}

// The question blocks nothing, so the page may load again while it is open: that asks nothing
// more, and the one answer, given after it, takes effect.
void TestMainPage::secondLoadWhileTheQuestionIsOpenDoesNotAskAgain()
{
    makePage();
    const Question& question = page->questions()->autoStartQuestion();
    QVERIFY(question.isOpen());
    QMessageBox* box = question.openBox();
    // Counting answered signals shows that the reload did not add a second listener or a second
    // box, since one answer produces exactly one signal.
    QSignalSpy answered(&question, &Question::answered);

    QSignalSpy loaded(page->mainView(), &QWebView::loadFinished);
    page->mainView()->reload();
    QVERIFY(loaded.wait(waitMs));
    // The same box pointer means the second load kept the open question instead of replacing it.
    QCOMPARE(question.openBox(), box);
    QCOMPARE(visibleMessageBoxes().size(), 1);

    answerWith(question, QMessageBox::Yes);
    QCOMPARE(answered.count(), 1);
    QVERIFY(Settings::instance().getAutoStartMsg());
    QVERIFY(Settings::instance().getAutoStart(
        QCoreApplication::applicationName(), QCoreApplication::applicationFilePath()));
    QVERIFY(trayEntry(page->trayIcon(), "开机启动")->isChecked());
}

void TestMainPage::trayToggleStoresTheSetting_data()
{
    QTest::addColumn<QString>("entryText");
    QTest::addColumn<bool>("autoStart"); // which setting the entry stores: start at log-on or do not disturb
    QTest::addColumn<int>("pageInitsPerToggle");

    // The start-at-log-on entry does not involve the page. Each do-not-disturb toggle calls
    // initDoNotDisturb once, so the page rereads the stored setting.
    QTest::newRow("start at log-on") << "开机启动" << true << 0;
    QTest::newRow("do not disturb") << "勿扰模式" << false << 1;
}

void TestMainPage::trayToggleStoresTheSetting()
{
    QFETCH(QString, entryText);
    QFETCH(bool, autoStart);
    QFETCH(int, pageInitsPerToggle);

    // The checkable tray entry reaches the main window, which stores the setting and sets the
    // check mark back from what it stored.
    const auto stored = [autoStart] {
        return autoStart ? Settings::instance().getAutoStart(
                   QCoreApplication::applicationName(), QCoreApplication::applicationFilePath())
                         : Settings::instance().getDoNotDisturbAll();
    };
    // Marks the autostart question as already answered, so no box opens and none is left over.
    // Most of the following tests do the same.
    Settings::instance().setAutoStartMsg(true);
    makePage();
    QAction* entry = trayEntry(page->trayIcon(), entryText);
    QVERIFY(!entry->isChecked());
    QVERIFY(!stored());
    // Counted before toggling, because the page's first load may already have called
    // initDoNotDisturb.
    const int initsBefore = pageCalls().count("initDoNotDisturb");

    entry->trigger();
    QVERIFY(stored());
    QVERIFY(entry->isChecked());
    QCOMPARE(pageCalls().count("initDoNotDisturb"), initsBefore + pageInitsPerToggle);

    entry->trigger();
    QVERIFY(!stored());
    QVERIFY(!entry->isChecked());
    QCOMPARE(pageCalls().count("initDoNotDisturb"), initsBefore + 2 * pageInitsPerToggle);
}

void TestMainPage::doNotDisturbCheckMarkFollowsTheStoredSettingOnLoad()
{
    Settings::instance().setAutoStartMsg(true);
    Settings::instance().setDoNotDisturbAll(true);
    makePage();
    QVERIFY(trayEntry(page->trayIcon(), "勿扰模式")->isChecked());

    // A change the page makes reaches the check mark at the next load.
    Settings::instance().setDoNotDisturbAll(false);
    // A direct write to the settings does not reach the check mark; only the next load rereads it,
    // which the reload below shows by clearing the tick.
    QVERIFY(trayEntry(page->trayIcon(), "勿扰模式")->isChecked());
    QSignalSpy loaded(page->mainView(), &QWebView::loadFinished);
    page->mainView()->reload();
    QVERIFY(loaded.wait(waitMs));
    QVERIFY(!trayEntry(page->trayIcon(), "勿扰模式")->isChecked());
}

// "全部免打扰" changed in the page's settings reaches the tray's entry at once, both ways.
void TestMainPage::doNotDisturbCheckMarkFollowsThePage()
{
    Settings::instance().setAutoStartMsg(true);
    makePage();
    QAction* entry = trayEntry(page->trayIcon(), "勿扰模式");
    QVERIFY(!entry->isChecked());
    const auto pageSets = [this](bool on) {
        // BBCaller is the name under which the page's scripts reach the bridge. A change made
        // through it reaches the tray entry without a reload.
        page->mainView()->page()->mainFrame()->evaluateJavaScript(
            QStringLiteral("BBCaller.setDoNotDisturbAll(%1)").arg(on ? "true" : "false"));
    };

    pageSets(true);
    QVERIFY(entry->isChecked());
    pageSets(false);
    QVERIFY(!entry->isChecked());

    // And the tray's change reaches the page, which reads the stored setting again.
    const int initsBefore = pageCalls().count("initDoNotDisturb");
    entry->trigger();
    QVERIFY(Settings::instance().getDoNotDisturbAll());
    QCOMPARE(pageCalls().count("initDoNotDisturb"), initsBefore + 1);
    // The bridge reports the stored value, so page and tray agree after the tray's change.
    QCOMPARE(page->mainView()->page()->mainFrame()->evaluateJavaScript("BBCaller.getDoNotDisturbAll()").toBool(), true);
    QVERIFY(entry->isChecked());
}

// A start at log-on that could not be written leaves the entry unticked.
void TestMainPage::autoStartCheckMarkShowsWhatWasWritten()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/autostart";
    QDir(folder).removeRecursively();
    // A plain file where the autostart folder should be makes writing the entry fail. The tray
    // entry then reads back what was actually stored and stays unticked.
    QFile plain(folder); // a file in the folder's place
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    Settings::instance().setAutoStartMsg(true);
    makePage();
    QAction* entry = trayEntry(page->trayIcon(), "开机启动");

    entry->trigger();
    // Removed straight after the trigger, so no later test meets the file. The assertions only
    // read back state that the failed write already settled.
    QFile::remove(folder);
    QVERIFY(!entry->isChecked());
    QVERIFY(!Settings::instance().getAutoStart(
        QCoreApplication::applicationName(), QCoreApplication::applicationFilePath()));
}

void TestMainPage::updateQuestion_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("starts");
    QTest::addColumn<int>("startCalls");
    QTest::addColumn<bool>("quits");
    QTest::addColumn<bool>("notStartedSaid");

    // No and closing leave the updater unstarted and the program running. Yes starts it with the
    // two versions and the program quits. With the updater missing, Yes still calls the starter
    // once, but the program keeps running and opens a box saying the updater could not start.
    QTest::newRow("No") << int(QMessageBox::No) << true << 0 << false << false;
    QTest::newRow("closed") << int(QMessageBox::NoButton) << true << 0 << false << false;
    QTest::newRow("Yes") << int(QMessageBox::Yes) << true << 1 << true << false;
    QTest::newRow("Yes, updater missing") << int(QMessageBox::Yes) << false << 1 << false << true;
}

void TestMainPage::updateQuestion()
{
    QFETCH(int, answer);
    QFETCH(bool, starts);
    QFETCH(int, startCalls);
    QFETCH(bool, quits);
    QFETCH(bool, notStartedSaid);

    Settings::instance().setAutoStartMsg(true);
    // Two comma-separated versions, which the starter later receives as two separate arguments.
    versions.replyAlways(FakeHttpServer::Reply::ok("1.0.0.5,1.0.0.6"));
    auto* caller = new Caller(nullptr);
    page = new MainPage(caller, nullptr);
    QStringList arguments;
    int calls = 0;
    // The starter is replaced so no real updater process runs. It records calls and arguments and,
    // when the row says so, reports failure through error.
    page->versionChecker()->setStarter([&](const QString&, const QStringList& given, QString* error) {
        ++calls;
        arguments = given;
        if (!starts && error)
            *error = "missing";
        return starts;
    });
    // Asked without blocking anything: the program's event loop runs on while it is open.
    const Question& update = page->questions()->updateQuestion();
    QTRY_VERIFY_WITH_TIMEOUT(update.isOpen(), waitMs);
    QCOMPARE(update.content().title, QStringLiteral("更新"));
    QCOMPARE(update.content().text, QStringLiteral("是否更新到最新版本？"));
    QCOMPARE(update.content().icon, QMessageBox::Information);
    QCOMPARE(update.content().buttons, QMessageBox::Yes | QMessageBox::No);
    // Reset to empty so later checks in this test and in later tests offer no update.
    versions.replyAlways(FakeHttpServer::Reply::ok(""));

    // Announced again while it is open, it is not asked a second time.
    QMessageBox* box = update.openBox();
    // Announcing the update again keeps the one box and does not start anything.
    page->noticeupdate();
    QCOMPARE(update.openBox(), box);
    QCOMPARE(visibleMessageBoxes().size(), 1);
    QCOMPARE(calls, 0);

    // Answered within the program's event loop: a Yes that starts the updater ends it with 0;
    // otherwise the test ends it once the answer has been handled.
    QTimer handled;
    handled.setSingleShot(true);
    handled.setInterval(0);
    connect(&handled, &QTimer::timeout, [] { QCoreApplication::exit(42); });
    // The answer is given inside exec. If a Yes quits with 0, the loop ends before the
    // zero-interval timer can fire, so exec returns 0. Otherwise the timer exits with 42 once the
    // answer has been handled. The guard's 99 after a minute fails a hung run on the exit code.
    QTimer::singleShot(0, &handled, [&] {
        answerWith(update, answer);
        handled.start();
    });
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(60000);
    // The page quits through the application's event loop, so the answer must happen inside a real
    // exec rather than in a wait.
    const int exitCode = QApplication::exec();
    handled.stop();
    guard.stop();

    QCOMPARE(exitCode, quits ? 0 : 42);
    QCOMPARE(calls, startCalls);
    if (startCalls)
        QCOMPARE(arguments, (QStringList{"1.0.0.5", "1.0.0.6"}));
    QCOMPARE(page->trayIcon()->isVisible(), !quits); // the way out of the program
    const Question& notStarted = page->questions()->updaterNotStartedBox();
    QCOMPARE(notStarted.isOpen(), notStartedSaid);
    if (notStartedSaid) {
        QVERIFY(notStarted.content().text.contains("无法启动更新程序"));
        answerWith(notStarted, QMessageBox::Ok);
    }

    // An answer other than Yes is final for this run.
    page->noticeupdate();
    // After No or closing, a new announcement opens nothing. After Yes, even when the updater was
    // missing, it opens the question again.
    QCOMPARE(update.isOpen(), answer == QMessageBox::Yes);
}

void TestMainPage::aboutShowsTheIdentifierEscaped()
{
    Settings::instance().setAutoStartMsg(true);
    // The installed version, as an update recorded it (the test's program folder records none).
    Settings::instance().setValue(QStringLiteral("ClientVersion"), QStringLiteral("1.0.0.5"));
    makePage();
    // Set after the load. The about text is rich text, so the identifier must come out with <, >
    // and & escaped, as the end of the text checks.
    Settings::instance().setIden("<b>&x</b>");
    trayEntry(page->trayIcon(), "关于")->trigger();

    const Question& box = page->questions()->aboutBox();
    QVERIFY(box.isOpen());
    const MessageBoxContent& about = box.content();
    QCOMPARE(about.title, QStringLiteral("关于"));
    QCOMPARE(about.icon, QMessageBox::NoIcon);
    QCOMPARE(about.buttons, QMessageBox::StandardButtons(QMessageBox::NoButton));
    QCOMPARE(about.textFormat, Qt::RichText);
    QCOMPARE(about.styleSheet, QStringLiteral("messagebox-text-interaction-flags: 5"));
    QCOMPARE(about.iconPixmap, QStringLiteral("res:images/about_icon.png"));
    QVERIFY2(about.text.startsWith("<strong>Varnoth 1.0.0.5</strong><br /><br />"), qPrintable(about.text));
    QVERIFY(about.text.endsWith("<br /><br />客户端标识：&lt;b&gt;&amp;x&lt;/b&gt;"));

    // Asked again while it is open: the one box stays.
    QMessageBox* open = box.openBox();
    trayEntry(page->trayIcon(), "关于")->trigger();
    QCOMPARE(box.openBox(), open);
    QCOMPARE(visibleMessageBoxes().size(), 1);

    answerWith(box, QMessageBox::Ok);
    // With an empty identifier, the text ends right after its label. showAbout opens the same box
    // that the tray entry opens.
    Settings::instance().setIden("");
    page->showAbout();
    QVERIFY(box.isOpen());
    QVERIFY(box.content().text.endsWith("客户端标识："));
}

void TestMainPage::trayActivation_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("minimisedFirst"); // shown and minimised before, rather than hidden
    QTest::addColumn<bool>("shows");

    // Only a double click and a single click (Trigger) bring the window up normally. Unknown,
    // context and middle click leave it hidden or minimised.
    QTest::newRow("unknown") << int(QSystemTrayIcon::Unknown) << false << false;
    QTest::newRow("context") << int(QSystemTrayIcon::Context) << false << false;
    QTest::newRow("double click") << int(QSystemTrayIcon::DoubleClick) << false << true;
    QTest::newRow("double click, minimised") << int(QSystemTrayIcon::DoubleClick) << true << true;
    // Desktops that speak StatusNotifierItem send an activation and never a double click.
    QTest::newRow("single click") << int(QSystemTrayIcon::Trigger) << false << true;
    QTest::newRow("single click, minimised") << int(QSystemTrayIcon::Trigger) << true << true;
    QTest::newRow("middle click") << int(QSystemTrayIcon::MiddleClick) << false << false;
    QTest::newRow("middle click, minimised") << int(QSystemTrayIcon::MiddleClick) << true << false;
}

void TestMainPage::trayActivation()
{
    QFETCH(int, reason);
    QFETCH(bool, minimisedFirst);
    QFETCH(bool, shows);

    Settings::instance().setAutoStartMsg(true);
    makePage();
    if (minimisedFirst)
        page->showMinimized();
    QVERIFY(!page->isVisible() || page->isMinimized());
    // The activation signal is emitted directly, which stands in for a click on the tray icon.
    emit page->trayIcon()->activated(QSystemTrayIcon::ActivationReason(reason));
    const bool shownNormally = page->isVisible() && !page->isMinimized();
    QCOMPARE(shownNormally, shows);
}

void TestMainPage::pageWindowRequests()
{
    Settings::instance().setAutoStartMsg(true);
    makePage();
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page));

    QWebFrame* frame = page->mainView()->page()->mainFrame();

    // minimize and close both come from the page through the bridge. close only hides the window
    // and leaves the tray icon and the float window showing.
    frame->evaluateJavaScript("BBCaller.minimize()");
    QVERIFY(page->isMinimized());
    frame->evaluateJavaScript("BBCaller.close()");
    QVERIFY(!page->isVisible());
    QVERIFY(page->trayIcon()->isVisible());
    QVERIFY(page->floatWindow()->isVisible());

    trayEntry(page->trayIcon(), "显示主窗口")->trigger();
    QVERIFY(page->isVisible());
    QVERIFY(!page->isMinimized());
}

void TestMainPage::floatWindowAndTrayReachEachOther()
{
    Settings::instance().setAutoStartMsg(true);
    makePage();

    // A double click on the float window shows the main window.
    emit page->floatWindow()->mouseDoubleClick_s();
    QVERIFY(page->isVisible());

    page->floatWindow()->hide();
    trayEntry(page->trayIcon(), "显示悬浮窗")->trigger();
    QVERIFY(page->floatWindow()->isVisible());
}

void TestMainPage::trayFollowsThePagesWeather()
{
    Settings::instance().setAutoStartMsg(true);
    makePage();
    page->mainView()->page()->mainFrame()->evaluateJavaScript(
        "BBCaller.weatherTrayIconChange('res:images/none.png', '北京 晴')");
    QCOMPARE(page->trayIcon()->toolTip(), QStringLiteral("北京 晴"));
}

void TestMainPage::leftDragMovesTheWindow()
{
    Settings::instance().setAutoStartMsg(true);
    makePage();
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page));
    page->move(100, 80);
    const QPoint start = page->frameGeometry().topLeft();
    // The left press at start + (30, 10) keeps an offset of (30, 10). The right press elsewhere
    // must not replace it. A move to grab + (15, 7) with the left button held puts the top-left at
    // start + (15, 7). A move with only the right button held leaves it there.
    const QPoint grab = start + QPoint(30, 10);

    // A right press does not change the offset kept from the left one.
    sendMouseAtGlobal(page, QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
    sendMouseAtGlobal(page, QEvent::MouseButtonPress, grab + QPoint(200, 200), Qt::RightButton, Qt::RightButton);
    sendMouseAtGlobal(page, QEvent::MouseMove, grab + QPoint(15, 7), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(page->frameGeometry().topLeft(), start + QPoint(15, 7));

    sendMouseAtGlobal(page, QEvent::MouseMove, grab + QPoint(40, 40), Qt::NoButton, Qt::RightButton);
    QCOMPARE(page->frameGeometry().topLeft(), start + QPoint(15, 7));
}

void TestMainPage::nextAndPrevRunThePageFunctions()
{
    Settings::instance().setAutoStartMsg(true);
    makePage();
    page->next();
    page->prev();
    page->next();
    const QStringList calls = pageCalls();
    // Only the last three calls are compared, because the load has already recorded others before
    // them.
    QCOMPARE(calls.mid(calls.size() - 3), (QStringList{"toNext", "toPrev", "toNext"}));
}

void TestMainPage::navigationButtons()
{
    Settings::instance().setAutoStartMsg(true);
    makePage();
    // Called explicitly after the load; the layout checks below depend on it.
    page->initNavButtons();

    // Left to right: the previous button, the spacer, the next button.
    auto* row = qobject_cast<QHBoxLayout*>(page->layout());
    QVERIFY(row);
    QCOMPARE(row->count(), 3);
    auto* prev = qobject_cast<PushButton*>(row->itemAt(0)->widget());
    QSpacerItem* spacer = row->itemAt(1)->spacerItem();
    auto* next = qobject_cast<PushButton*>(row->itemAt(2)->widget());
    QVERIFY(prev && spacer && next);
    QCOMPARE(page->layoutDirection(), Qt::LeftToRight);
    // The spacer's hint is the window's size less 160 in width and 100 in height, which is 510 by
    // 390.
    QCOMPARE(spacer->sizeHint(), QSize(670 - 160, 490 - 100));
    QCOMPARE(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    QCOMPARE(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
    QCOMPARE(spacer->alignment(), Qt::AlignLeft);

    for (PushButton* button : {prev, next}) {
        QCOMPARE(button->parentWidget(), page);
        QCOMPARE(button->size(), QSize(40, 300));
        QCOMPARE(button->minimumSize(), QSize(40, 300));
        QCOMPARE(button->maximumSize(), QSize(40, 300));
        QCOMPARE(button->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(button->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(button->iconSize(), QSize(40, 40));
        // Each button's fade-out timeline is already running right after creation.
        QCOMPARE(button->hideTimeLine()->state(), QTimeLine::Running); // they start fading out
    }

    // Placed at the window's left and right edges, mirror images of each other, and centred
    // from top to bottom inside the layout's margins; the main view still fills the window.
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page));
    const QRect inside = page->rect().marginsRemoved(row->contentsMargins());
    const int leftGap = prev->x() - inside.left();
    const int rightGap = inside.right() - next->geometry().right();
    QVERIFY2(leftGap >= 0 && leftGap < 40, qPrintable(QString::number(leftGap)));
    // The left gap must be under one button width, and the two gaps may differ by one pixel to
    // allow for rounding. The vertical position is the inside top plus half of what is left after
    // the 300-pixel height.
    QVERIFY2(qAbs(leftGap - rightGap) <= 1, qPrintable(QStringLiteral("%1 %2").arg(leftGap).arg(rightGap)));
    for (PushButton* button : {prev, next})
        QCOMPARE(button->y(), inside.top() + (inside.height() - 300) / 2);
    // The buttons lie over the main view, which still covers the whole window.
    QCOMPARE(page->mainView()->geometry(), QRect(0, 0, 670, 490));

    // The previous button shows the next button's arrow mirrored left to right.
    const QImage arrow = QImage("images:right.png").convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!arrow.isNull());
    // Guards the mirrored comparison: a symmetric arrow would pass it without the previous
    // button's icon being mirrored.
    QVERIFY(arrow != arrow.mirrored(true, false));
    const auto shown = [&arrow](PushButton* button) {
        return button->icon().pixmap(arrow.size()).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    QCOMPARE(shown(next), arrow);
    QCOMPARE(shown(prev), arrow.mirrored(true, false));

    // A click with any button reaches the page.
    QTest::mouseClick(next, Qt::LeftButton);
    // Right and middle clicks also reach the page, unlike a standard push button, which answers
    // only the left button.
    QTest::mouseClick(prev, Qt::RightButton);
    QTest::mouseClick(next, Qt::MiddleButton);
    const QStringList calls = pageCalls();
    QCOMPARE(calls.mid(calls.size() - 3), (QStringList{"toNext", "toPrev", "toNext"}));
}

// A full QApplication is needed for the window, the tray icon and the message boxes.
QTEST_MAIN(TestMainPage)
#include "tst_mainpage.moc"
