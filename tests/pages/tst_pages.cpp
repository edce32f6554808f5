/*
 * Drives the shipped pages (index, float window, toast and card) the way native code does. Each
 * test loads a page into a PageUnderTest, puts canned answers on its RecordingBridge (clock, place
 * catalogue, subscriptions, queued server texts, caches), calls the page's entry functions by
 * JavaScript, then checks which slots were called with which arguments, what the DOM shows and, in
 * some tests, rendered pixels. fillPlaces, warning and weatherOf build those texts from the demo
 * data around one fixed noon, so times in texts and expectations agree. Bridge data must be in
 * place before the call that reads it; a page built without a bridge gets its data before
 * publishBridge. The last tests repeat key paths on the real Caller.
 */
#include "caller.h"
#include "demodata.h"
#include "minibrowser.h"
#include "pagescripts.h"
#include "pageundertest.h"
#include "placecache.h"
#include "settings.h"
#include "settingssandbox.h"
#include "textescape.h"
#include "warningwindowshell.h"

#include <QDirIterator>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>
#include <QPainter>
#include <QPalette>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QWebElement>
#include <QWebFrame>
#include <QtTest>

// The shipped page set, driven as native code drives it, through a recording bridge.
class TestPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    // What the program calls and loads exists.
    void everyFunctionTheProgramCallsIsDefined_data();
    void everyFunctionTheProgramCallsIsDefined();
    void imagesNativeCodeLoadsExist_data();
    void imagesNativeCodeLoadsExist();
    void windowShapesFollowThePanelsThePagesDraw_data();
    void windowShapesFollowThePanelsThePagesDraw();
    void everyPrefixedAddressResolves();
    void pagesUseNoRelativeAddresses();
    void scriptsNeverInterpretTexts();

    // Robustness.
    void loadingTouchesNoBridgeAndRaisesNoError_data();
    void loadingTouchesNoBridgeAndRaisesNoError();
    void garbageArgumentsRaiseNoError_data();
    void garbageArgumentsRaiseNoError();
    void markupInServerTextsShowsAsText_data();
    void markupInServerTextsShowsAsText();

    // The roads of the index page.
    void warningAsksForToastOnce_data();
    void warningAsksForToastOnce();
    void cancellationClosesWindowsWithoutSaving_data();
    void cancellationClosesWindowsWithoutSaving();
    void doNotDisturbDecidesPopUps_data();
    void doNotDisturbDecidesPopUps();
    void queuedWarningsAreTakenOldestFirst();
    void weatherReachesCacheTrayAndFloat();
    void weatherOfAnotherPlaceIsOnlyCached();
    void emptyInfosIsNotAskedAgain();
    void requestsWaitForInitInfos();
    void addingAndRemovingPlaces();
    void nextAndPreviousPlace();
    void staleWeatherIsAskedForAgain();
    void reloadRestoresStateFromTheCaches();
    void popupsAndDialogsAreReported();
    void dialogsStayInsideTheModalRectangle();
    void doNotDisturbDialogStoresTheMode();
    void warningKindsAreSubscribed();
    void shareSendsTheCurrentWeather();
    void weatherDebugShowsAPreview();

    // What a change costs and leaves behind.
    void aChangeTouchesOnlyItsEntry_data();
    void aChangeTouchesOnlyItsEntry();
    void warningOrderHoldsWhateverTheChanges_data();
    void warningOrderHoldsWhateverTheChanges();
    void aLongListShowsWhatIsScrolledTo_data();
    void aLongListShowsWhatIsScrolledTo();
    void removingPlacesLeavesNothingStale_data();
    void removingPlacesLeavesNothingStale();

    // What the user sees.
    void formControlsAreDrawnByThePage_data();
    void formControlsAreDrawnByThePage();
    void textsFitTheirBoxes();

    // Toasts, cards and the float window.
    void alarmPagesShowTheirWarning_data();
    void alarmPagesShowTheirWarning();
    void everyCharacterOfAWarningIsDrawn_data();
    void everyCharacterOfAWarningIsDrawn();
    void alarmPagesCloseThemselvesWithTheirId_data();
    void alarmPagesCloseThemselvesWithTheirId();
    void floatShowsThePlaceNativeCodeNames();

    // The page's pure rules.
    void popUpRule_data();
    void popUpRule();

    // The real bridge.
    void recordingBridgeMatchesTheRealBridge();
    void pagesWorkWithTheRealBridge();

private:
    void fillPlaces(RecordingBridge& bridge, const QStringList& areaids) const;
    QString warning(const QString& areaid, const QString& kind, int level) const;
    QString weatherOf(const QString& areaid) const;
    // Dereferences findArea's result without a check, so every id passed must be one the demo data
    // holds.
    const demo::Area& area(const QString& areaid) const { return *demo::findArea(areaid); }

    // The bridge clock of every test; the page writes it back as the "pertime" of each request,
    // which requestsWaitForInitInfos reads.
    const QDateTime noon = QDateTime(QDate(2024, 7, 16), QTime(12, 0));
    // Tests that drive the real Caller and Settings call clearSettings on it before writing their
    // own settings.
    SettingsSandbox sandbox;
};

namespace {

// The main page sits under "html:", the others under "res:"; pageSize chooses each window size
// from these names' endings.
const QString indexUrl = QStringLiteral("html:index.html");
const QString floatUrl = QStringLiteral("res:float.html");
const QString alarmUrl = QStringLiteral("res:alarm.html");
const QString cardUrl = QStringLiteral("res:alarmfull.html");

// Area ids the demo data knows; warnings, subscriptions and cache keys are built from them.
const QString beijing = QStringLiteral("101010100");
const QString shanghai = QStringLiteral("101020100");
const QString guangzhou = QStringLiteral("101280101");

// The build's copy of the page set; initTestCase stops the run when it lacks index.html.
QString resourcesDir()
{
    return QStringLiteral(NIMBRA_APP_DIR "/resources");
}

// The source tree's copy, which the text scans read instead of the build's.
QString sourceResourcesDir()
{
    return QStringLiteral(NIMBRA_SOURCE_DIR "/resources");
}

// Turns any text into a single-quoted JavaScript literal, escaped by jsStringBody, for passing
// server texts, ids and selectors to page functions.
QString quoted(const QString& text)
{
    return QLatin1Char('\'') + util::jsStringBody(text) + QLatin1Char('\'');
}

// Reads every matching file below the source resources, recursively, as UTF-8; a file that cannot
// be opened is skipped silently, so the tests using it also check that something was found.
QStringList pageTexts(const QStringList& nameFilters)
{
    QStringList texts;
    QDirIterator it(sourceResourcesDir(), nameFilters, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            texts << QString::fromUtf8(file.readAll());
    }
    return texts;
}

// Sets a page timer of `ms` and waits until it has run: the page's timers run in the order they
// are due, so every one of at most `ms` set before has run by then.
bool waitForPageTimers(QWebFrame* frame, int ms)
{
    // Resets the flag first, so a timer from an earlier wait cannot satisfy this one.
    frame->evaluateJavaScript(
        QStringLiteral("window.timersPassed = false; setTimeout(function () { window.timersPassed = true; }, %1);")
            .arg(ms));
    // Polls for up to 30 seconds; false means the timer never ran, which every caller turns into a
    // failure.
    return QTest::qWaitFor(
        [frame] { return frame->evaluateJavaScript(QStringLiteral("window.timersPassed")).toBool(); }, 30000);
}

} // namespace

void TestPages::initTestCase()
{
    // Called before any page or image loads, since every test reaches its files through html: and
    // res: addresses.
    registerShippedPages();
    QVERIFY2(QFile::exists(resourcesDir() + QStringLiteral("/index.html")), "the build copies the page set");
}

void TestPages::fillPlaces(RecordingBridge& bridge, const QStringList& areaids) const
{
    // Overwrites clock and catalogue but appends subscriptions, so the ids keep the given order;
    // with no stored current place the first one is shown (see nextAndPreviousPlace).
    bridge.now = noon;
    bridge.infosText = QString::fromUtf8(demo::initData());
    for (const QString& id : areaids)
        bridge.subscriptions << QString::fromUtf8(demo::placeText(area(id)));
}

QString TestPages::warning(const QString& areaid, const QString& kind, int level) const
{
    // Issued ten minutes before noon, so the issue time is already past on the bridge clock.
    return QString::fromUtf8(demo::warningText(demo::makeWarning(area(areaid), kind, level, noon.addSecs(-600))));
}

QString TestPages::weatherOf(const QString& areaid) const
{
    return QString::fromUtf8(demo::weatherText(area(areaid), noon));
}

// ---------------------------------------------------------------- what the program calls and loads

void TestPages::everyFunctionTheProgramCallsIsDefined_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    // One row per name a page must define: functions native code calls expect typeof "function",
    // globals it reads expect "string".
    for (const pagescripts::PageEntryPoints& points : pagescripts::entryPoints()) {
        for (const QString& name : points.functions)
            QTest::addRow("%s %s", qPrintable(points.page), qPrintable(name)) << points.page << name << "function";
        for (const QString& name : points.globals)
            QTest::addRow("%s %s", qPrintable(points.page), qPrintable(name)) << points.page << name << "string";
    }
}

void TestPages::everyFunctionTheProgramCallsIsDefined()
{
    QFETCH(QString, url);
    QFETCH(QString, name);
    QFETCH(QString, type);
    // Loaded without a bridge: the names must exist right after the load, before native code would
    // publish anything.
    PageUnderTest page(url, pageSize(url), false);
    QVERIFY(page.loaded());
    // window['name'] reaches global functions and global variables alike.
    QCOMPARE(page.js(QStringLiteral("typeof window['%1']").arg(name)).toString(), type);
}

void TestPages::imagesNativeCodeLoadsExist_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    // The tray icon and menu (a weather image for every code the server texts use, by day and
    // night), the about box, the clock window and the navigation arrow.
    QStringList codes;
    // Two-digit codes 00 to 33; arg with width 2 and fill '0' turns 7 into "07".
    for (int code = 0; code <= 33; ++code)
        codes << QStringLiteral("%1").arg(code, 2, 10, QLatin1Char('0'));
    // 53 and 99 join them; 99 is the code nimbra.weatherCode falls back to for unknown ones (see
    // popUpRule).
    codes << QStringLiteral("53") << QStringLiteral("99");
    for (const QString& code : codes) {
        // Every code in both periods, as a 32×32 tray icon and a 128×128 weather image: 36 codes
        // give 144 rows.
        for (const char* period : {"day", "night"}) {
            QTest::addRow("tray %s %s", period, qPrintable(code))
                << QStringLiteral("res:images/tray_icon/icon_weather_%1_%2.png").arg(QLatin1String(period), code)
                << QSize(32, 32);
            QTest::addRow("weather %s %s", period, qPrintable(code))
                << QStringLiteral("res:images/weather_icon/icon_weather_%1_%2.png").arg(QLatin1String(period), code)
                << QSize(128, 128);
        }
    }
    QTest::newRow("menu: float window") << "res:images/bt_desk.png" << QSize(32, 32);
    QTest::newRow("menu: about") << "res:images/about.png" << QSize(32, 32);
    QTest::newRow("menu: quit") << "res:images/close.png" << QSize(32, 32);
    QTest::newRow("about box") << "res:images/about_icon.png" << QSize(64, 64);
    QTest::newRow("navigation arrow") << "images:right.png" << QSize(32, 48);
    QTest::newRow("clock background") << "res:images/float/70_static_image.png" << QSize(320, 320);
    QTest::newRow("clock degree sign") << "res:images/float/79_centigrade_c.png" << QSize(28, 42);
    // The clock window's weather images exist only for these codes.
    for (const char* mm : {"01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12", "17"})
        QTest::addRow("clock weather %s", mm)
            << QStringLiteral("res:images/float/71_live_weather_%1.png").arg(mm) << QSize(120, 120);
    // Each digit 0 to 9 for the four clock digit families at 56×84 and for the temperature at
    // 20×42.
    for (int digit = 0; digit <= 9; ++digit) {
        for (const char* family : {"72_clock_hd", "73_clock_hu", "74_clock_md", "75_clock_mu"})
            QTest::addRow("%s %d", family, digit)
                << QStringLiteral("res:images/float/%1_%2.png").arg(QLatin1String(family)).arg(digit) << QSize(56, 84);
        QTest::addRow("temperature %d", digit)
            << QStringLiteral("res:images/float/79_centigrade_%1.png").arg(digit) << QSize(20, 42);
    }
}

void TestPages::imagesNativeCodeLoadsExist()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    // Opened by its prefixed path, as native code opens it; a null image means it was not found or
    // could not be decoded.
    const QImage image(path);
    QVERIFY2(!image.isNull(), qPrintable(path));
    QCOMPARE(image.size(), size);
    // Something is drawn, and not everywhere: a picture on a transparent ground.
    int opaque = 0;
    // Counts pixels with alpha above 128 of 255.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            opaque += qAlpha(image.pixel(x, y)) > 128;
    }
    // More than a twentieth must be opaque: for 32×32 that is more than 51 of 1024 pixels.
    QVERIFY2(opaque > image.width() * image.height() / 20, qPrintable(path));
    // The clock background is spared the upper bound, since it may cover its whole square; every
    // other image must leave at least one pixel see-through.
    if (!path.contains(QLatin1String("70_static_image")))
        QVERIFY2(opaque < image.width() * image.height(), qPrintable(path));
}

void TestPages::windowShapesFollowThePanelsThePagesDraw_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("panelSelector");
    QTest::addColumn<QRect>("panelRect");
    QTest::addColumn<int>("radius");

    // The panels come from the same functions the native windows use for their outline, so page
    // layout and window shape must agree.
    const QSize toast(280, 180);
    const QSize card(320, 240);
    const util::RoundedPanel toastPanel = WarningWindowShell::panel(toast);
    const util::RoundedPanel cardPanel = WarningWindowShell::panel(card);
    const util::RoundedPanel floatPanel = MiniBrowser::panel();
    QTest::newRow("toast") << QStringLiteral("res:alarm.html") << toast << QStringLiteral("#alarm") << toastPanel.rect
                           << toastPanel.radius;
    QTest::newRow("card") << QStringLiteral("res:alarmfull.html") << card << QStringLiteral("#alarm") << cardPanel.rect
                          << cardPanel.radius;
    // The float window is 100×100 and its panel is the element #tile.
    QTest::newRow("float window") << QStringLiteral("res:float.html") << QSize(100, 100) << QStringLiteral("#tile")
                                  << floatPanel.rect << floatPanel.radius;
}

