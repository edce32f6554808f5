/*
 * Checks the tray icon's context menu, its starting state, the signals its entries emit, the
 * silent check-mark setters, the icon and tooltip a page sets, and that quitting ends the event
 * loop with code zero. initTestCase writes one 16 x 16 solid PNG per fixtureImages entry into the
 * FixturePages directory and registers its search paths, so every WeatherTrayIcon built afterwards
 * loads these images. colourOf then reads an icon's middle pixel and colourOfImage maps a path
 * back to its colour, which is how a test tells which image an icon shows. Each test builds its
 * own parentless tray and finds entries by their menu text through entry.
 */
#include "pagefixture.h"
#include "weathertrayicon.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

namespace {

// Each image the tray icon loads, in a colour of its own, so that a test can tell which one an
// icon shows.
const QList<QPair<QString, QColor>> fixtureImages{
    {"images/tray_icon/icon_weather_day_00.png", QColor(200, 0, 0)},
    {"images/weather_icon/icon_weather_day_00.png", QColor(0, 200, 0)},
    {"images/bt_desk.png", QColor(0, 0, 200)},
    {"images/about.png", QColor(200, 200, 0)},
    {"images/close.png", QColor(0, 200, 200)},
    {"images/weather_icon/icon_weather_night_07.png", QColor(200, 0, 200)},
};

// Creates any missing directories on the way to the file, then saves a 16 x 16 image filled with
// the one colour; returns false when saving fails, which initTestCase turns into a failed check.
bool writeImage(const FixturePages& pages, const QString& relativePath, const QColor& colour)
{
    const QString path = pages.path() + QLatin1Char('/') + relativePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(colour);
    return image.save(path, "PNG");
}

// The colour in the middle of `icon`, or an invalid colour for an empty icon.
QColor colourOf(const QIcon& icon)
{
    if (icon.isNull())
        return QColor();
    // Samples the centre of a 16 x 16 rendering; since every fixture image is a single solid
    // colour, that one pixel is enough to identify the image.
    return icon.pixmap(16, 16).toImage().pixelColor(8, 8);
}

// An unknown or empty path gives an invalid QColor, the same value colourOf returns for a null
// icon, so a row with no image matches an action that has no icon.
QColor colourOfImage(const QString& relativePath)
{
    for (const auto& image : fixtureImages) {
        if (image.first == relativePath)
            return image.second;
    }
    return QColor();
}

} // namespace

class TestWeatherTrayIcon : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void menuEntries_data();
    void menuEntries();
    void startsWithTheTrayImageNoToolTipAndNoCheckMarks();
    void entriesEmitTheirSignals_data();
    void entriesEmitTheirSignals();
    void checkableEntriesToggleAndReport_data();
    void checkableEntriesToggleAndReport();
    void labelSlotsSetTheCheckMarksSilently();
    void iconAndToolTipFollowThePage();
    void markupInTheToolTipShowsAsText_data();
    void markupInTheToolTipShowsAsText();
    void quitHidesTheIconAndEndsTheEventLoopWithZero();

private:
    QAction* entry(WeatherTrayIcon& tray, const QString& text);
    // Holds the directory initTestCase writes into and registers; as a member it lasts across
    // every test function, so the images are written only once.
    FixturePages pages;
};

void TestWeatherTrayIcon::initTestCase()
{
    for (const auto& image : fixtureImages)
        QVERIFY(writeImage(pages, image.first, image.second));
    // From here on, the paths the tray loads, including the res: paths given to setIconAndToolTip
    // below, are expected to find these fixture files.
    pages.registerSearchPaths();
}