// Where no compositing manager runs, a rounded window takes the outline native code gives it as
// its shape: that outline is the panel its page draws, corners included, and the page draws
// every pixel of it.
void TestPages::windowShapesFollowThePanelsThePagesDraw()
{
    QFETCH(QString, url);
    QFETCH(QSize, size);
    QFETCH(QString, panelSelector);
    QFETCH(QRect, panelRect);
    QFETCH(int, radius);

    QWebPage page;
    // With a transparent Base brush the page ground stays at alpha 0 in the render, so only what
    // the page draws becomes opaque.
    QPalette transparent = page.palette();
    transparent.setBrush(QPalette::Base, Qt::transparent);
    page.setPalette(transparent);
    // Set before loading so the layout uses the window size.
    page.setViewportSize(size);
    QVERIFY(loadAndWait(page.mainFrame(), QUrl(url)));
    const QWebElement panel = page.mainFrame()->findFirstElement(panelSelector);
    // The element must cover exactly the native rectangle; a one-pixel shift fails.
    QCOMPARE(panel.geometry(), panelRect);
    for (const char* corner : {"top-left", "top-right", "bottom-left", "bottom-right"}) {
        const QString property = QStringLiteral("border-%1-radius").arg(QLatin1String(corner));
        // Every computed corner radius must read as the native radius followed by "px".
        QCOMPARE(panel.styleProperty(property, QWebElement::ComputedStyle), QStringLiteral("%1px").arg(radius));
    }

    // Starts fully transparent, so any pixel the page leaves undrawn keeps alpha 0.
    QImage drawn(size, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    page.mainFrame()->render(&painter);
    // The painter must end before the pixels are read.
    painter.end();
    // roundedOutline splits the panel into horizontal bands that follow its rounded corners; every
    // row of each band is sampled at its left edge, centre and right edge, and each sample needs
    // alpha of at least 100 of 255.
    for (const QRect& band : util::roundedOutline({panelRect, radius})) {
        for (int y = band.top(); y <= band.bottom(); ++y) {
            for (const int x : {band.left(), band.center().x(), band.right()}) {
                QVERIFY2(qAlpha(drawn.pixel(x, y)) >= 100,
                    qPrintable(QStringLiteral("%1 is see-through at %2,%3").arg(url).arg(x).arg(y)));
            }
        }
    }
}

void TestPages::everyPrefixedAddressResolves()
{
    // Finds html: or res: addresses ending in .html, .js, .css or .png anywhere in the texts,
    // comments included.
    const QRegularExpression address(QStringLiteral("(?:html|res):[A-Za-z0-9_./-]+\\.(?:html|js|css|png)"));
    QStringList seen;
    for (const QString& text : pageTexts({QStringLiteral("*.html"), QStringLiteral("*.js"), QStringLiteral("*.css")})) {
        auto matches = address.globalMatch(text);
        while (matches.hasNext()) {
            const QString found = matches.next().captured();
            seen << found;
            // Each address found must name an existing file.
            QVERIFY2(QFile::exists(found), qPrintable(found));
        }
    }
    // Guards against a pattern that matches nothing: two addresses the pages are known to use must
    // have been seen.
    QVERIFY(seen.contains(QStringLiteral("html:js/index.js")));
    QVERIFY(seen.contains(QStringLiteral("res:js/alarm.js")));
}

void TestPages::pagesUseNoRelativeAddresses()
{
    // QtWebKit resolves no relative address against the "html:" and "res:" prefixes.
    const QRegularExpression reference(QStringLiteral("(?:src|href)\\s*=\\s*[\"']([^\"']*)[\"']"));
    // reference captures the quoted value of every src or href; cssUrl captures what follows url(
    // up to a quote or closing parenthesis.
    const QRegularExpression cssUrl(QStringLiteral("url\\(\\s*[\"']?([^\"')]*)"));
    for (const QString& text : pageTexts({QStringLiteral("*.html"), QStringLiteral("*.css")})) {
        for (const QRegularExpression& pattern : {reference, cssUrl}) {
            auto matches = pattern.globalMatch(text);
            while (matches.hasNext()) {
                const QString target = matches.next().captured(1);
                // Every target, an empty one included, must carry one of the two prefixes.
                QVERIFY2(target.startsWith(QLatin1String("html:")) || target.startsWith(QLatin1String("res:")),
                    qPrintable(target));
            }
        }
    }
}

void TestPages::scriptsNeverInterpretTexts()
{
    // Any way of turning text into code or markup: eval, new Function, the HTML-setting
    // properties, document.write, and setTimeout or setInterval given a string.
    const QRegularExpression forbidden(
        QStringLiteral("\\beval\\s*\\(|new\\s+Function\\b|innerHTML|outerHTML|insertAdjacentHTML|document\\.write|"
                       "setTimeout\\s*\\(\\s*['\"]|setInterval\\s*\\(\\s*['\"]"));
    const QStringList scripts = pageTexts({QStringLiteral("*.js"), QStringLiteral("*.html")});
    // At least eight files must be scanned, so an empty or misplaced folder cannot pass.
    QVERIFY(scripts.size() >= 8);
    for (const QString& text : scripts) {
        const QRegularExpressionMatch match = forbidden.match(text);
        // Only the first hit in each file is reported, as the failure message.
        QVERIFY2(!match.hasMatch(), qPrintable(match.captured()));
    }
}

// ---------------------------------------------------------------- robustness

void TestPages::loadingTouchesNoBridgeAndRaisesNoError_data()
{
    QTest::addColumn<QString>("url");
    // One row per page.
    for (const QString& url : {indexUrl, floatUrl, alarmUrl, cardUrl})
        QTest::newRow(qPrintable(url)) << url;
}

void TestPages::loadingTouchesNoBridgeAndRaisesNoError()
{
    QFETCH(QString, url);
    // The bridge is there from the first script on (as if published early): loading alone must
    // not call it, since native code publishes it only after the load.
    RecordingWebPage page;
    // Published on every window-object clear, which comes before the page's own scripts run, so
    // any call made while loading would be recorded.
    RecordingBridge bridge;
    page.setViewportSize(pageSize(url));
    // The bridge is the connection's context object, so the lambda is disconnected when the bridge
    // goes.
    connect(page.mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, &bridge,
        [&] { page.mainFrame()->addToJavaScriptWindowObject(pagescripts::bridgeName(), &bridge); });
    QVERIFY(loadAndWait(page.mainFrame(), QUrl(url)));
    // Lets page timers of up to 50 ms run as well before checking that no slot was called.
    QVERIFY(waitForPageTimers(page.mainFrame(), 50));
    QCOMPARE(bridge.slotsCalled(), QStringList());
    // Uncaught script errors arrive as console messages, so an empty list means the load raised
    // none.
    QVERIFY2(page.consoleMessages.isEmpty(), qPrintable(page.consoleMessages.join(QLatin1Char('\n'))));

    // And without any bridge, every function native code calls runs without an error.
    PageUnderTest bare(url, pageSize(url), false);
    // Every entry call native code makes, in its first-load forms and with throwaway arguments.
    const QStringList calls = {pagescripts::initInfosScript(pagescripts::Form::FirstLoad),
        pagescripts::initDoNotDisturbScript(pagescripts::Form::FirstLoad), pagescripts::emergencyNewScript(),
        pagescripts::weatherNewScript(), pagescripts::nextScript(), pagescripts::prevScript(),
        pagescripts::floatInitScript(), pagescripts::floatWeatherScript(QStringLiteral("a"), 1, 2),
        pagescripts::alarmPageStartScript(QString())};
    for (const QString& call : calls) {
        // Takes the text before the first '(' and keeps what follows the last ';' in it, so
        // "AID='x';w_alarm_new();" yields w_alarm_new.
        const QString function = call.section(QLatin1Char('('), 0, 0).section(QLatin1Char(';'), -1);
        // Each page defines only its own entries; names a page lacks are skipped instead of being
        // counted as errors.
        if (bare.js(QStringLiteral("typeof %1").arg(function)).toString() == QLatin1String("function"))
            bare.js(call);
    }
    QVERIFY2(bare.errors().isEmpty(), qPrintable(bare.errors().join(QLatin1Char('\n'))));
}

void TestPages::garbageArgumentsRaiseNoError_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("withBridge");
    // Each page twice: with no bridge at all, and with a bridge whose every answer is malformed.
    for (const QString& url : {indexUrl, floatUrl, alarmUrl, cardUrl}) {
        QTest::addRow("%s, no bridge", qPrintable(url)) << url << false;
        QTest::addRow("%s, bridge full of garbage", qPrintable(url)) << url << true;
    }
}

void TestPages::garbageArgumentsRaiseNoError()
{
    QFETCH(QString, url);
    QFETCH(bool, withBridge);
    // Built without the bridge, so the malformed answers are all set before publishBridge exposes
    // them.
    PageUnderTest page(url, pageSize(url), false);
    QVERIFY(page.loaded());
    if (withBridge) {
        RecordingBridge& b = page.bridge;
        // Catalogue areas that are null, a number, incomplete, or have an object as name, and an
        // emergencies field of the wrong type.
        b.infosText = QStringLiteral("{\"areas\":[null,1,{\"areaid\":\"x\"},{\"areaid\":\"y\",\"lat\":1,\"lng\":2,"
                                     "\"name\":{}}],\"emergencies\":\"none\"}");
        // Subscriptions: broken JSON, null, an array, a place without a name, and one whose fields
        // have the wrong types.
        b.subscriptions = QStringList{QStringLiteral("{"), QStringLiteral("null"), QStringLiteral("[]"),
            QStringLiteral("{\"areaid\":\"y\",\"lat\":1,\"lng\":2}"),
            QStringLiteral("{\"areaid\":7,\"lat\":\"1\",\"lng\":2}")};
        // Queued warnings with broken JSON, objects or text where ids and levels go, a level far
        // out of range, a text cancel flag and a bare number; the weather queue is just as broken.
        b.emergencyQueue = {QStringLiteral("{"), QStringLiteral("{\"id\":{},\"level\":\"x\"}"),
            QStringLiteral("{\"id\":\"g\",\"level\":99,\"title\":null,\"text\":[1]}"),
            QStringLiteral("{\"id\":\"c\",\"cancel\":\"yes\"}"), QStringLiteral("42")};
        b.weatherQueue = {QStringLiteral("{\"areaid\":\"y\",\"lat\":1,\"lng\":2,\"t\":{},\"icon\":7,\"forecast\":{}}"),
            QStringLiteral("{\"areaid\":\"y\",\"forecast\":[null,{\"date\":5}]}"), QStringLiteral("]")};
        // Cache entries with a wrong level type and one that is not JSON at all.
        b.emergencyCache.insert(QStringLiteral("g"), QStringLiteral("{\"id\":\"g\",\"level\":[]}"));
        b.emergencyCache.insert(QStringLiteral("x"), QStringLiteral("not json"));
        b.weatherCache.insert(placeKey(QStringLiteral("y"), 1, 2),
            QStringLiteral("{\"areaid\":\"y\",\"updated\":\"yesterday\",\"forecast\":[{}]}"));
        // A stored choice and a do-not-disturb mode with wrong types and an hour that does not
        // exist.
        b.tovaliCache = QStringLiteral("{\"current\":{},\"kinds\":[1,null,\"02\"]}");
        b.doNotDisturbMode = QStringLiteral("{\"minLevel\":\"9\",\"quietFrom\":\"25:00\",\"quietTo\":7}");
        page.publishBridge();
    }
    // JavaScript expressions placed verbatim as arguments: undefined, null, strings, numbers
    // (-1e309 overflows to -Infinity), objects, arrays, a function, JSON texts with wrong types,
    // and finally U+2028 followed by both quote characters and a backslash, escaped by quoted.
    const QStringList garbage = {
        QStringLiteral("undefined"),
        QStringLiteral("null"),
        QStringLiteral("''"),
        QStringLiteral("'<b>x</b>'"),
        QStringLiteral("'{'"),
        QStringLiteral("'{}'"),
        QStringLiteral("'[]'"),
        QStringLiteral("'null'"),
        QStringLiteral("42"),
        QStringLiteral("-1e309"),
        QStringLiteral("{}"),
        QStringLiteral("[]"),
        QStringLiteral("['{', null, 5]"),
        QStringLiteral("true"),
        QStringLiteral("function(){}"),
        quoted(QStringLiteral("{\"id\":{},\"level\":\"x\",\"cancel\":\"yes\"}")),
        quoted(QStringLiteral("{\"areaid\":{},\"lat\":\"1\",\"lng\":null}")),
        quoted(QStringLiteral("{\"id\":\"y\",\"areaid\":\"y\",\"lat\":1,\"lng\":2,\"cancel\":true}")),
        quoted(QString(QChar(0x2028)) + QStringLiteral("'\"\\")),
    };
    // The warning pages' start (AID, then w_alarm_new) is called below on its own.
    QStringList functions;
    // Only entries without globals give functions here; the union over all pages is tried on each
    // page, and the typeof check skips what the page does not define.
    for (const pagescripts::PageEntryPoints& points : pagescripts::entryPoints()) {
        if (points.globals.isEmpty())
            functions << points.functions;
    }
    int called = 0;
    for (const QString& value : garbage) {
        for (const QString& function : functions) {
            if (page.js(QStringLiteral("typeof %1").arg(function)).toString() != QLatin1String("function"))
                continue;
            // The same value fills all three argument places, so every parameter of each function
            // sees it.
            page.js(QStringLiteral("%1(%2, %2, %2)").arg(function, value));
            ++called;
        }
        if (page.js(QStringLiteral("typeof w_alarm_new")).toString() == QLatin1String("function")) {
            // The warning pages read AID when started; here AID itself is the garbage, and the
            // page is then dismissed with its "later" control.
            page.js(QStringLiteral("AID=%1;w_alarm_new();").arg(value));
            page.click(QStringLiteral("later"));
            ++called;
        }
    }
    // At least one call per value, so a page that defined none of the names fails instead of
    // passing untested.
    QVERIFY(called >= garbage.size());
    QVERIFY2(page.errors().isEmpty(), qPrintable(page.errors().join(QLatin1Char('\n'))));
}

void TestPages::markupInServerTextsShowsAsText_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("elementId");
    // Each row runs a script that makes the page show server text, then reads the text of one
    // element.
    QTest::newRow("warning list") << indexUrl << "w_emergency_new();"
                                  << "warnings";
    QTest::newRow("warning detail") << indexUrl
                                    << "w_emergency_new();document.getElementById('warnings').firstChild.click();"
                                    << "dialog-body";
    QTest::newRow("place list") << indexUrl << "w_init_infos();"
                                << "places";
    QTest::newRow("current weather") << indexUrl << "w_init_infos();"
                                     << "cur-text";
    QTest::newRow("alert") << indexUrl << "alert('$MARKUP');"
                           << "dialog-body";
    QTest::newRow("toast") << alarmUrl << "AID='w';w_alarm_new();"
                           << "text";
    QTest::newRow("card") << cardUrl << "AID='w';w_alarm_new();"
                          << "title";
    QTest::newRow("float") << floatUrl << "w_init();"
                           << "place";
}

void TestPages::markupInServerTextsShowsAsText()
{
    QFETCH(QString, url);
    QFETCH(QString, script);
    QFETCH(QString, elementId);
    // A tag, an image and an entity; shown as text, the element must hold all three literally,
    // "&amp;" included.
    const QString markup
        = QStringLiteral("<b id=\"inject\">粗</b><img id=\"inject2\" src=\"res:images/about.png\">&amp;");
    // The same markup as a JSON string literal for the server texts below.
    const QString json = QString::fromUtf8(demo::jsonString(markup));
    PageUnderTest page(url, pageSize(url));
    RecordingBridge& b = page.bridge;
    b.now = noon;
    b.infosText = QString::fromUtf8(demo::initData());
    // One place whose name is the markup, its cached weather, and a warning whose title and text
    // are the markup, both queued and cached, so every route to the screen carries it.
    b.subscriptions << QStringLiteral("{\"areaid\":\"m\",\"name\":%1,\"lat\":1,\"lng\":2}").arg(json);
    b.weatherCache.insert(placeKey(QStringLiteral("m"), 1, 2),
        QStringLiteral("{\"areaid\":\"m\",\"name\":%1,\"lat\":1,\"lng\":2,\"t\":\"3\",\"icon\":\"01\","
                       "\"text\":%1}")
            .arg(json));
    const QString warningText
        = QStringLiteral("{\"id\":\"w\",\"areaid\":\"m\",\"name\":\"n\",\"kind\":\"02\",\"level\":2,\"title\":%1,"
                         "\"text\":%1,\"issued\":\"2024-07-16 11:50:00\"}")
              .arg(json);
    b.emergencyQueue << warningText;
    b.emergencyCache.insert(QStringLiteral("w"), warningText);
    // Replaces on a copy, since replace modifies its string; only the alert row contains
    // "$MARKUP", which becomes the escaped markup.
    page.js(QString(script).replace(QStringLiteral("$MARKUP"), util::jsStringBody(markup)));

    // textContent holds the markup unchanged, so it went in as text.
    QVERIFY2(page.textOf(elementId).contains(markup), qPrintable(page.textOf(elementId)));
    // No element with either injected id exists, so no part of the markup was parsed into the
    // page.
    QCOMPARE(page.js(QStringLiteral("document.getElementById('inject') === null")).toBool(), true);
    QCOMPARE(page.js(QStringLiteral("document.getElementById('inject2') === null")).toBool(), true);
    QVERIFY2(page.errors().isEmpty(), qPrintable(page.errors().join(QLatin1Char('\n'))));
}

// ---------------------------------------------------------------- the roads of the index page

void TestPages::warningAsksForToastOnce_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("card");
    // Levels 1 and 2 ask only for a toast; 3 and 4 ask for a toast and a card.
    QTest::newRow("blue: toast") << 1 << false;
    QTest::newRow("yellow: toast") << 2 << false;
    QTest::newRow("orange: toast and card") << 3 << true;
    QTest::newRow("red: toast and card") << 4 << true;
}

void TestPages::warningAsksForToastOnce()
{
    QFETCH(int, level);
    QFETCH(bool, card);
    PageUnderTest page(indexUrl, pageSize(indexUrl));
    fillPlaces(page.bridge, {beijing});
    const QString text = warning(beijing, QStringLiteral("02"), level);
    // The id the page must use, read from the warning text itself.
    const QString id = QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("id")).toString();

    page.bridge.addEmergency(text);
    page.js(QStringLiteral("w_emergency_new();"));

    // Exactly one setEmergencyCache(id, text) and one alarm_new(id).
    const auto cached = page.bridge.callsOf(QStringLiteral("setEmergencyCache"));
    QCOMPARE(cached.size(), 1);
    QCOMPARE(cached.first().args, QVariantList({id, text}));
    QCOMPARE(page.bridge.callsOf(QStringLiteral("alarm_new")).size(), 1);
    QCOMPARE(page.bridge.callsOf(QStringLiteral("alarm_new")).first().args, QVariantList({id}));
    // alarm_center is the card request.
    QCOMPARE(page.bridge.count(QStringLiteral("alarm_center")), card ? 1 : 0);
    // The list entry shows the name of kind 02.
    QVERIFY(page.textOf(QStringLiteral("warnings")).contains(QStringLiteral("暴雨")));

    // The server pushes the same warning again (after a reconnect): no second toast or card.
    page.bridge.addEmergency(text);
    // The same text again: still one toast, one card and one list entry.
    page.js(QStringLiteral("w_emergency_new();"));
    QCOMPARE(page.bridge.count(QStringLiteral("alarm_new")), 1);
    QCOMPARE(page.bridge.count(QStringLiteral("alarm_center")), card ? 1 : 0);
    QCOMPARE(page.js(QStringLiteral("document.getElementById('warnings').children.length")).toInt(), 1);

    // A reloaded page still holds it through the bridge's cache.
    PageUnderTest reloaded(indexUrl, pageSize(indexUrl));
    // A fresh page given only the copied cache: a warning already cached is listed without a new
    // toast.
    reloaded.bridge.emergencyCache = page.bridge.emergencyCache;
    reloaded.bridge.addEmergency(text);
    reloaded.js(QStringLiteral("w_emergency_new();"));
    QCOMPARE(reloaded.bridge.count(QStringLiteral("alarm_new")), 0);
    QVERIFY2(page.errors().isEmpty(), qPrintable(page.errors().join(QLatin1Char('\n'))));
}

void TestPages::cancellationClosesWindowsWithoutSaving_data()
{
    QTest::addColumn<QString>("road");
    // Two routes: native code calls w_emergency_cancel, or a cancellation text arrives in the
    // warning queue.
    QTest::newRow("cancellation call") << "cancel";
    QTest::newRow("cancellation text as a warning") << "new";
}

void TestPages::cancellationClosesWindowsWithoutSaving()
{
    QFETCH(QString, road);
    PageUnderTest page(indexUrl, pageSize(indexUrl));
    fillPlaces(page.bridge, {beijing});
    const demo::Warning w = demo::makeWarning(area(beijing), QStringLiteral("05"), 4, noon);
    page.bridge.addEmergency(QString::fromUtf8(demo::warningText(w)));
    page.js(QStringLiteral("w_emergency_new();"));
    page.click(QStringLiteral("warnings")); // nothing happens: the list itself is not an item
    // Opens the entry's detail dialog, so the test can check it closes along with the warning.
    page.js(QStringLiteral("document.getElementById('warnings').firstChild.click();"));
    QVERIFY(page.textOf(QStringLiteral("dialog-title")).contains(QStringLiteral("大风")));
    // From here on only calls caused by the cancellation are counted.
    page.bridge.clearCalls();

    const QString cancellation = QString::fromUtf8(demo::cancellationText(w.id));
    if (road == QLatin1String("cancel")) {
        page.js(QStringLiteral("w_emergency_cancel(%1, 0);").arg(quoted(cancellation)));
    } else {
        page.bridge.addEmergency(cancellation);
        page.js(QStringLiteral("w_emergency_new();"));
    }

    // The cache entry is removed once, leaving the bridge's cache empty.
    QCOMPARE(page.bridge.callsOf(QStringLiteral("remEmergencyCache")).size(), 1);
    // Both windows of the warning close with false as the second argument.
    QCOMPARE(page.bridge.callsOf(QStringLiteral("alarm_close")).first().args, QVariantList({w.id, false}));
    QCOMPARE(page.bridge.callsOf(QStringLiteral("alarm_center_close")).first().args, QVariantList({w.id, false}));
    QCOMPARE(page.bridge.count(QStringLiteral("alarm_new")), 0);
    QVERIFY(page.bridge.emergencyCache.isEmpty());
    QCOMPARE(page.js(QStringLiteral("document.getElementById('warnings').children.length")).toInt(), 0);
    // Its detail dialog went with it.
    QCOMPARE(page.bridge.callsOf(QStringLiteral("modal_open")).last().args, QVariantList({false}));
    QCOMPARE(
        page.js(QStringLiteral("document.getElementById('dialog').style.display")).toString(), QStringLiteral("none"));
    QVERIFY2(page.errors().isEmpty(), qPrintable(page.errors().join(QLatin1Char('\n'))));
}

void TestPages::doNotDisturbDecidesPopUps_data()
{
    QTest::addColumn<bool>("all");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("popUp");
    // What the rule says of a reminder: true, the milliseconds until the quiet hours end, or false
    // while only a change of the settings lets it.
    QTest::addColumn<QVariant>("reminder");
    // Quiet hours from 22:00 to 07:00, across midnight, with every level allowed.
    const QString night = QStringLiteral("{\"minLevel\":1,\"quietFrom\":\"22:00\",\"quietTo\":\"07:00\"}");
    const QVariant now(true);
    const QVariant untilChanged(false);
    // A reminder delay in milliseconds, as a double: hours(8) is 28 800 000.
    const auto hours = [](int h) { return QVariant(double(h) * 3600 * 1000); };
    // The all flag blocks every pop-up whatever the level; otherwise a level below minLevel waits
    // for a settings change, red (4) comes even in quiet hours, quiet hours include their start
    // and exclude their end, and an unreadable mode or equal start and end means no quiet hours.
    QTest::newRow("nothing set") << false << "" << 12 << 1 << true << now;
    QTest::newRow("all: not even red") << true << "" << 12 << 4 << false << untilChanged;
    QTest::newRow("all, in quiet hours") << true << night << 23 << 3 << false << untilChanged;
    QTest::newRow("below the minimum level") << false << "{\"minLevel\":3}" << 12 << 2 << false << untilChanged;
    QTest::newRow("at the minimum level") << false << "{\"minLevel\":3}" << 12 << 3 << true << now;
    // At 23:00 the night quiet hours end in 8 h, at 22:00 in 9 h; at 13:00 in a 12:00 to 14:00
    // span they end in 1 h.
    QTest::newRow("quiet hours: orange waits") << false << night << 23 << 3 << false << hours(8);
    QTest::newRow("quiet hours: red comes") << false << night << 2 << 4 << true << now;
    QTest::newRow("quiet hours start included") << false << night << 22 << 1 << false << hours(9);
    QTest::newRow("quiet hours end excluded") << false << night << 7 << 1 << true << now;
    QTest::newRow("outside quiet hours") << false << night << 12 << 1 << true << now;
    QTest::newRow("quiet hours within a day")
        << false << "{\"quietFrom\":\"12:00\",\"quietTo\":\"14:00\"}" << 13 << 2 << false << hours(1);
    QTest::newRow("unreadable mode: defaults") << false << "{" << 12 << 1 << true << now;
    QTest::newRow("equal quiet hours: none")
        << false << "{\"quietFrom\":\"08:00\",\"quietTo\":\"08:00\"}" << 8 << 1 << true << now;
}

void TestPages::doNotDisturbDecidesPopUps()
{
    QFETCH(bool, all);
    QFETCH(QString, mode);
    QFETCH(int, hour);
    QFETCH(int, level);
    QFETCH(bool, popUp);
    QFETCH(QVariant, reminder);
    PageUnderTest page(indexUrl, pageSize(indexUrl));
    fillPlaces(page.bridge, {beijing});
    // The row's hour on noon's date, as the page's clock.
    page.bridge.now = QDateTime(noon.date(), QTime(hour, 0));
    page.bridge.doNotDisturbAll = all;
    page.bridge.doNotDisturbMode = mode;
    const QString text = warning(beijing, QStringLiteral("09"), level);
    page.bridge.addEmergency(text);
    // The mode is read before the warning arrives, in the order native code calls them.
    page.js(QStringLiteral("initDoNotDisturb(); w_emergency_new();"));

    QCOMPARE(page.bridge.count(QStringLiteral("alarm_new")), popUp ? 1 : 0);
    // A card only comes with a toast, and only from level 3 on.
    QCOMPARE(page.bridge.count(QStringLiteral("alarm_center")), popUp && level >= 3 ? 1 : 0);
    // A reminder of the warning, put off by the user, meets the same rule, and learns when the
    // quiet hours that hold it end.
    const QString id = QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("id")).toString();
    // Compared as a QVariant: bool true, a delay in milliseconds, or bool false.
    QCOMPARE(page.js(QStringLiteral("w_alarm_may_remind(%1)").arg(quoted(id))), reminder);
    // Never hidden from the list.
    QCOMPARE(page.bridge.count(QStringLiteral("setEmergencyCache")), 1);
    // Whatever the rule decides, the warning is cached once and listed.
    QCOMPARE(page.js(QStringLiteral("document.getElementById('warnings').children.length")).toInt(), 1);
    // The slash marks the all-blocking mode and nothing else.
    QCOMPARE(page.js(QStringLiteral("document.getElementById('dnd-slash').style.display")).toString(),
        all ? QStringLiteral("block") : QStringLiteral("none"));
}

void TestPages::queuedWarningsAreTakenOldestFirst()
{
    PageUnderTest page(indexUrl, pageSize(indexUrl));
    fillPlaces(page.bridge, {beijing, shanghai});
    // Queue order: a warning, its cancellation, then a Shanghai warning; one w_emergency_new
    // drains the whole queue, oldest first.
    const demo::Warning first = demo::makeWarning(area(beijing), QStringLiteral("02"), 2, noon);
    page.bridge.addEmergency(QString::fromUtf8(demo::warningText(first)));
    page.bridge.addEmergency(QString::fromUtf8(demo::cancellationText(first.id)));
    page.bridge.addEmergency(warning(shanghai, QStringLiteral("07"), 1));
    page.js(QStringLiteral("w_emergency_new();"));

    // The warning came, then went: the cancellation after it wins, and the warning opens no
    // window at all; the other one stays.
    QCOMPARE(page.bridge.emergencyQueue.size(), 0);
    // Only the Shanghai warning ends in the cache, and it alone asks for a toast.
    QCOMPARE(page.bridge.emergencyCache.keys().size(), 1);
    QVERIFY(page.bridge.emergencyCache.firstKey().contains(shanghai));
    QCOMPARE(page.bridge.count(QStringLiteral("alarm_new")), 1);
}

void TestPages::weatherReachesCacheTrayAndFloat()
{
    PageUnderTest page(indexUrl, pageSize(indexUrl));
    fillPlaces(page.bridge, {shanghai, beijing});
    // The stored current place is Beijing, though Shanghai is the first subscription.
    page.bridge.tovaliCache = QStringLiteral("{\"current\":\"%1\"}").arg(beijing);
    // The bridge reports night, so the tray icon must be the night variant.
    page.bridge.period = QStringLiteral("night");
    page.js(QStringLiteral("initDoNotDisturb(); w_connection(true); w_init_infos();"));
    // Calls from start-up are dropped; only what the weather notice causes is checked.
    page.bridge.clearCalls();

    const QString text = weatherOf(beijing);
    const QJsonObject w = QJsonDocument::fromJson(text.toUtf8()).object();
    const demo::Area& place = area(beijing);
    page.bridge.addWeather(text);
    page.js(QStringLiteral("w_weather_new();"));

    const auto cached = page.bridge.callsOf(QStringLiteral("setWeatherCache"));
    QCOMPARE(cached.size(), 1);
    // Cached under the area id and the place's coordinates, with the server text unchanged.
    QCOMPARE(cached.first().args, QVariantList({beijing, place.lat, place.lng, text}));
    const auto tray = page.bridge.callsOf(QStringLiteral("weatherTrayIconChange"));
    QCOMPARE(tray.size(), 1);
    const QString icon = tray.first().args.at(0).toString();
    // The tray path follows the period and the weather's icon code, and the file must exist.
    QCOMPARE(icon, QStringLiteral("res:images/tray_icon/icon_weather_night_%1.png").arg(w.value("icon").toString()));
    QVERIFY(QFile::exists(icon));
    // The tray text is the place name, the weather text and the temperature with its unit sign.
    QCOMPARE(tray.first().args.at(1).toString(),
        QStringLiteral("北京 %1 %2℃").arg(w.value("text").toString(), w.value("t").toString()));
    // weather_change tells the float window which place to show.
    QCOMPARE(page.bridge.callsOf(QStringLiteral("weather_change")).first().args,
        QVariantList({beijing, place.lat, place.lng}));
    QCOMPARE(page.textOf(QStringLiteral("cur-temp")), w.value("t").toString());
    QCOMPARE(page.textOf(QStringLiteral("cur-name")), QStringLiteral("北京"));
    // Seven days of forecast, today first.
    QCOMPARE(page.js(QStringLiteral("document.getElementById('forecast').children.length")).toInt(), 7);
    // The forecast starts with today's label and noon's month and day.
    QVERIFY(page.textOf(QStringLiteral("forecast")).startsWith(QStringLiteral("今天07/16")));
    QVERIFY2(page.errors().isEmpty(), qPrintable(page.errors().join(QLatin1Char('\n'))));
}