// Returns the first context-menu action whose text equals text exactly, or nullptr when none does.
QAction* TestWeatherTrayIcon::entry(WeatherTrayIcon& tray, const QString& text)
{
    for (QAction* action : tray.contextMenu()->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// One row per menu position, in order; a separator is recognised by its empty text, and an empty
// image column means the action's icon must be null.
void TestWeatherTrayIcon::menuEntries_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("text"); // empty for a separator
    QTest::addColumn<QString>("image"); // empty for no icon
    QTest::addColumn<bool>("checkable");

    QTest::newRow("1 separator") << 0 << ""
                                 << "" << false;
    QTest::newRow("2 show main window") << 1 << "显示主窗口"
                                        << "images/weather_icon/icon_weather_day_00.png" << false;
    QTest::newRow("3 show float window") << 2 << "显示悬浮窗"
                                         << "images/bt_desk.png" << false;
    QTest::newRow("4 separator") << 3 << ""
                                 << "" << false;
    QTest::newRow("5 start at log-on") << 4 << "开机启动"
                                       << "" << true;
    QTest::newRow("6 do not disturb") << 5 << "勿扰模式"
                                      << "" << true;
    QTest::newRow("7 about") << 6 << "关于"
                             << "images/about.png" << false;
    QTest::newRow("8 quit") << 7 << "退出程序"
                            << "images/close.png" << false;
}

void TestWeatherTrayIcon::menuEntries()
{
    QFETCH(int, position);
    QFETCH(QString, text);
    QFETCH(QString, image);
    QFETCH(bool, checkable);

    WeatherTrayIcon tray(nullptr);
    QVERIFY(tray.contextMenu());
    const QList<QAction*> actions = tray.contextMenu()->actions();
    // Pinning the count to eight lets each row address its entry by index.
    QCOMPARE(actions.size(), 8);

    QAction* action = actions.at(position);
    // Because a separator is recognised by empty text, this also requires every non-separator
    // entry to carry text.
    QCOMPARE(action->isSeparator(), text.isEmpty());
    QCOMPARE(action->text(), text);
    QCOMPARE(colourOf(action->icon()), colourOfImage(image));
    QCOMPARE(action->isCheckable(), checkable);
    // No entry starts checked, and none has a keyboard shortcut.
    QVERIFY(!action->isChecked());
    QVERIFY(action->shortcut().isEmpty());
}

void TestWeatherTrayIcon::startsWithTheTrayImageNoToolTipAndNoCheckMarks()
{
    WeatherTrayIcon tray(nullptr);
    QCOMPARE(colourOf(tray.icon()), colourOfImage("images/tray_icon/icon_weather_day_00.png"));
    QVERIFY(tray.toolTip().isEmpty());
    // A new tray stays hidden until something calls setVisible.
    QVERIFY(!tray.isVisible());
    QVERIFY(!entry(tray, "开机启动")->isChecked());
    QVERIFY(!entry(tray, "勿扰模式")->isChecked());
}

void TestWeatherTrayIcon::entriesEmitTheirSignals_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("signal");

    // SIGNAL() strings let QSignalSpy take the row's signal by name.
    QTest::newRow("show main window") << "显示主窗口" << QByteArray(SIGNAL(showMain_s()));
    QTest::newRow("show float window") << "显示悬浮窗" << QByteArray(SIGNAL(showFloat_s()));
    QTest::newRow("about") << "关于" << QByteArray(SIGNAL(showAbout_s()));
}

void TestWeatherTrayIcon::entriesEmitTheirSignals()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, signal);

    WeatherTrayIcon tray(nullptr);
    QSignalSpy wanted(&tray, signal.constData());
    QSignalSpy showMain(&tray, SIGNAL(showMain_s()));
    QSignalSpy showFloat(&tray, SIGNAL(showFloat_s()));
    QSignalSpy showAbout(&tray, SIGNAL(showAbout_s()));

    entry(tray, text)->trigger();

    QCOMPARE(wanted.count(), 1);
    // Spying on all three and requiring a total of one proves the entry emits its own signal and
    // none of the other two.
    QCOMPARE(showMain.count() + showFloat.count() + showAbout.count(), 1);
}

void TestWeatherTrayIcon::checkableEntriesToggleAndReport_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("signal");

    QTest::newRow("start at log-on") << "开机启动" << QByteArray(SIGNAL(autoStartAction_s(bool)));
    QTest::newRow("do not disturb") << "勿扰模式" << QByteArray(SIGNAL(doNotDisturbAllAction_s(bool)));
}

void TestWeatherTrayIcon::checkableEntriesToggleAndReport()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, signal);

    WeatherTrayIcon tray(nullptr);
    QSignalSpy spy(&tray, signal.constData());
    QAction* action = entry(tray, text);

    // Each trigger of a checkable entry flips its check mark and reports the new state, so two
    // triggers give true, then false, in that order.
    action->trigger();
    QVERIFY(action->isChecked());
    action->trigger();
    QVERIFY(!action->isChecked());

    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    QCOMPARE(spy.at(1).at(0).toBool(), false);
}