void TestPages::weatherOfAnotherPlaceIsOnlyCached()
{
    PageUnderTest page(indexUrl, pageSize(indexUrl));
    // Guangzhou is subscribed but Beijing is shown: Guangzhou's weather is cached and its row
    // updated, without tray or float changes.
    fillPlaces(page.bridge, {beijing, guangzhou});
    page.js(QStringLiteral("initDoNotDisturb();"));
    page.bridge.clearCalls();
    page.bridge.addWeather(weatherOf(guangzhou));
    page.js(QStringLiteral("w_weather_new();"));
    QCOMPARE(page.bridge.count(QStringLiteral("setWeatherCache")), 1);
    QCOMPARE(page.bridge.count(QStringLiteral("weatherTrayIconChange")), 0);
    QCOMPARE(page.bridge.count(QStringLiteral("weather_change")), 0);
    // Its row in the place list shows the temperature.
    const QString t = QJsonDocument::fromJson(weatherOf(guangzhou).toUtf8()).object().value("t").toString();
    QVERIFY(page.textOf(QStringLiteral("places")).contains(QStringLiteral("广州") + t + QStringLiteral("°")));
}

void TestPages::emptyInfosIsNotAskedAgain()
{
    PageUnderTest page(indexUrl, pageSize(indexUrl));
    fillPlaces(page.bridge, {beijing});
    // An empty answer to infos leaves the page without a catalogue.
    page.bridge.infosText.clear();
    page.js(QStringLiteral("w_init_infos();"));
    // infos is asked once; no weather or warning request goes out, and a status line says the city
    // list is being fetched.
    QCOMPARE(page.bridge.count(QStringLiteral("infos")), 1);
    QCOMPARE(page.bridge.count(QStringLiteral("weather")), 0);
    QCOMPARE(page.bridge.count(QStringLiteral("subscribeEmergency")), 0);
    QCOMPARE(page.textOf(QStringLiteral("status")), QStringLiteral("正在获取城市列表…"));
    // After 100 ms of page timers infos is still asked only once: the page does not poll but waits
    // for native code to call again.
    QVERIFY(waitForPageTimers(page.frame(), 100));
    QCOMPARE(page.bridge.count(QStringLiteral("infos")), 1);

    // The answer arrives: native code calls again, and the requests go out.
    page.bridge.infosText = QString::fromUtf8(demo::initData());
    // With the answer there, the second call reads infos again and sends one weather request per
    // place.
    page.js(QStringLiteral("w_init_infos();"));
    QCOMPARE(page.bridge.count(QStringLiteral("infos")), 2);
    QCOMPARE(page.bridge.callsOf(QStringLiteral("weather")).first().args,
        QVariantList({beijing, area(beijing).lat, area(beijing).lng}));
    // The status line is emptied once the catalogue arrived.
    QCOMPARE(page.textOf(QStringLiteral("status")), QString());
}

void TestPages::requestsWaitForInitInfos()
{
    PageUnderTest page(indexUrl, pageSize(indexUrl));
    fillPlaces(page.bridge, {beijing, shanghai});
    // Every slot that sends a request to the server.
    const QStringList requests = {QStringLiteral("weather"), QStringLiteral("subscribe"), QStringLiteral("desubscribe"),
        QStringLiteral("subscribeEmergency"), QStringLiteral("weatherDebug")};
    const auto sent = [&] {
        int n = 0;
        for (const QString& r : requests)
            n += page.bridge.count(r);
        return n;
    };
    // Navigation, a subscription echo, and removing a place with confirmation, all before
    // w_init_infos.
    page.js(QStringLiteral("initDoNotDisturb(); toNext(); toPrev();"));
    page.js(QStringLiteral("w_subscribe_success(%1);").arg(quoted(page.bridge.subscriptions.at(1))));
    page.js(QStringLiteral("document.getElementById('places').firstChild.lastChild.click();")); // remove
    page.js(QStringLiteral("document.querySelector('#dialog-buttons .primary').click();"));
    // None of these sent anything: requests wait until the catalogue is known.
    QCOMPARE(sent(), 0);

    page.js(QStringLiteral("w_init_infos();"));
    // Then one weather request per place and one warning subscription naming both places in
    // subscription order.
    QCOMPARE(page.bridge.count(QStringLiteral("weather")), 2);
    const auto subscription = page.bridge.callsOf(QStringLiteral("subscribeEmergency"));
    QCOMPARE(subscription.size(), 1);
    QCOMPARE(subscription.first().args.at(0).toString(), QStringLiteral("[\"%1\",\"%2\"]").arg(beijing, shanghai));
    // With no stored choice, every warning kind is subscribed.
    QCOMPARE(QJsonDocument::fromJson(subscription.first().args.at(1).toString().toUtf8()).array().size(),
        demo::warningKinds().size());
    // The stored "pertime" of each place records the request.
    QCOMPARE(page.bridge.perTimeCache.size(), 2);
    // Each weather request stores noon, in yyyy-MM-dd HH:mm:ss form, as its place's "pertime".
    QCOMPARE(page.bridge.perTimeCache.first(), QStringLiteral("2024-07-16 12:00:00"));
}

void TestPages::addingAndRemovingPlaces()
{
    PageUnderTest page(indexUrl, pageSize(indexUrl));
    fillPlaces(page.bridge, {beijing});
    page.js(QStringLiteral("initDoNotDisturb(); w_init_infos();"));
    page.bridge.clearCalls();

    // The user opens the catalogue, searches and picks 广州.
    page.click(QStringLiteral("btn-add"));
    // popup_open(true) tells native code a pop-up is open.
    QCOMPARE(page.bridge.callsOf(QStringLiteral("popup_open")).first().args, QVariantList({true}));
    // A place already subscribed is not offered.
    QVERIFY(!page.textOf(QStringLiteral("add-results")).contains(QStringLiteral("北京"))); // already held
    // Setting value fires no key event, so the handler is called by hand; the result row's text is
    // the name followed by the province.
    page.js(QStringLiteral("var s=document.getElementById('add-search'); s.value='广州'; s.onkeyup();"));
    QCOMPARE(page.textOf(QStringLiteral("add-results")), QStringLiteral("广州广东"));
    page.js(QStringLiteral("document.getElementById('add-results').firstChild.click();"));
    const demo::Area& gz = area(guangzhou);
    // Picking sends subscribe(id, lat, lng) and closes the pop-up; the list waits for the server's
    // echo.
    QCOMPARE(page.bridge.callsOf(QStringLiteral("subscribe")).first().args, QVariantList({guangzhou, gz.lat, gz.lng}));
    QCOMPARE(page.bridge.callsOf(QStringLiteral("popup_open")).last().args, QVariantList({false}));

    // The server echoes it; the client has stored it; the page shows it and asks for its weather.
    const QString echoed = QString::fromUtf8(demo::placeText(gz));
    // The stored list holds the place before the echo reaches the page.
    page.bridge.subscriptions << echoed;
    page.bridge.clearCalls();
    page.js(QStringLiteral("w_subscribe_success(%1);").arg(quoted(echoed)));
    // The new place becomes the one shown: its weather is asked for, warnings are resubscribed for
    // both places, and tovaliCache stores it as current.
    QCOMPARE(page.textOf(QStringLiteral("cur-name")), QStringLiteral("广州"));
    QCOMPARE(page.bridge.callsOf(QStringLiteral("weather")).first().args, QVariantList({guangzhou, gz.lat, gz.lng}));
    QCOMPARE(page.bridge.callsOf(QStringLiteral("subscribeEmergency")).first().args.at(0).toString(),
        QStringLiteral("[\"%1\",\"%2\"]").arg(beijing, guangzhou));
    QCOMPARE(page.bridge.callsOf(QStringLiteral("weather_change")).last().args.at(0).toString(), guangzhou);
    QCOMPARE(QJsonDocument::fromJson(page.bridge.tovaliCache.toUtf8()).object().value("current").toString(), guangzhou);

    // The user removes 广州 (the second row) and confirms.
    page.bridge.clearCalls();
    // The row's last child is its remove control, which opens a confirmation dialog.
    page.js(QStringLiteral("document.getElementById('places').children[1].lastChild.click();"));
    QCOMPARE(page.bridge.callsOf(QStringLiteral("modal_open")).first().args, QVariantList({true}));
    page.js(QStringLiteral("document.querySelector('#dialog-buttons .primary').click();"));
    // Confirming sends desubscribe(id, lat, lng) and closes the dialog.
    QCOMPARE(
        page.bridge.callsOf(QStringLiteral("desubscribe")).first().args, QVariantList({guangzhou, gz.lat, gz.lng}));
    QCOMPARE(page.bridge.callsOf(QStringLiteral("modal_open")).last().args, QVariantList({false}));

    // The stored list loses the place before the page hears of the success.
    page.bridge.subscriptions.removeAll(echoed);
    page.bridge.clearCalls();
    page.js(QStringLiteral("w_desubscribe_success([%1]);").arg(quoted(echoed)));
    // One row is left, the shown place falls back to Beijing, and warnings are resubscribed for it
    // alone.
    QCOMPARE(page.js(QStringLiteral("document.getElementById('places').children.length")).toInt(), 1);
    QCOMPARE(page.textOf(QStringLiteral("cur-name")), QStringLiteral("北京"));
    QCOMPARE(page.bridge.callsOf(QStringLiteral("subscribeEmergency")).first().args.at(0).toString(),
        QStringLiteral("[\"%1\"]").arg(beijing));
    QCOMPARE(page.bridge.callsOf(QStringLiteral("weather_change")).last().args.at(0).toString(), beijing);
    QVERIFY2(page.errors().isEmpty(), qPrintable(page.errors().join(QLatin1Char('\n'))));
}

void TestPages::nextAndPreviousPlace()
{
    PageUnderTest page(indexUrl, pageSize(indexUrl));
    fillPlaces(page.bridge, {beijing, shanghai, guangzhou});
    page.js(QStringLiteral("initDoNotDisturb();"));
    // The id of the latest weather_change, which is the place shown.
    const auto shown
        = [&] { return page.bridge.callsOf(QStringLiteral("weather_change")).last().args.at(0).toString(); };
    // initDoNotDisturb alone already shows the first place.
    QCOMPARE(shown(), beijing);
    page.js(QStringLiteral("toNext();"));
    QCOMPARE(shown(), shanghai);
    // Navigation wraps: two steps on from Shanghai pass Guangzhou and land on Beijing, and one
    // step back from Beijing is Guangzhou.
    page.js(QStringLiteral("toNext(); toNext();"));
    QCOMPARE(shown(), beijing);
    page.js(QStringLiteral("toPrev();"));
    QCOMPARE(shown(), guangzhou);
    QCOMPARE(page.textOf(QStringLiteral("cur-name")), QStringLiteral("广州"));
}

void TestPages::staleWeatherIsAskedForAgain()
{
    PageUnderTest page(indexUrl, pageSize(indexUrl));
    fillPlaces(page.bridge, {beijing, shanghai});
    page.js(QStringLiteral("initDoNotDisturb(); w_init_infos();"));
    // One request per place at start.
    QCOMPARE(page.bridge.count(QStringLiteral("weather")), 2);
    page.bridge.clearCalls();

    // Fifty minutes on nothing is due; an hour after the request the place is asked for again.
    page.bridge.now = noon.addSecs(50 * 60);
    // Clock at 12:50: Beijing, asked at 12:00, is fifty minutes old and not due; Shanghai's
    // pertime is set to 11:00, an hour and fifty minutes old, so only Shanghai is asked.
    page.bridge.perTimeCache.insert(
        placeKey(shanghai, area(shanghai).lat, area(shanghai).lng), QStringLiteral("2024-07-16 11:00:00"));
    page.js(QStringLiteral("indexPage.refreshStale();")); // what the page's ten-minute timer runs
    QCOMPARE(page.bridge.count(QStringLiteral("weather")), 1);
    QCOMPARE(page.bridge.callsOf(QStringLiteral("weather")).first().args.at(0).toString(), shanghai);
}

void TestPages::reloadRestoresStateFromTheCaches()
{
    // Holds the stores of the first page's bridge, which goes with its page at the end of the
    // block.
    RecordingBridge kept;
    {
        PageUnderTest page(indexUrl, pageSize(indexUrl));
        fillPlaces(page.bridge, {beijing, shanghai});
        // toNext makes Shanghai current, which the page stores in tovaliCache.
        page.js(QStringLiteral("initDoNotDisturb(); w_init_infos(); toNext();"));
        page.bridge.addEmergency(warning(shanghai, QStringLiteral("02"), 2));
        page.bridge.addWeather(weatherOf(shanghai));
        page.js(QStringLiteral("w_emergency_new(); w_weather_new();"));
        kept.subscriptions = page.bridge.subscriptions;
        kept.tovaliCache = page.bridge.tovaliCache;
        kept.emergencyCache = page.bridge.emergencyCache;
        kept.weatherCache = page.bridge.weatherCache;
        kept.now = noon;
    }
    // The new page gets only the copied stores, no catalogue, and is started with initDoNotDisturb
    // alone.
    PageUnderTest page(indexUrl, pageSize(indexUrl));
    page.bridge.subscriptions = kept.subscriptions;
    page.bridge.tovaliCache = kept.tovaliCache;
    page.bridge.emergencyCache = kept.emergencyCache;
    page.bridge.weatherCache = kept.weatherCache;
    page.bridge.now = noon;
    page.js(QStringLiteral("initDoNotDisturb();"));
    // It shows Shanghai with its cached weather and lists the cached warning without a new toast;
    // the tray is set once, from the cache.
    QCOMPARE(page.textOf(QStringLiteral("cur-name")), QStringLiteral("上海"));
    QVERIFY(page.textOf(QStringLiteral("cur-temp")) != QLatin1String("--"));
    QCOMPARE(page.js(QStringLiteral("document.getElementById('warnings').children.length")).toInt(), 1);
    QCOMPARE(page.bridge.count(QStringLiteral("alarm_new")), 0);
    QCOMPARE(page.bridge.count(QStringLiteral("weatherTrayIconChange")), 1);
}

void TestPages::popupsAndDialogsAreReported()
{
    PageUnderTest page(indexUrl, pageSize(indexUrl));
    fillPlaces(page.bridge, {beijing});
    page.js(QStringLiteral("initDoNotDisturb(); w_init_infos();"));
    page.bridge.clearCalls();
    // Maps each call of a slot to open or closed by its first argument.
    const auto reports = [&](const QString& slot) {
        QStringList out;
        for (const auto& call : page.bridge.callsOf(slot))
            out << (call.args.first().toBool() ? QStringLiteral("open") : QStringLiteral("closed"));
        return out;
    };

    page.click(QStringLiteral("btn-menu"));
    page.click(QStringLiteral("app")); // a click elsewhere closes it
    page.click(QStringLiteral("btn-share"));
    page.click(QStringLiteral("btn-menu")); // one pop-up replaces the other
    page.js(QStringLiteral("document.onkeydown({keyCode: 27});"));
    // Menu open, closed by the outside click, share open, share closed as the menu opens, menu
    // open, menu closed by Escape (key code 27).
    QCOMPARE(
        reports(QStringLiteral("popup_open")), QStringList({"open", "closed", "open", "closed", "open", "closed"}));

    // The page's own alert is a dialog inside the page, not a native message box; an alert that
    // comes while another dialog is open stacks on it.
    page.click(QStringLiteral("btn-dnd"));
    // The page handles its own alert, so RecordingWebPage records no native alert.
    page.js(QStringLiteral("alert('连接失败');"));
    QCOMPARE(page.page.alerts, QStringList());
    QCOMPARE(page.textOf(QStringLiteral("dialog-body")), QStringLiteral("连接失败"));
    // Confirming the alert returns to the do-not-disturb dialog beneath it.
    page.js(QStringLiteral("document.querySelector('#dialog-buttons .primary').click();"));
    QCOMPARE(page.textOf(QStringLiteral("dialog-title")), QStringLiteral("免打扰设置"));
    page.js(QStringLiteral("document.onkeydown({keyCode: 27});"));
    // The stacked alert reports no modal state of its own: one open and one close in all.
    QCOMPARE(reports(QStringLiteral("modal_open")), QStringList({"open", "closed"}));
    QVERIFY2(page.errors().isEmpty(), qPrintable(page.errors().join(QLatin1Char('\n'))));
}

void TestPages::dialogsStayInsideTheModalRectangle()
{
    PageUnderTest page(indexUrl, pageSize(indexUrl));
    fillPlaces(page.bridge, {beijing});
    page.js(QStringLiteral("initDoNotDisturb(); w_init_infos();"));
    // Left, top, right and bottom of an element's box, comma-joined.
    const QString box = QStringLiteral("(function(id){var r=document.getElementById(id).getBoundingClientRect();"
                                       "return [r.left, r.top, r.right, r.bottom].join(',');})('%1')");
    const auto inside = [&](const QString& id, int left, int top, int right, int bottom) {
        const QStringList r = page.js(box.arg(id)).toString().split(QLatin1Char(','));
        // Needs four numbers, every edge within bounds and a positive width, so a missing or
        // collapsed element fails.
        return r.size() == 4 && r[0].toDouble() >= left && r[1].toDouble() >= top && r[2].toDouble() <= right
            && r[3].toDouble() <= bottom && r[2].toDouble() > r[0].toDouble();
    };
    // A long text scrolls inside the dialog instead of stretching it.
    page.js(QStringLiteral("alert(new Array(200).join('很长的消息 '));"));
    // The dialog area is 40 to 620 across and 60 to 420 down of the 670×490 window.
    QVERIFY(inside(QStringLiteral("dialog"), 40, 60, 620, 420));
    page.js(QStringLiteral("document.onkeydown({keyCode: 27});"));
    // Each dialog the page opens stays in that area; Escape closes each before the next.
    for (const char* button : {"btn-dnd", "btn-kinds", "menu-debug"}) {
        page.click(QString::fromLatin1(button));
        QVERIFY2(inside(QStringLiteral("dialog"), 40, 60, 620, 420), button);
        page.js(QStringLiteral("document.onkeydown({keyCode: 27});"));
    }
    // Pop-ups leave the 20-pixel strip that drags the window.
    for (const char* button : {"btn-add", "btn-menu", "btn-share"}) {
        page.click(QString::fromLatin1(button));
        // The pop-up is whichever element carries both popup and open.
        const QString popup = page.js(QStringLiteral("document.querySelector('.popup.open').id")).toString();
        // Its top must lie at 21 or below, clear of the dragging strip.
        QVERIFY2(inside(popup, 0, 21, 670, 490), button);
        page.js(QStringLiteral("document.onkeydown({keyCode: 27});"));
    }
}

void TestPages::doNotDisturbDialogStoresTheMode()
{
    PageUnderTest page(indexUrl, pageSize(indexUrl));
    fillPlaces(page.bridge, {beijing});
    page.js(QStringLiteral("initDoNotDisturb();"));
    page.click(QStringLiteral("btn-dnd"));
    // In the dialog, check box 0 is the all-blocking switch and 1 the quiet hours; select 0 holds
    // the minimum level, 1 and 2 the start and end.
    page.js(
        QStringLiteral("var s=document.querySelectorAll('#dialog-body select');"
                       "var c=document.querySelectorAll('#dialog-body input');"
                       "c[0].checked=true; s[0].value='3'; c[1].checked=true; s[1].value='23:30'; s[2].value='06:00';"
                       "document.querySelector('#dialog-buttons .primary').click();"));
    QCOMPARE(page.bridge.doNotDisturbAll, true);
    // minLevel is stored as a number and the times as hh:mm texts, in this field order.
    QCOMPARE(
        page.bridge.doNotDisturbMode, QStringLiteral("{\"minLevel\":3,\"quietFrom\":\"23:30\",\"quietTo\":\"06:00\"}"));
    QCOMPARE(page.js(QStringLiteral("document.getElementById('dnd-slash').style.display")).toString(),
        QStringLiteral("block"));

    // Turning the quiet hours off stores them empty; the tray's "勿扰模式" reaches the page again.
    page.click(QStringLiteral("btn-dnd"));
    page.js(
        QStringLiteral("var c=document.querySelectorAll('#dialog-body input'); c[0].checked=false; c[1].checked=false;"
                       "document.querySelector('#dialog-buttons .primary').click();"));
    // Quiet hours off are stored as empty texts, with the level kept.
    QCOMPARE(page.bridge.doNotDisturbMode, QStringLiteral("{\"minLevel\":3,\"quietFrom\":\"\",\"quietTo\":\"\"}"));
    // Setting the flag on the bridge and calling initDoNotDisturb, as the tray's toggle leads to,
    // shows the slash again.
    page.bridge.doNotDisturbAll = true;
    page.js(QStringLiteral("initDoNotDisturb();"));
    QCOMPARE(page.js(QStringLiteral("document.getElementById('dnd-slash').style.display")).toString(),
        QStringLiteral("block"));
}

void TestPages::warningKindsAreSubscribed()
{
    PageUnderTest page(indexUrl, pageSize(indexUrl));
    fillPlaces(page.bridge, {beijing});
    page.js(QStringLiteral("initDoNotDisturb(); w_init_infos();"));
    page.bridge.clearCalls();
    page.click(QStringLiteral("btn-kinds"));
    // One check box per warning kind.
    QCOMPARE(page.js(QStringLiteral("document.querySelectorAll('#dialog-body input').length")).toInt(),
        demo::warningKinds().size());
    // Keep only 台风 (01) and 暴雨 (02).
    page.js(QStringLiteral("var c=document.querySelectorAll('#dialog-body input');"
                           "for (var i=2;i<c.length;++i) c[i].checked=false;"
                           "document.querySelector('#dialog-buttons .primary').click();"));
    // Confirming sends one subscribeEmergency with the area ids and the kept kinds as JSON arrays,
    // and stores the kinds next to the current place.
    const auto sent = page.bridge.callsOf(QStringLiteral("subscribeEmergency"));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(
        sent.first().args, QVariantList({QStringLiteral("[\"%1\"]").arg(beijing), QStringLiteral("[\"01\",\"02\"]")}));
    QCOMPARE(page.bridge.tovaliCache, QStringLiteral("{\"current\":\"%1\",\"kinds\":[\"01\",\"02\"]}").arg(beijing));
    // The server's confirmation shows a notice counting the kinds.
    page.js(QStringLiteral("w_subscribeEmergency_success(%1);")
                .arg(quoted(QString::fromUtf8(demo::warningSubscriptionText({beijing}, {"01", "02"})))));
    QCOMPARE(page.textOf(QStringLiteral("notice")), QStringLiteral("预警订阅已更新：2 类预警"));

    // The next login sends the same choice.
    page.bridge.clearCalls();
    page.js(QStringLiteral("w_init_infos();"));
    // The next login sends the stored kinds again.
    QCOMPARE(page.bridge.callsOf(QStringLiteral("subscribeEmergency")).first().args.at(1).toString(),
        QStringLiteral("[\"01\",\"02\"]"));
}

void TestPages::shareSendsTheCurrentWeather()
{
    PageUnderTest page(indexUrl, pageSize(indexUrl));
    fillPlaces(page.bridge, {beijing});
    page.bridge.weatherCache.insert(placeKey(beijing, area(beijing).lat, area(beijing).lng), weatherOf(beijing));
    page.js(QStringLiteral("initDoNotDisturb();"));
    // Share pop-up, then target 2.
    page.click(QStringLiteral("btn-share"));
    page.click(QStringLiteral("share-2"));
    const auto shared = page.bridge.callsOf(QStringLiteral("weatherShare"));
    QCOMPARE(shared.size(), 1);
    // weatherShare(target, text, address): the text begins with a fixed heading and the place
    // name, and the address embeds the area id.
    QCOMPARE(shared.first().args.at(0).toInt(), 2);
    QVERIFY(shared.first().args.at(1).toString().startsWith(QStringLiteral("【Varnoth 天气】北京 ")));
    QCOMPARE(shared.first().args.at(2).toString(),
        QStringLiteral("http://www.weather.com.cn/weather/%1.shtml").arg(beijing));
}

void TestPages::weatherDebugShowsAPreview()
{
    PageUnderTest page(indexUrl, pageSize(indexUrl));
    fillPlaces(page.bridge, {beijing});
    page.bridge.weatherCache.insert(placeKey(beijing, area(beijing).lat, area(beijing).lng), weatherOf(beijing));
    page.js(QStringLiteral("initDoNotDisturb(); w_init_infos();"));
    page.click(QStringLiteral("menu-debug"));
    // Chooses code 17 in the debug dialog and confirms.
    page.js(QStringLiteral("document.querySelector('#dialog-body select').value='17';"
                           "document.querySelector('#dialog-buttons .primary').click();"));
    const auto asked = page.bridge.callsOf(QStringLiteral("weatherDebug"));
    QCOMPARE(asked.size(), 1);
    const int current = QJsonDocument::fromJson(weatherOf(beijing).toUtf8()).object().value("icon").toString().toInt();
    // weatherDebug gets the place, its current icon code as a number, and the chosen code.
    QCOMPARE(asked.first().args, QVariantList({beijing, area(beijing).lat, area(beijing).lng, current, 17}));

    page.bridge.clearCalls();
    // The preview replaces the shown text and shows the cur-debug mark, but is neither cached nor
    // sent to the tray.
    page.js(QStringLiteral("w_weather_debug(%1);")
                .arg(quoted(QString::fromUtf8(demo::weatherDebugText(area(beijing), noon, 17)))));
    QCOMPARE(page.textOf(QStringLiteral("cur-text")), QStringLiteral("暴雪"));
    QCOMPARE(page.js(QStringLiteral("document.getElementById('cur-debug').style.display")).toString(),
        QStringLiteral("inline"));
    QCOMPARE(page.bridge.count(QStringLiteral("setWeatherCache")), 0);
    QCOMPARE(page.bridge.count(QStringLiteral("weatherTrayIconChange")), 0);
    // Ending the preview brings back the real weather text.
    page.click(QStringLiteral("btn-debug-end"));
    QVERIFY(page.textOf(QStringLiteral("cur-text")) != QLatin1String("暴雪"));
}

// ---------------------------------------------------------------- what a change costs and leaves behind

namespace {

// Marks every entry of list `listId` and its first child, so that a later count tells which
// entries are still the same nodes with the same content.
const char* markEntries = "(function(id){var c=document.getElementById(id).children;"
                          "for(var i=0;i<c.length;++i){c[i].__kept=1;if(c[i].firstChild)c[i].firstChild.__kept=1;}"
                          "return c.length;})('%1')";
// Counts entries still marked on both the entry and its first child; a rebuilt entry, or one whose
// first child was replaced, loses the mark.
const char* countKept = "(function(id){var c=document.getElementById(id).children,k=0;"
                        "for(var i=0;i<c.length;++i){if(c[i].__kept&&c[i].firstChild&&c[i].firstChild.__kept)++k;}"
                        "return k;})('%1')";

// The ids of the warning list's entries, in the list's order, joined by commas.
const char* entryIds = "(function(){var c=document.getElementById('warnings').children,o=[];"
                       "for(var i=0;i<c.length;++i)o.push(c[i].getAttribute('data-id'));return o.join(',');})()";

// A warning text with every field the order rule reads.
QString warningJson(const QString& id, int level, const QString& issued, const QString& title)
{
    // Area and kind are fixed; only id, level, issued time and title vary, and text repeats the
    // title.
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("areaid"), QStringLiteral("101010100"));
    o.insert(QStringLiteral("name"), QStringLiteral("北京"));
    o.insert(QStringLiteral("kind"), QStringLiteral("02"));
    o.insert(QStringLiteral("level"), level);
    o.insert(QStringLiteral("title"), title);
    o.insert(QStringLiteral("text"), title);
    o.insert(QStringLiteral("issued"), issued);
    // Compact JSON, a single line like a server text.
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

} // namespace

void TestPages::aChangeTouchesOnlyItsEntry_data()
{
    // In force: two warnings of Beijing, two of Guangzhou; places Beijing (shown), Shanghai and
    // Guangzhou, each with its weather.
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("untouched"); // entries of `list` that are the same nodes with the same content
    QTest::addColumn<int>("entries"); // entries of `list` afterwards
    // Scripts are kind:argument. A new warning adds an entry and leaves the four others untouched;
    // updating one rebuilds only it (3 of 4); cancelling removes it (3 of 3).
    QTest::newRow("new warning") << "push:new"
                                 << "warnings" << 4 << 5;
    QTest::newRow("updated warning") << "push:update"
                                     << "warnings" << 3 << 4;
    QTest::newRow("cancelled warning") << "push:cancel"
                                       << "warnings" << 3 << 3;
    // Weather rebuilds only its own place's row, shown or not; a new place adds a row, a removed
    // place takes its row, and choosing another place rebuilds none.
    QTest::newRow("weather of another place") << "weather:101020100"
                                              << "places" << 2 << 3;
    QTest::newRow("weather of the place shown") << "weather:101010100"
                                                << "places" << 2 << 3;
    QTest::newRow("place added") << "subscribe:101050101"
                                 << "places" << 3 << 4;
    QTest::newRow("place removed") << "desubscribe:101020100"
                                   << "places" << 2 << 2;
    QTest::newRow("another place chosen") << "js:toNext();"
                                          << "places" << 3 << 3;
}