void TestWeatherTrayIcon::labelSlotsSetTheCheckMarksSilently()
{
    WeatherTrayIcon tray(nullptr);
    QSignalSpy autoStart(&tray, &WeatherTrayIcon::autoStartAction_s);
    QSignalSpy doNotDisturb(&tray, &WeatherTrayIcon::doNotDisturbAllAction_s);

    // Each setter changes only its own entry; the other check mark stays as it was.
    tray.setAutoStartLabel(true);
    QVERIFY(entry(tray, "开机启动")->isChecked());
    QVERIFY(!entry(tray, "勿扰模式")->isChecked());
    tray.setDoNotDisturbAllLabel(true);
    QVERIFY(entry(tray, "勿扰模式")->isChecked());
    tray.setAutoStartLabel(false);
    QVERIFY(!entry(tray, "开机启动")->isChecked());

    // Setting a check mark from outside reports nothing back: it would store the setting again.
    QCOMPARE(autoStart.count(), 0);
    QCOMPARE(doNotDisturb.count(), 0);
}

void TestWeatherTrayIcon::iconAndToolTipFollowThePage()
{
    WeatherTrayIcon tray(nullptr);
    // The tray is given a res:-prefixed path, and the icon must then show the fixture image found
    // at the path after the prefix.
    tray.setIconAndToolTip("res:images/weather_icon/icon_weather_night_07.png", "北京 晴 -3℃");
    QCOMPARE(colourOf(tray.icon()), colourOfImage("images/weather_icon/icon_weather_night_07.png"));
    QCOMPARE(tray.toolTip(), QStringLiteral("北京 晴 -3℃"));

    // An empty text clears the tooltip that was set before.
    tray.setIconAndToolTip("res:images/bt_desk.png", "");
    QCOMPARE(colourOf(tray.icon()), colourOfImage("images/bt_desk.png"));
    QVERIFY(tray.toolTip().isEmpty());
}

void TestWeatherTrayIcon::markupInTheToolTipShowsAsText_data()
{
    QTest::addColumn<QString>("text");

    // Plain text, tags, an entity and a bare angle bracket: each must come back unchanged as the
    // text a tooltip would display.
    QTest::newRow("plain") << QStringLiteral("北京 晴 -3℃");
    QTest::newRow("bold tag") << QStringLiteral("<b>北京</b> 晴");
    QTest::newRow("image tag") << QStringLiteral("<img src=\"/etc/passwd\"> 晴");
    QTest::newRow("entity and angle") << QStringLiteral("a &lt; b <i>c</i>");
}

void TestWeatherTrayIcon::markupInTheToolTipShowsAsText()
{
    QFETCH(QString, text);

    WeatherTrayIcon tray(nullptr);
    tray.setIconAndToolTip("res:images/bt_desk.png", text);
    // What a rich-text tooltip would display is exactly the text the page gave.
    QTextDocument shown;
    // A tooltip that the toolkit would treat as rich text is rendered as HTML, the way it would be
    // displayed. For the comparison to hold, any markup the tray passes through must be escaped.
    if (Qt::mightBeRichText(tray.toolTip()))
        shown.setHtml(tray.toolTip());
    else
        shown.setPlainText(tray.toolTip());
    QCOMPARE(shown.toPlainText(), text);
}

void TestWeatherTrayIcon::quitHidesTheIconAndEndsTheEventLoopWithZero()
{
    WeatherTrayIcon tray(nullptr);
    tray.setVisible(true);
    bool visibleWhenQuit = true;
    // A zero-delay timer triggers quit from inside the running loop, because exit only ends a loop
    // that exec has already started; the lambda records visibility right after the trigger.
    QTimer::singleShot(0, &tray, [&] {
        entry(tray, "退出程序")->trigger();
        visibleWhenQuit = tray.isVisible();
    });
    // A loop that the quit entry does not end would be ended here with another code.
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    guard.start(60000);

    // exec returns the code given to exit: 0 from the quit entry, or 7 if the guard fires after
    // 60000 ms.
    QCOMPARE(QApplication::exec(), 0);
    // Checked both at the moment of quitting and after the loop, so the quit itself has to hide
    // the icon.
    QVERIFY(!visibleWhenQuit);
    QVERIFY(!tray.isVisible());
}

QTEST_MAIN(TestWeatherTrayIcon)
#include "tst_weathertrayicon.moc"