void TestPages::aChangeTouchesOnlyItsEntry()
{
    QFETCH(QString, script);
    QFETCH(QString, list);
    QFETCH(int, untouched);
    QFETCH(int, entries);
    PageUnderTest page(indexUrl, pageSize(indexUrl));
    fillPlaces(page.bridge, {beijing, shanghai, guangzhou});
    // Every place has cached weather, so each row is complete before marking.
    for (const QString& id : {beijing, shanghai, guangzhou})
        page.bridge.weatherCache.insert(placeKey(id, area(id).lat, area(id).lng), weatherOf(id));
    QStringList ids;
    // Four warnings whose level doubles as kind code and sets the issue time, that many minutes
    // before noon; ids keeps insertion order, so ids.at(1) is Beijing's level-3 warning.
    for (const auto& w : {std::make_pair(beijing, 1), std::make_pair(beijing, 3), std::make_pair(guangzhou, 2),
             std::make_pair(guangzhou, 4)}) {
        const demo::Warning made = demo::makeWarning(
            area(w.first), QStringLiteral("0%1").arg(w.second), w.second, noon.addSecs(-60 * w.second));
        page.bridge.emergencyCache.insert(made.id, QString::fromUtf8(demo::warningText(made)));
        ids << made.id;
    }
    // Both lists are built from the caches and subscriptions at start.
    page.js(QStringLiteral("initDoNotDisturb(); w_init_infos();"));
    // The other list is marked too: a change must leave all of its entries untouched.
    const QString other = list == QLatin1String("places") ? QStringLiteral("warnings") : QStringLiteral("places");
    const int otherEntries = page.js(QString::fromLatin1(markEntries).arg(other)).toInt();
    // Marking returns the count: three places or four warnings.
    QCOMPARE(page.js(QString::fromLatin1(markEntries).arg(list)).toInt(), list == QLatin1String("places") ? 3 : 4);

    const QString what = script.section(QLatin1Char(':'), 0, 0);
    const QString arg = script.section(QLatin1Char(':'), 1);
    if (what == QLatin1String("push")) {
        // push:new brings an unseen id; update and cancel act on ids.at(1), an update making it
        // level 2 issued at 11:59.
        const QString id = arg == QLatin1String("new") ? QStringLiteral("fresh") : ids.at(1);
        page.bridge.addEmergency(arg == QLatin1String("cancel")
                ? QString::fromUtf8(demo::cancellationText(id))
                : warningJson(id, 2, QStringLiteral("2024-07-16 11:59:00"), QStringLiteral("更新")));
        page.js(QStringLiteral("w_emergency_new();"));
    } else if (what == QLatin1String("weather")) {
        page.bridge.addWeather(weatherOf(arg));
        page.js(QStringLiteral("w_weather_new();"));
    } else if (what == QLatin1String("subscribe")) {
        const QString text = QString::fromUtf8(demo::placeText(area(arg)));
        page.bridge.subscriptions << text;
        page.js(QStringLiteral("w_subscribe_success(%1);").arg(quoted(text)));
    } else if (what == QLatin1String("desubscribe")) {
        const QString text = QString::fromUtf8(demo::placeText(area(arg)));
        page.bridge.subscriptions.removeAll(text);
        page.js(QStringLiteral("w_desubscribe_success([%1]);").arg(quoted(text)));
    } else {
        page.js(arg);
    }

    QCOMPARE(page.js(QStringLiteral("document.getElementById('%1').children.length").arg(list)).toInt(), entries);
    // Untouched entries of the changed list, then the other list's full count.
    QCOMPARE(page.js(QString::fromLatin1(countKept).arg(list)).toInt(), untouched);
    QCOMPARE(page.js(QString::fromLatin1(countKept).arg(other)).toInt(), otherEntries);
    QVERIFY2(page.errors().isEmpty(), qPrintable(page.errors().join(QLatin1Char('\n'))));
}

void TestPages::warningOrderHoldsWhateverTheChanges_data()
{
    // Each step: "+id level issued" lists or updates a warning, "-id" cancels it, "|" hands the
    // steps queued so far to the page in one notice.
    QTest::addColumn<QStringList>("steps");
    // Three warnings of equal level and time arrive out of order and must list as a, b, c; a
    // repeated identical update changes nothing.
    QTest::newRow("ties on level and time go by id")
        << QStringList{"+c 2 1", "+a 2 1", "+b 2 1", "|", "+d 2 1", "|", "+a 2 1", "|"};
    // Updates change level or time, and the entry must move to its new position.
    QTest::newRow("an update moves its entry")
        << QStringList{"+a 1 1", "+b 2 2", "+c 3 3", "|", "+a 4 1", "|", "+c 1 0", "|", "+b 2 2", "|"};
    // A cancelled id is listed again, b's cancellation and relisting come in one notice, and
    // cancelling an id never listed changes nothing.
    QTest::newRow("cancelled and listed again")
        << QStringList{"+a 3 2", "+b 3 1", "|", "-a", "|", "+a 1 2", "-b", "+b 4 0", "|", "-x", "|"};
    // Longer runs drawn from a fixed seed: every mix of inserts, updates and cancellations.
    for (quint32 seed = 1; seed <= 6; ++seed) {
        // Fixed seeds make every run draw the same steps.
        QRandomGenerator random(seed);
        QStringList steps;
        for (int i = 0; i < 60; ++i) {
            // Ids from a to i, so updates are common; a quarter of the steps cancel, levels run 1
            // to 4, time fields 0 to 2, and about a third of steps end a notice.
            const QString id = QString(QChar(u'a' + random.bounded(9)));
            if (random.bounded(4) == 0)
                steps << QLatin1Char('-') + id;
            else
                steps << QStringLiteral("+%1 %2 %3").arg(id).arg(1 + random.bounded(4)).arg(random.bounded(3));
            if (random.bounded(3) == 0)
                steps << QStringLiteral("|");
        }
        // A final "|" delivers what is still queued; the model assumes every step reached the
        // page.
        steps << QStringLiteral("|");
        QTest::addRow("random run %u", seed) << steps;
    }
}

void TestPages::warningOrderHoldsWhateverTheChanges()
{
    QFETCH(QStringList, steps);
    PageUnderTest page(indexUrl, pageSize(indexUrl));
    fillPlaces(page.bridge, {beijing});
    page.js(QStringLiteral("initDoNotDisturb();"));

    struct Held
    {
        int level;
        QString issued;
        QString title;
    };
    // What stays in force after all steps, keyed by id.
    QMap<QString, Held> model;
    int step = 0;
    for (const QString& s : steps) {
        ++step;
        if (s == QLatin1String("|")) {
            page.js(QStringLiteral("w_emergency_new();"));
            continue;
        }
        // "+c 2 1" becomes id c, level 2 and time field 1.
        const QStringList parts = s.mid(1).split(QLatin1Char(' '));
        const QString id = parts.at(0);
        if (s.startsWith(QLatin1Char('-'))) {
            model.remove(id);
            page.bridge.addEmergency(QString::fromUtf8(demo::cancellationText(id)));
            continue;
        }
        // Time field n gives 1n:00:00; the title carries the step number, so an update with the
        // same level and time still changes the title shown.
        const Held held{parts.at(1).toInt(), QStringLiteral("2024-07-16 1%1:00:00").arg(parts.at(2)),
            QStringLiteral("%1 step %2").arg(id).arg(step)};
        // insert replaces an earlier entry of the same id, as an update does on the page.
        model.insert(id, held);
        page.bridge.addEmergency(warningJson(id, held.level, held.issued, held.title));
    }

    // The most severe first, then the most recently issued, then by id.
    QStringList expected = model.keys();
    // Issued texts share one fixed format, so comparing them as strings orders them by time.
    std::sort(expected.begin(), expected.end(), [&](const QString& a, const QString& b) {
        const Held& x = model[a];
        const Held& y = model[b];
        if (x.level != y.level)
            return x.level > y.level;
        if (x.issued != y.issued)
            return x.issued > y.issued;
        return a < b;
    });
    QStringList expectedTitles;
    for (const QString& id : expected)
        expectedTitles << model[id].title;
    const QString listed = page.js(QString::fromLatin1(entryIds)).toString();
    // Both the ids in list order and the titles must match, so a title left from a superseded
    // update fails.
    QCOMPARE(listed, expected.join(QLatin1Char(',')));
    const QString titles
        = page.js(QStringLiteral("(function(){var c=document.querySelectorAll('#warnings .warning-title'),"
                                 "o=[];for(var i=0;i<c.length;++i)o.push(c[i].textContent);"
                                 "return o.join(',');})()"))
              .toString();
    QCOMPARE(titles, expectedTitles.join(QLatin1Char(',')));
    // The count in full-width parentheses, or an empty text when nothing is in force.
    QCOMPARE(page.textOf(QStringLiteral("warnings-count")),
        expected.isEmpty() ? QString() : QStringLiteral("（%1）").arg(expected.size()));
    // Both key lists come sorted, so the cache must hold exactly the warnings in force.
    QCOMPARE(page.bridge.emergencyCache.keys(), model.keys());
    QVERIFY2(page.errors().isEmpty(), qPrintable(page.errors().join(QLatin1Char('\n'))));
}

void TestPages::aLongListShowsWhatIsScrolledTo_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("scrollTo"); // the entry scrolled to the top of the list
    QTest::addColumn<QString>("then"); // after the scroll: "" nothing, "+id" a warning listed first, "-id" cancelled
    // Rows give the list length, the entry scrolled to the top, and a change afterwards: a new
    // first entry, or a cancellation above or inside the view.
    QTest::newRow("top of a short list") << 3 << 0 << "";
    QTest::newRow("top of a long list") << 120 << 0 << "";
    QTest::newRow("middle of a long list") << 120 << 57 << "";
    QTest::newRow("end of a long list") << 120 << 117 << "";
    QTest::newRow("listed above the middle") << 120 << 57 << "+w999";
    QTest::newRow("cancelled above the middle") << 120 << 57 << "-w003";
    QTest::newRow("cancelled in view") << 120 << 57 << "-w058";
    QTest::newRow("listed above the end") << 120 << 117 << "+w999";
}

void TestPages::aLongListShowsWhatIsScrolledTo()
{
    QFETCH(int, count);
    QFETCH(int, scrollTo);
    QFETCH(QString, then);
    PageUnderTest page(indexUrl, pageSize(indexUrl));
    fillPlaces(page.bridge, {beijing});
    page.js(QStringLiteral("initDoNotDisturb();"));
    // Distinct levels and times give the order: w000 first, then w001 and so on.
    QStringList order;
    for (int i = 0; i < count; ++i) {
        // Level 4 − i·4/count falls in blocks (for 120: w000 to w029 level 4, w030 to w059 level
        // 3, ...) and minute 59 − i mod 60 falls within each block, so the order is w000, w001 and
        // so on; each warning is delivered on its own.
        order << QStringLiteral("w%1").arg(i, 3, 10, QLatin1Char('0'));
        page.bridge.addEmergency(warningJson(order.last(), 4 - i * 4 / count,
            QStringLiteral("2024-07-16 11:%1:00").arg(59 - i % 60, 2, 10, QLatin1Char('0')), QStringLiteral("t")));
        page.js(QStringLiteral("w_emergency_new();"));
    }
    // Entries are 46 px high, so this offset puts entry scrollTo at the top; onscroll is called by
    // hand so the page reacts before the checks.
    page.js(QStringLiteral("var l=document.getElementById('warnings-scroll'); l.scrollTop=%1*46; l.onscroll();")
                .arg(scrollTo));
    if (then.startsWith(QLatin1Char('+'))) {
        // A level-4 warning issued at 12:00 comes before all the others.
        order.prepend(then.mid(1));
        page.bridge.addEmergency(warningJson(order.first(), 4, QStringLiteral("2024-07-16 12:00:00"), {}));
    } else if (then.startsWith(QLatin1Char('-'))) {
        order.removeOne(then.mid(1));
        page.bridge.addEmergency(QString::fromUtf8(demo::cancellationText(then.mid(1))));
    }
    if (!then.isEmpty())
        page.js(QStringLiteral("w_emergency_new();"));
    // The list length after the change.
    count = order.size();

    // The entry at the top of the list's visible part is the one scrolled to, and at most a few
    // dozen entries are laid out.
    const QString atTop = QStringLiteral(
        "(function(){var r=document.getElementById('warnings-scroll').getBoundingClientRect();"
        "var e=document.elementFromPoint(r.left+60,r.top+20);"
        "while(e&&!e.getAttribute('data-id'))e=e.parentNode;return e?e.getAttribute('data-id'):'';})()");
    // The offset stays put, so after a change above the view the top shows whatever entry now
    // holds that index.
    QCOMPARE(page.js(atTop).toString(), order.at(scrollTo));
    // The entries built are the run of the list around the visible part, in order.
    const int first = qBound(0, scrollTo - 8, qMax(0, count - 24));
    // Twenty-four entries are built, starting eight above the top one and clamped to the list:
    // scrollTo 57 of 120 builds 49 to 72, scrollTo 117 builds 96 to 119, and a list of 3 builds
    // all three.
    const QString built = page.js(QString::fromLatin1(entryIds)).toString();
    QCOMPARE(built, order.mid(first, 24).join(QLatin1Char(',')));
    const int displayed = page.js(QStringLiteral("(function(){var c=document.getElementById('warnings').children,k=0;"
                                                 "for(var i=0;i<c.length;++i)if(c[i].offsetHeight>0)++k;return k;})()"))
                              .toInt();
    // Every built entry has a height, so none is a hidden leftover.
    QCOMPARE(displayed, qMin(count, 24));
    // Every warning is in force and counted, whether or not its entry is built.
    QCOMPARE(page.textOf(QStringLiteral("warnings-count")), QStringLiteral("（%1）").arg(count));
    QCOMPARE(page.js(QStringLiteral("pageState.state.warningOrder.length")).toInt(), count);
    // The scroll height is the whole list at 46 px per entry, within 4 px, so the scroll bar
    // covers entries not built.
    QVERIFY(
        qAbs(page.js(QStringLiteral("document.getElementById('warnings-scroll').scrollHeight")).toInt() - count * 46)
        <= 4);
}

void TestPages::removingPlacesLeavesNothingStale_data()
{
    QTest::addColumn<QStringList>("places");
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QString>("floatPlace"); // what the float window shows afterwards
    QTest::addColumn<int>("warningsLeft");
    // What the float window shows afterwards, with its placeholder when no place is left, and how
    // many warnings remain.
    QTest::newRow("the last place") << QStringList{beijing} << beijing << "天气" << 0;
    QTest::newRow("one of two places") << QStringList{beijing, guangzhou} << guangzhou << "北京" << 1;
    QTest::newRow("the place shown") << QStringList{beijing, guangzhou} << beijing << "广州" << 1;
}

void TestPages::removingPlacesLeavesNothingStale()
{
    QFETCH(QStringList, places);
    QFETCH(QString, removed);
    QFETCH(QString, floatPlace);
    QFETCH(int, warningsLeft);
    // The real Caller reads Settings, so catalogue and subscriptions are written there before it
    // is built.
    sandbox.clearSettings();
    QStringList subscriptions;
    for (const QString& id : places)
        subscriptions << QString::fromUtf8(demo::placeText(area(id)));
    Settings::instance().setInfos(QString::fromUtf8(demo::initData()));
    Settings::instance().setSubscribies(subscriptions);
    Caller caller;
    // Records the Caller's toast-closing signal.
    QSignalSpy toastClosed(&caller, &Caller::alarm_close_s);
    // Weather cached through the real Caller for every place.
    for (const QString& id : places)
        caller.setWeatherCache(id, area(id).lat, area(id).lng, weatherOf(id));

    // The float window as the program has it, beside the main page on the same bridge.
    MiniBrowser floatWindow(&caller, nullptr);
    // MiniBrowser loads its own page; its loadFinished is awaited before the float is read.
    QSignalSpy floatLoaded(&floatWindow, &QWebView::loadFinished);
    QVERIFY(floatLoaded.wait(10000)); // the same bound as loadAndWait
    PageUnderTest index(indexUrl, pageSize(indexUrl), false);
    // Published by hand after the load, on the same Caller as the float window.
    index.frame()->addToJavaScriptWindowObject(pagescripts::bridgeName(), &caller);
    index.js(QStringLiteral("initDoNotDisturb(); w_init_infos();"));
    QStringList warningIds;
    for (const QString& id : places) {
        // One level-2 warning per place: a toast, no card.
        const demo::Warning w = demo::makeWarning(area(id), QStringLiteral("02"), 2, noon);
        caller.addEmergency(QString::fromUtf8(demo::warningText(w)));
        warningIds << w.id;
    }
    index.js(QStringLiteral("w_emergency_new();"));
    const auto floatText = [&](const char* id) {
        return floatWindow.page()
            ->mainFrame()
            ->evaluateJavaScript(QStringLiteral("document.getElementById('%1').textContent").arg(QLatin1String(id)))
            .toString();
    };
    // Before the removal the float shows the first place.
    QCOMPARE(floatText("place"), area(places.first()).name);

    // The server confirms the removal; the client has already taken it from the stored list.
    const QString text = QString::fromUtf8(demo::placeText(area(removed)));
    // The stored list loses the place before the page hears of the removal.
    subscriptions.removeAll(text);
    Settings::instance().setSubscribies(subscriptions);
    index.js(QStringLiteral("w_desubscribe_success([%1]);").arg(quoted(text)));

    // The float follows the removal: the remaining place, or its placeholder when none is left.
    QCOMPARE(floatText("place"), floatPlace);
    if (subscriptions.isEmpty()) {
        QCOMPARE(floatText("temp"), QStringLiteral("--"));
        QCOMPARE(index.textOf(QStringLiteral("cur-name")), QStringLiteral("未选择城市"));
    }
    QCOMPARE(index.js(QStringLiteral("document.getElementById('warnings').children.length")).toInt(), warningsLeft);
    // The Caller's cache loses the dropped warning along with its list entry.
    QCOMPARE(caller.getEmergencyCacheAll().size(), warningsLeft);
    // The windows of a dropped warning close with it, not for good.
    const QString goneId = warningIds.at(places.indexOf(removed));
    // One close signal, carrying the dropped warning's id.
    QCOMPARE(toastClosed.size(), 1);
    QCOMPARE(toastClosed.first(), QVariantList({goneId, false}));
    // The list no longer holds an entry headed by the removed place's name.
    QVERIFY(!index.textOf(QStringLiteral("warnings")).contains(area(removed).name + QStringLiteral(" · ")));
    QVERIFY2(index.errors().isEmpty(), qPrintable(index.errors().join(QLatin1Char('\n'))));
}

// ---------------------------------------------------------------- what the user sees

namespace {

// The page as the translucent main window shows it: the toolkit's ground is transparent there.
QImage rendered(const PageUnderTest& page)
{
    // Same size as the viewport and transparent until the page draws on it.
    QImage image(page.page.viewportSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    page.frame()->render(&painter);
    return image;
}

void makeGroundTransparent(PageUnderTest& page)
{
    // Base, Button and Window all transparent, so a pixel the page does not paint stays
    // see-through and a control left to the toolkit shows as a gap.
    QPalette palette = page.page.palette();
    palette.setBrush(QPalette::Base, Qt::transparent);
    palette.setBrush(QPalette::Button, Qt::transparent);
    palette.setBrush(QPalette::Window, Qt::transparent);
    page.page.setPalette(palette);
}

// How many pixels of the element that `selector` finds change when it is hidden.
int drawnPixels(PageUnderTest& page, const QString& selector)
{
    // If the selector finds nothing the script fails, the result has fewer than four parts, and -1
    // is returned.
    const QString element = QStringLiteral("document.querySelector(%1)").arg(quoted(selector));
    const QStringList r = page.js(QStringLiteral("(function(e){var r=e.getBoundingClientRect();"
                                                 "return [r.left,r.top,r.width,r.height].join(',');})(%1)")
                                      .arg(element))
                              .toString()
                              .split(QLatin1Char(','));
    if (r.size() != 4)
        return -1;
    // toAlignedRect rounds outward, so a fractional box includes its edge pixels.
    const QRect box = QRectF(r[0].toDouble(), r[1].toDouble(), r[2].toDouble(), r[3].toDouble()).toAlignedRect();
    const QImage shown = rendered(page);
    // Hidden by visibility, which keeps the layout, so only the element's own pixels can differ;
    // visibility is restored after the second render.
    page.js(element + QStringLiteral(".style.visibility='hidden'"));
    const QImage hidden = rendered(page);
    page.js(element + QStringLiteral(".style.visibility=''"));
    int changed = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        // valid skips positions of a box that reach beyond the image.
        for (int x = box.left(); x <= box.right(); ++x)
            changed += shown.valid(x, y) && shown.pixel(x, y) != hidden.pixel(x, y);
    }
    return changed;
}

// Alpha of a computed CSS colour: "rgb(...)" is opaque, "rgba(..., a)" has its own.
double alphaOf(const QString& colour)
{
    // Anything else, such as "transparent", counts as 0; "rgba(0, 0, 0, 0.5)" gives 0.5.
    if (colour.startsWith(QLatin1String("rgb(")))
        return 1.0;
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("rgba\\(.*,\\s*([0-9.]+)\\)$")).match(colour);
    return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
}

} // namespace

void TestPages::formControlsAreDrawnByThePage_data()
{
    QTest::addColumn<QString>("opener");
    QTest::addColumn<bool>("openList"); // the first drop-down list is opened
    QTest::addColumn<QString>("selector");
    // Each control kind in the dialogs that have one, closed and, for drop-down lists, opened at
    // the current item.
    QTest::newRow("do-not-disturb: check box") << "btn-dnd" << false << "#dialog-body input[type=checkbox]";
    QTest::newRow("do-not-disturb: drop-down list") << "btn-dnd" << false << "#dialog-body .select-button";
    QTest::newRow("do-not-disturb: open list, current item")
        << "btn-dnd" << true << ".select-list.open .select-item.current";
    QTest::newRow("warning kinds: check box") << "btn-kinds" << false << "#dialog-body input[type=checkbox]";
    QTest::newRow("debug: drop-down list") << "menu-debug" << false << "#dialog-body .select-button";
    QTest::newRow("debug: open list, current item") << "menu-debug" << true << ".select-list.open .select-item.current";
}

void TestPages::formControlsAreDrawnByThePage()
{
    QFETCH(QString, opener);
    QFETCH(bool, openList);
    QFETCH(QString, selector);
    PageUnderTest page(indexUrl, pageSize(indexUrl));
    // With a transparent ground, anything the page leaves to the toolkit draws nothing.
    makeGroundTransparent(page);
    fillPlaces(page.bridge, {beijing});
    page.bridge.weatherCache.insert(placeKey(beijing, area(beijing).lat, area(beijing).lng), weatherOf(beijing));
    page.js(QStringLiteral("initDoNotDisturb(); w_init_infos();"));
    page.click(opener);
    if (openList)
        page.js(QStringLiteral("document.querySelector('#dialog-body .select-button').click()"));
    const QString element = QStringLiteral("document.querySelector(%1)").arg(quoted(selector));
    QVERIFY2(page.js(element + QStringLiteral("!==null")).toBool(), qPrintable(selector));
    // Forces the unchecked state first; on elements that are not check boxes this only adds a
    // property.
    page.js(element + QStringLiteral(".checked=false"));
    const auto style = [&](const char* property) {
        return page
            .js(QStringLiteral("getComputedStyle(%1).getPropertyValue('%2')").arg(element, QLatin1String(property)))
            .toString();
    };

    // The control paints its own nearly opaque ground.
    QVERIFY2(alphaOf(style("background-color")) > 0.9, qPrintable(style("background-color")));
    if (!openList) {
        // The native look is off and the border is visible and at least one pixel wide.
        QCOMPARE(style("-webkit-appearance"), QStringLiteral("none"));
        QVERIFY2(alphaOf(style("border-top-color")) > 0.9, qPrintable(style("border-top-color")));
        QVERIFY2(style("border-top-width").remove(QStringLiteral("px")).toDouble() >= 1,
            qPrintable(style("border-top-width")));
    } else {
        // The current item stands out from the list's ground, and the list stays in the dialog
        // rectangle.
        QVERIFY(style("background-color")
            != page.js(QStringLiteral("getComputedStyle(document.querySelector('.select-list.open'))"
                                      ".backgroundColor"))
                   .toString());
        const QString bottom
            = QStringLiteral("document.querySelector('.select-list.open').getBoundingClientRect().bottom");
        // The open list ends within the dialog area, whose bottom is 420.
        QVERIFY(page.js(bottom).toDouble() <= 420);
    }
    // Hiding the element changes more than 20 pixels, so it is really drawn.
    const int drawn = drawnPixels(page, selector);
    QVERIFY2(drawn > 20, qPrintable(QString::number(drawn)));

    if (openList) {
        // Picking the last item closes the list and shows and holds the choice.
        page.js(QStringLiteral("document.querySelector('.select-list.open').lastChild.click()"));
        // Choosing the last item closes the list, and both the button's text and the select's
        // index follow the choice.
        QVERIFY(page.js(QStringLiteral("document.querySelector('.select-list.open')===null")).toBool());
        const QString chosen = QStringLiteral(
            "(function(){var b=document.querySelector('#dialog-body .select-button'),"
            "s=b.parentNode.querySelector('select');"
            "return s.selectedIndex===s.options.length-1&&b.textContent===s.options[s.selectedIndex].textContent;})()");
        QVERIFY(page.js(chosen).toBool());
    }
    if (selector.contains(QLatin1String("checkbox"))) {
        // Checked looks different from unchecked.
        const QString unchecked = style("background-color");
        // Checked must give a different background from unchecked.
        page.js(element + QStringLiteral(".checked=true"));
        QVERIFY(style("background-color") != unchecked);
    }
}

void TestPages::textsFitTheirBoxes()
{
    PageUnderTest page(indexUrl, pageSize(indexUrl));
    fillPlaces(page.bridge, {beijing});
    page.bridge.weatherCache.insert(placeKey(beijing, area(beijing).lat, area(beijing).lng), weatherOf(beijing));
    page.js(QStringLiteral("initDoNotDisturb(); w_init_infos();"));
    // True when the element's content overflows in neither direction.
    const auto fits = [&](const QString& id) {
        return page
            .js(QStringLiteral("(function(e){return e.scrollWidth<=e.clientWidth&&e.scrollHeight<=e.clientHeight;})"
                               "(document.getElementById('%1'))")
                    .arg(id))
            .toBool();
    };

    // The headline temperature shows its unit, and the unit is drawn.
    QVERIFY(!page.textOf(QStringLiteral("cur-temp")).isEmpty());
    QCOMPARE(page.textOf(QStringLiteral("cur-unit")), QStringLiteral("°C"));
    // The unit is drawn, not just present as text.
    QVERIFY(drawnPixels(page, QStringLiteral("#cur-unit")) > 10);

    // The search field lies wholly inside its pop-up.
    page.click(QStringLiteral("btn-add"));
    const QString inside
        = QStringLiteral("(function(){var f=document.getElementById('add-search').getBoundingClientRect(),"
                         "p=document.getElementById('popup-add').getBoundingClientRect();"
                         "return f.left>=p.left&&f.right<=p.right-4&&f.top>=p.top&&f.bottom<=p.bottom;})()");
    // The right edge keeps at least 4 px inside the pop-up.
    QVERIFY(page.js(inside).toBool());
    page.js(QStringLiteral("document.onkeydown({keyCode: 27});"));

    // Once the last place is gone, the hints show whole.
    const QString text = page.bridge.subscriptions.takeFirst();
    // Removes the only place, taken from the stored list first, leaving the empty-state texts.
    page.js(QStringLiteral("w_desubscribe_success([%1]);").arg(quoted(text)));
    for (const char* id : {"cur-name", "cur-text", "places-empty"})
        QVERIFY2(fits(QLatin1String(id)), id);
    QVERIFY2(page.errors().isEmpty(), qPrintable(page.errors().join(QLatin1Char('\n'))));
}

// ---------------------------------------------------------------- toasts, cards and the float window

void TestPages::alarmPagesShowTheirWarning_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("toast") << alarmUrl;
    QTest::newRow("card") << cardUrl;
}

void TestPages::alarmPagesShowTheirWarning()
{
    QFETCH(QString, url);
    // The warning is only cached; the page fetches it by AID through getEmergencyCache.
    PageUnderTest page(url, pageSize(url));
    const demo::Warning w = demo::makeWarning(area(guangzhou), QStringLiteral("01"), 4, noon);
    page.bridge.emergencyCache.insert(w.id, QString::fromUtf8(demo::warningText(w)));
    page.js(QStringLiteral("AID=%1;w_alarm_new();").arg(quoted(w.id)));
    QCOMPARE(page.bridge.callsOf(QStringLiteral("getEmergencyCache")).first().args, QVariantList({w.id}));
    QCOMPARE(page.textOf(QStringLiteral("title")), w.title);
    QCOMPARE(page.textOf(QStringLiteral("text")), w.text);
    // The heading joins place name and the kind's level name, the issue time reads month-day
    // hour:minute with its suffix, and the level becomes a class.
    QCOMPARE(page.textOf(QStringLiteral("heading")), QStringLiteral("广州 · 台风红色预警"));
    QCOMPARE(page.textOf(QStringLiteral("issued")), QStringLiteral("07-16 12:00 发布"));
    QCOMPARE(page.js(QStringLiteral("document.getElementById('alarm').className")).toString(),
        QStringLiteral("alarm level-4"));

    // A warning the cache no longer holds (cancelled meanwhile) still gives a page that closes.
    page.js(QStringLiteral("AID='gone';w_alarm_new();"));
    // An id the cache lacks gives a fallback title instead of an error.
    QCOMPARE(page.textOf(QStringLiteral("title")), QStringLiteral("预警详情暂不可用"));
    // It never closes on its own.
    QVERIFY(waitForPageTimers(page.frame(), 200));
    // After 200 ms of page timers neither close slot has been called.
    QCOMPARE(
        page.bridge.count(QStringLiteral("alarm_close")) + page.bridge.count(QStringLiteral("alarm_center_close")), 0);
    QVERIFY2(page.errors().isEmpty(), qPrintable(page.errors().join(QLatin1Char('\n'))));
}

namespace {

// The toast or card of `page` showing warning `w` with the text `text`, as drawn.
QImage warningDrawn(PageUnderTest& page, demo::Warning w, const QString& text)
{
    // w is a copy, so only this call's text changes; the same id is cached again and shown again.
    w.text = text;
    page.bridge.emergencyCache.insert(w.id, QString::fromUtf8(demo::warningText(w)));
    page.js(QStringLiteral("AID=%1;w_alarm_new();").arg(quoted(w.id)));
    return rendered(page);
}

} // namespace

void TestPages::everyCharacterOfAWarningIsDrawn_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("character");
    // What the server's texts use: units, full-width punctuation, and the letters the CJK font
    // leaves empty.
    const QStringList characters{QStringLiteral("℃"), QStringLiteral("°"), QStringLiteral("，"), QStringLiteral("。"),
        QStringLiteral("（"), QStringLiteral("："), QStringLiteral("！"), QStringLiteral("℉"), QStringLiteral("ǎ"),
        QStringLiteral("ǚ"), QStringLiteral("Ⅴ"), QStringLiteral("∼"), QStringLiteral("高")};
    // Every character on both warning pages.
    for (const QString& url : {alarmUrl, cardUrl}) {
        for (const QString& c : characters)
            QTest::addRow("%s %s", url == alarmUrl ? "toast" : "card", qPrintable(c)) << url << c;
    }
}

// A character the fonts map to an empty glyph shows as a gap ("将升至37  以上"): the text with the
// character and the same text without it must differ where the character stands.
void TestPages::everyCharacterOfAWarningIsDrawn()
{
    QFETCH(QString, url);
    QFETCH(QString, character);
    PageUnderTest page(url, pageSize(url));
    const QString before = QStringLiteral("升至37");
    const demo::Warning w = demo::makeWarning(area(guangzhou), QStringLiteral("11"), 2, noon);
    // Shown with, then without, the character on the same page, so the character is the only
    // difference; the page must reread the cache each time.
    const QImage with = warningDrawn(page, w, before + character);
    const QImage without = warningDrawn(page, w, before);
    QCOMPARE(page.textOf(QStringLiteral("text")), before);
    QCOMPARE(with.size(), without.size());
    int changed = 0;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x)
            changed += with.pixel(x, y) != without.pixel(x, y);
    }
    // Four or more differing pixels means the glyph left a mark.
    QVERIFY2(changed >= 4, qPrintable(QStringLiteral("%1 changed pixels").arg(changed)));
    QVERIFY2(page.errors().isEmpty(), qPrintable(page.errors().join(QLatin1Char('\n'))));
}

void TestPages::alarmPagesCloseThemselvesWithTheirId_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("save");
    // done answers for good (save true), later for now; each page's button calls its own close
    // slot first, then the other window's.
    QTest::newRow("toast: for good") << alarmUrl << "done"
                                     << "alarm_close"
                                     << "alarm_center_close" << true;
    QTest::newRow("toast: for now") << alarmUrl << "later"
                                    << "alarm_close"
                                    << "alarm_center_close" << false;
    QTest::newRow("card: for good") << cardUrl << "done"
                                    << "alarm_center_close"
                                    << "alarm_close" << true;
    QTest::newRow("card: for now") << cardUrl << "later"
                                   << "alarm_center_close"
                                   << "alarm_close" << false;
}

// A warning goes away once: either control closes the window it is in and the other kind's window
// of the same warning, with the same answer.
void TestPages::alarmPagesCloseThemselvesWithTheirId()
{
    QFETCH(QString, url);
    QFETCH(QString, button);
    QFETCH(QString, slot);
    QFETCH(QString, other);
    QFETCH(bool, save);
    // An id with both quote kinds, a backslash, a line break and U+2028 must survive the trip into
    // the page and back through the bridge.
    const QString id = QStringLiteral("id 'with' \"quotes\", \\ and\nbreaks\u2028");
    PageUnderTest page(url, pageSize(url));
    // Before native code names the warning, the controls do nothing.
    page.click(button);
    // Clicked before AID is set, neither control calls anything.
    QCOMPARE(page.bridge.count(slot) + page.bridge.count(other), 0);

    page.js(QStringLiteral("AID='%1';w_alarm_new();").arg(util::jsStringBody(id)));
    page.click(button);
    QCOMPARE(page.bridge.callsOf(slot).size(), 1);
    QCOMPARE(page.bridge.callsOf(slot).first().args, QVariantList({id, save}));
    QCOMPARE(page.bridge.callsOf(other).size(), 1);
    QCOMPARE(page.bridge.callsOf(other).first().args, QVariantList({id, save}));
    // Apart from reading the cache, exactly these two slots in this order.
    QCOMPARE(page.bridge.slotsCalled({QStringLiteral("getEmergencyCache")}), QStringList({slot, other}));
}

void TestPages::floatShowsThePlaceNativeCodeNames()
{
    PageUnderTest page(floatUrl, pageSize(floatUrl));
    fillPlaces(page.bridge, {beijing, shanghai});
    for (const QString& id : {beijing, shanghai})
        page.bridge.weatherCache.insert(placeKey(id, area(id).lat, area(id).lng), weatherOf(id));
    // The stored current place is Shanghai, which w_init must show.
    page.bridge.tovaliCache = QStringLiteral("{\"current\":\"%1\"}").arg(shanghai);
    // The temperature text plus a degree sign, as the float shows it.
    const auto temperature = [&](const QString& id) {
        return QJsonDocument::fromJson(weatherOf(id).toUtf8()).object().value("t").toString() + QStringLiteral("°");
    };

    page.js(QStringLiteral("w_init()"));
    QCOMPARE(page.textOf(QStringLiteral("place")), QStringLiteral("上海"));
    QCOMPARE(page.textOf(QStringLiteral("temp")), temperature(shanghai));

    // Native code writes the numbers with eight decimals; the page finds the same cache entry.
    page.js(QStringLiteral("w_weather('%1', %2, %3);")
                .arg(beijing, QString::number(area(beijing).lat, 'f', 8), QString::number(area(beijing).lng, 'f', 8)));
    // Coordinates written with eight decimals still find the entry cached under the demo values.
    QCOMPARE(page.textOf(QStringLiteral("place")), QStringLiteral("北京"));
    QCOMPARE(page.textOf(QStringLiteral("temp")), temperature(beijing));
    // The icon is the day variant.
    QVERIFY(page.js(QStringLiteral("document.getElementById('icon').getAttribute('src')"))
                .toString()
                .startsWith(QStringLiteral("res:images/weather_icon/icon_weather_day_")));

    // A place without cached weather shows placeholders.
    page.js(QStringLiteral("w_weather('nowhere', 1, 2);"));
    // A place without cached weather shows "--".
    QCOMPARE(page.textOf(QStringLiteral("temp")), QStringLiteral("--"));
    // The float reads the bridge through these four slots only.
    QCOMPARE(page.bridge.slotsCalled({QStringLiteral("getWeatherCache"), QStringLiteral("getTovaliCache"),
                 QStringLiteral("getSubscribies"), QStringLiteral("getPeriorTime")}),
        QStringList());
    QVERIFY2(page.errors().isEmpty(), qPrintable(page.errors().join(QLatin1Char('\n'))));
}

// ---------------------------------------------------------------- pure rules

void TestPages::popUpRule_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<bool>("expected");
    // Modes as JavaScript object literals: quiet hours across midnight at night, and within the
    // afternoon by day.
    const QString night = QStringLiteral("{minLevel:1,quietFrom:'22:00',quietTo:'07:00'}");
    const QString day = QStringLiteral("{minLevel:2,quietFrom:'13:00',quietTo:'14:30'}");
    // Times are minutes since midnight, so 23*60+59 is 23:59; -1 means unknown and is never quiet.
    QTest::newRow("quiet over midnight, 23:59")
        << QStringLiteral("nimbra.inQuietHours(%1, 23*60+59)").arg(night) << true;
    QTest::newRow("quiet over midnight, 06:59")
        << QStringLiteral("nimbra.inQuietHours(%1, 6*60+59)").arg(night) << true;
    QTest::newRow("quiet over midnight, 07:00") << QStringLiteral("nimbra.inQuietHours(%1, 7*60)").arg(night) << false;
    QTest::newRow("quiet by day, 14:29") << QStringLiteral("nimbra.inQuietHours(%1, 14*60+29)").arg(day) << true;
    QTest::newRow("quiet by day, 12:59") << QStringLiteral("nimbra.inQuietHours(%1, 12*60+59)").arg(day) << false;
    QTest::newRow("unknown time") << QStringLiteral("nimbra.inQuietHours(%1, -1)").arg(night) << false;
    // mayPopUp(level, all, mode, minutes): a level above 4, or one that is not a number, counts as
    // red and pops up inside quiet hours.
    QTest::newRow("level above 4 counts as red")
        << QStringLiteral("nimbra.mayPopUp(9, false, %1, 23*60)").arg(night) << true;
    QTest::newRow("level text counts as red")
        << QStringLiteral("nimbra.mayPopUp('x', false, %1, 23*60)").arg(night) << true;
    // Level 1 under the day mode's minLevel 2 never pops up.
    QTest::newRow("below minimum") << QStringLiteral("nimbra.mayPopUp(1, false, %1, 9*60)").arg(day) << false;
    // parseMode falls back to minLevel 1 for an empty text or an out-of-range level, and to no
    // quiet start for an hour that does not exist.
    QTest::newRow("mode defaults") << QStringLiteral("nimbra.parseMode('').minLevel === 1 && "
                                                     "nimbra.parseMode('{\"minLevel\":5}').minLevel === 1 && "
                                                     "nimbra.parseMode('{\"quietFrom\":\"24:00\"}').quietFrom === ''")
                                   << true;
    // weatherCode keeps known codes and maps unknown codes or non-strings to '99'.
    QTest::newRow("weather code fallback")
        << QStringLiteral("nimbra.weatherCode('53') === '53' && nimbra.weatherCode('34') === '99' && "
                          "nimbra.weatherCode(1) === '99' && nimbra.weatherCode('00') === '00'")
        << true;
    // temperature keeps signed whole-number texts and gives '' for anything else.
    QTest::newRow("temperature texts") << QStringLiteral(
        "nimbra.temperature('-5') === '-5' && nimbra.temperature('23') === '23' && "
        "nimbra.temperature('2x') === '' && nimbra.temperature('') === ''")
                                       << true;
}

void TestPages::popUpRule()
{
    QFETCH(QString, expression);
    QFETCH(bool, expected);
    // The rules are in the alarm page's scripts and need no bridge.
    PageUnderTest page(alarmUrl, pageSize(alarmUrl), false);
    QCOMPARE(page.js(expression).toBool(), expected);
    QVERIFY2(page.errors().isEmpty(), qPrintable(page.errors().join(QLatin1Char('\n'))));
}

// ---------------------------------------------------------------- the real bridge

namespace {

// "returnType name(argumentTypes)" of every public slot, in order.
QStringList publicSlots(const QMetaObject& meta)
{
    QStringList out;
    // methodOffset skips inherited methods, so only the class's own slots count.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        // Return type, a space, then the normalized signature.
        if (method.methodType() == QMetaMethod::Slot && method.access() == QMetaMethod::Public)
            out << QString::fromLatin1(method.typeName()) + QLatin1Char(' ')
                    + QString::fromLatin1(method.methodSignature());
    }
    return out;
}

} // namespace

void TestPages::recordingBridgeMatchesTheRealBridge()
{
    const QStringList real = publicSlots(Caller::staticMetaObject);
    // The real bridge has 46 public slots, and the recording bridge must have the same ones in the
    // same order, so a slot added to only one side fails here.
    QCOMPARE(real.size(), 46);
    QCOMPARE(publicSlots(RecordingBridge::staticMetaObject), real);
}

void TestPages::pagesWorkWithTheRealBridge()
{
    // Settings cleared, then the catalogue and two subscriptions written before the real Caller is
    // built.
    sandbox.clearSettings();
    const demo::Area& bj = area(beijing);
    Settings::instance().setInfos(QString::fromUtf8(demo::initData()));
    Settings::instance().setSubscribies(
        {QString::fromUtf8(demo::placeText(bj)), QString::fromUtf8(demo::placeText(area(shanghai)))});
    Caller caller;
    // The spies record what the Caller emits toward native code.
    QSignalSpy weatherAsked(&caller, &Caller::weather_s);
    QSignalSpy warningsSubscribed(&caller, &Caller::subscribeEmergency_s);
    QSignalSpy tray(&caller, &Caller::weatherTrayIconChange_s);
    QSignalSpy floatPlace(&caller, &Caller::weather_changed);
    QSignalSpy toast(&caller, &Caller::alarm_new_s);
    QSignalSpy card(&caller, &Caller::alarm_center_s);
    QSignalSpy toastClosed(&caller, &Caller::alarm_close_s);

    PageUnderTest index(indexUrl, pageSize(indexUrl), false);
    // Published after the load, as native code does.
    index.frame()->addToJavaScriptWindowObject(pagescripts::bridgeName(), &caller);
    index.js(QStringLiteral("initDoNotDisturb(); w_connection(true); w_init_infos();"));
    // Drops tray changes from start-up, so only the one caused by the weather notice is counted.
    tray.clear();
    // Two weather requests, Beijing first, and one warning subscription.
    QCOMPARE(weatherAsked.size(), 2);
    QCOMPARE(weatherAsked.first(), QVariantList({beijing, bj.lat, bj.lng}));
    QCOMPARE(warningsSubscribed.size(), 1);

    const QString weather = weatherOf(beijing);
    caller.addWeather(weather);
    index.js(QStringLiteral("w_weather_new();"));
    // The page's setWeatherCache reached the real cache.
    QCOMPARE(caller.getWeatherCache(beijing, bj.lat, bj.lng), weather);
    QCOMPARE(tray.size(), 1);
    QVERIFY(QFile::exists(tray.first().first().toString()));
    QCOMPARE(floatPlace.last(), QVariantList({beijing, bj.lat, bj.lng}));

    const demo::Warning w = demo::makeWarning(bj, QStringLiteral("02"), 4, noon);
    caller.addEmergency(QString::fromUtf8(demo::warningText(w)));
    index.js(QStringLiteral("w_emergency_new();"));
    // Level 4: one toast with the warning's id, and one card.
    QCOMPARE(toast.size(), 1);
    QCOMPARE(toast.first().first().toString(), w.id);
    QCOMPARE(card.size(), 1);

    // The toast reads the warning the main page cached and closes itself for good.
    PageUnderTest toastPage(alarmUrl, pageSize(alarmUrl), false);
    toastPage.frame()->addToJavaScriptWindowObject(pagescripts::bridgeName(), &caller);
    // The toast page, on the same Caller, reads the warning the main page cached.
    toastPage.js(QStringLiteral("AID=%1;w_alarm_new();").arg(quoted(w.id)));
    QCOMPARE(toastPage.textOf(QStringLiteral("title")), w.title);
    toastPage.click(QStringLiteral("done"));
    QCOMPARE(toastClosed.size(), 1);
    // done closes it for good: save is true.
    QCOMPARE(toastClosed.first(), QVariantList({w.id, true}));

    // The float window finds the weather under the place native code names.
    PageUnderTest floatPage(floatUrl, pageSize(floatUrl), false);
    floatPage.frame()->addToJavaScriptWindowObject(pagescripts::bridgeName(), &caller);
    // Coordinates with eight decimals, as native code writes them.
    floatPage.js(QStringLiteral("w_init(); w_weather('%1', %2, %3);")
                     .arg(beijing, QString::number(bj.lat, 'f', 8), QString::number(bj.lng, 'f', 8)));
    QCOMPARE(floatPage.textOf(QStringLiteral("place")), QStringLiteral("北京"));
    QVERIFY(floatPage.textOf(QStringLiteral("temp")).endsWith(QStringLiteral("°")));

    // None of the three pages raised a script error.
    for (const PageUnderTest* page : {&index, &toastPage, &floatPage})
        QVERIFY2(page->errors().isEmpty(), qPrintable(page->errors().join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestPages)
#include "tst_pages.moc"
