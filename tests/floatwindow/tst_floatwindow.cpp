#include "buildconfig.h"
#include "floatwindow.h"
#include "globalmouse.h"
#include "pagefixture.h"

#include <QApplication>
#include <QBackingStore>
#include <QDir>
#include <QFontInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QtTest>

#include <memory>

namespace {

const int waitMs = 15000;

// With --update-references the face test writes the faces it sees as the new reference images.
bool updateReferences = false;
const QString referenceDir = QStringLiteral(NIMBRA_TESTS_DIR "/floatwindow/reference");

// The CJK font that scripts/install-deps brings, so that the texts come out the same everywhere.
const QString faceFont = QStringLiteral("WenQuanYi Micro Hei");

// Every name fontconfig knows the face font by: it names a family in the user's language where
// the font has such a name ("文泉驿微米黑" under zh_CN).
QStringList faceFontNames()
{
    QProcess list;
    list.start(
        QStringLiteral("fc-list"), {QStringLiteral("--format=%{family}\n"), QStringLiteral(":family=") + faceFont});
    if (!list.waitForFinished(30000))
        return {faceFont};
    QStringList names{faceFont};
    for (const QString& line : QString::fromUtf8(list.readAllStandardOutput()).split(QLatin1Char('\n')))
        names += line.split(QLatin1Char(','), Qt::SkipEmptyParts);
    return names;
}

// What the windows of a test said through Qt's debug output and what they painted, in order.
QStringList events;
QtMessageHandler previousHandler = nullptr;

// Keeps debug lines among the events; every other message goes on as before.
void recordDebugLines(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtDebugMsg)
        events << message;
    else if (previousHandler)
        previousHandler(type, context, message);
}

// A clock window that notes each of its paints (transparent frame or face) among the events.
class RecordingFloatWindow : public FloatWindow
{
    Q_OBJECT

public:
    RecordingFloatWindow()
        : FloatWindow(nullptr)
    { }

signals:
    void painted(bool transparentFrame);

protected:
    void paintEvent(QPaintEvent* event) override
    {
        FloatWindow::paintEvent(event);
        events << (isTransparent() ? QStringLiteral("paint transparent") : QStringLiteral("paint face"));
        emit painted(isTransparent());
    }
};

QString image(const char* family, const QString& character)
{
    return QStringLiteral("res:images/float/%1_%2.png").arg(QLatin1String(family), character);
}

QImage render(FloatWindow& window)
{
    return window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// Clears what the window shows on the screen to transparent (black where the screen has no alpha).
void clearScreenOf(QWidget& window)
{
    QBackingStore* store = window.backingStore();
    const QRect all(QPoint(0, 0), window.size());
    store->beginPaint(all);
    QPainter painter(store->paintDevice());
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(all, Qt::transparent);
    painter.end();
    store->endPaint();
    store->flush(all);
}

// The smallest rectangle holding every pixel in which the two images differ.
QRect difference(const QImage& a, const QImage& b)
{
    QRect changed;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                changed |= QRect(x, y, 1, 1);
        }
    }
    return changed;
}

} // namespace

class TestFloatWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void construction();
    void temperature_data();
    void temperature();
    void clockFace_data();
    void clockFace();
    void iconMap_data();
    void iconMap();
    void iconMapHasNoOtherEntries();
    void scaledLength_data();
    void scaledLength();
    void loadScaledPixmap_data();
    void loadScaledPixmap();
    void firstTickPaintsTheTransparentFrameThenTheFace();
    void refreshDuringATransitionStartsNoSecondOne();
    void clockLineRefreshesWithoutEnd();
    void renderOfTheFace();
    void partsAreDrawnInTheirPlaces_data();
    void partsAreDrawnInTheirPlaces();
    void faceMatchesItsReference_data();
    void faceMatchesItsReference();
    void dragFollowsAnyHeldButton_data();
    void dragFollowsAnyHeldButton();
    void cursorOnEnterAndLeave();

private:
    std::unique_ptr<buildconfig::ScopedOverride> values;
};

void TestFloatWindow::initTestCase()
{
    registerShippedPages();
    // The application's default font, which the face's texts use: the CJK font.
    QApplication::setFont(QFont(faceFont));
    QVERIFY2(faceFontNames().contains(QFontInfo(QApplication::font()).family()),
        "the font of fonts-wqy-microhei is missing (bash scripts/install-deps installs it)");
    // The clock loop does not come round during a test unless the test shortens it; the
    // transition and every tick take a millisecond.
    buildconfig::Values v = buildconfig::builtIn();
    v.clockRefreshMs = 3600000;
    v.clockTransitionMs = 1;
    v.timeLineTickMs = 1;
    values = std::make_unique<buildconfig::ScopedOverride>(v);
    previousHandler = qInstallMessageHandler(recordDebugLines);
}

void TestFloatWindow::init()
{
    events.clear();
}

void TestFloatWindow::cleanupTestCase()
{
    qInstallMessageHandler(previousHandler);
}

void TestFloatWindow::construction()
{
    FloatWindow window(nullptr);
    QVERIFY(window.isWindow());
    QCOMPARE(window.windowFlags() & (Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
        Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    QVERIFY(window.testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(window.size(), QSize(320, 320));
    QCOMPARE(window.minimumSize(), QSize(320, 320));
    QCOMPARE(window.maximumSize(), QSize(320, 320));
    QCOMPARE(window.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(window.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        QCOMPARE(window.palette().brush(group, QPalette::Window).color().alpha(), 0);

    // The constructor's own refresh has started the first transition.
    QVERIFY(window.isTransparent());
    QCOMPARE(events.first(), QStringLiteral("timeline update 0"));
    QCOMPARE(window.temperatureImages(), (QStringList{image("79_centigrade", "0"), image("79_centigrade", "0")}));
    QVERIFY(!window.cityName().isEmpty());

    // A parent makes it a child widget: the flags carry no window type.
    QWidget parent;
    FloatWindow child(&parent);
    QVERIFY(!child.isWindow());
}

void TestFloatWindow::temperature_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("tens");
    QTest::addColumn<int>("units");

    QTest::newRow("one digit") << "{\"t\":\"7\",\"icon\":\"01\"}" << 0 << 7;
    QTest::newRow("three digits") << "{\"t\":\"123\"}" << 1 << 2;
    QTest::newRow("leading zeros") << "{\"t\":\"007\"}" << 0 << 7;
    QTest::newRow("two digits") << "{\"name\":\"北京\",\"t\":\"26\"}" << 2 << 6;
    QTest::newRow("largest int") << "{\"t\":\"2147483647\"}" << 2 << 1;
    QTest::newRow("does not fit an int") << "{\"t\":\"2147483648\"}" << 0 << 0;
    QTest::newRow("far too many digits") << "{\"t\":\"99999999999999999999\"}" << 0 << 0;
    QTest::newRow("minus sign") << "{\"t\":\"-5\"}" << 0 << 0;
    QTest::newRow("no match") << "{\"temp\":\"12\"}" << 0 << 0;
    QTest::newRow("key in capitals") << "{\"T\":\"12\"}" << 0 << 0;
    QTest::newRow("space after the colon") << "{\"t\": \"12\"}" << 0 << 0;
    QTest::newRow("empty") << "" << 0 << 0;
    QTest::newRow("first match counts") << "{\"t\":\"3\",\"later\":{\"t\":\"45\"}}" << 0 << 3;
    QTest::newRow("digits end the capture") << "{\"t\":\"4x5\"}" << 0 << 4;
    QTest::newRow("other scripts' digits do not count") << QStringLiteral("{\"t\":\"\u0663\u0664\"}") << 0 << 0;
}

void TestFloatWindow::temperature()
{
    QFETCH(QString, text);
    QFETCH(int, tens);
    QFETCH(int, units);

    FloatWindow window(nullptr);
    window.update_temperator("{\"t\":\"98\"}");
    window.update_temperator(text);
    QCOMPARE(window.temperatureImages(),
        (QStringList{image("79_centigrade", QString::number(tens)), image("79_centigrade", QString::number(units))}));
}

void TestFloatWindow::clockFace_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<int>("frame");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("digits");

    QTest::newRow("morning") << QDateTime(QDate(2027, 1, 3), QTime(9, 5, 59)) << 1 << "01.03"
                             << "0905";
    QTest::newRow("midnight") << QDateTime(QDate(2026, 3, 7), QTime(0, 0)) << 2 << "03.07"
                              << "0000";
    QTest::newRow("last minute of the year") << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 999)) << 0 << "12.31"
                                             << "2359";
    QTest::newRow("two-digit month and day") << QDateTime(QDate(2026, 10, 10), QTime(10, 10)) << 1 << "10.10"
                                             << "1010";
    QTest::newRow("afternoon") << QDateTime(QDate(2026, 6, 21), QTime(18, 47)) << 2 << "06.21"
                               << "1847";
}

void TestFloatWindow::clockFace()
{
    QFETCH(QDateTime, now);
    QFETCH(int, frame);
    QFETCH(QString, date);
    QFETCH(QString, digits);

    FloatWindow window(nullptr);
    int reads = 0;
    window.setClock([&reads, now] {
        ++reads;
        return now;
    });
    events.clear();
    window.update_datetime(frame);

    QCOMPARE(reads, 1);
    QCOMPARE(events, QStringList{QStringLiteral("timeline update %1").arg(frame)});
    QCOMPARE(window.shownDate(), date);
    QCOMPARE(window.clockImages(),
        (QStringList{image("72_clock_hd", digits.mid(0, 1)), image("73_clock_hu", digits.mid(1, 1)),
            image("74_clock_md", digits.mid(2, 1)), image("75_clock_mu", digits.mid(3, 1))}));
    QVERIFY(window.isTransparent());

    // The same rule as a function of the time alone.
    const floatclock::ClockFace face = floatclock::clockFace(now);
    QCOMPARE(face.dateText, date);
    QCOMPARE((QStringList{face.hourTensImage, face.hourUnitsImage, face.minuteTensImage, face.minuteUnitsImage}),
        window.clockImages());
}

void TestFloatWindow::iconMap_data()
{
    QTest::addColumn<QString>("image");
    QTest::addColumn<QStringList>("codes");

    QTest::newRow("01") << "01" << QStringList{"00"};
    QTest::newRow("02") << "02" << QStringList{"03"};
    QTest::newRow("03") << "03" << QStringList{"01"};
    QTest::newRow("04") << "04" << QStringList{"02"};
    QTest::newRow("05") << "05" << QStringList{"31"};
    QTest::newRow("06") << "06" << QStringList{"20"};
    QTest::newRow("07") << "07" << QStringList{"11", "12"};
    QTest::newRow("08") << "08" << QStringList{"07", "08", "21", "22", "24"};
    QTest::newRow("09") << "09" << QStringList{"09", "10", "23", "25", "32"};
    QTest::newRow("10") << "10" << QStringList{"04", "05"};
    QTest::newRow("11") << "11" << QStringList{"06", "13", "14", "15", "26", "27"};
    QTest::newRow("12") << "12" << QStringList{"16", "17", "19", "28", "33"};
    QTest::newRow("17") << "17" << QStringList{"29", "30", "53"};
}

void TestFloatWindow::iconMap()
{
    QFETCH(QString, image);
    QFETCH(QStringList, codes);

    FloatWindow window(nullptr);
    const QString path = QStringLiteral("res:images/float/71_live_weather_%1.png").arg(image);
    QVERIFY2(QFile::exists(path), qPrintable(path));
    for (const QString& code : codes)
        QCOMPARE(window.icons().value(QStringLiteral("icon_weather_day_%1.png").arg(code)), path);
    QCOMPARE(window.icons().keys(path).size(), codes.size());
}

void TestFloatWindow::iconMapHasNoOtherEntries()
{
    FloatWindow window(nullptr);
    QCOMPARE(window.icons().size(), 34);
    QVERIFY(!window.icons().contains("icon_weather_day_18.png"));
    QStringList expectedKeys;
    for (int code = 0; code <= 33; ++code) {
        if (code != 18)
            expectedKeys << QStringLiteral("icon_weather_day_%1.png").arg(code, 2, 10, QLatin1Char('0'));
    }
    expectedKeys << "icon_weather_day_53.png";
    QCOMPARE(window.icons().keys(), expectedKeys);
}

void TestFloatWindow::scaledLength_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("scaled");

    QTest::newRow("0") << 0 << 0;
    QTest::newRow("10 (6.99999988)") << 10 << 6;
    QTest::newRow("28") << 28 << 19;
    QTest::newRow("56") << 56 << 39;
    QTest::newRow("100 (69.9999988, not 70)") << 100 << 69;
    QTest::newRow("120") << 120 << 83;
    QTest::newRow("200") << 200 << 139;
    QTest::newRow("320") << 320 << 223;
}

void TestFloatWindow::scaledLength()
{
    QFETCH(int, length);
    QFETCH(int, scaled);
    QCOMPARE(floatclock::scaledLength(length), scaled);
}

void TestFloatWindow::loadScaledPixmap_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");

    // Every image the face draws, at the size its place on the face leaves it.
    QTest::newRow("background") << "res:images/float/70_static_image.png" << QSize(223, 223);
    QTest::newRow("weather") << "res:images/float/71_live_weather_02.png" << QSize(83, 83);
    QTest::newRow("hour tens") << image("72_clock_hd", "2") << QSize(39, 59);
    QTest::newRow("hour units") << image("73_clock_hu", "3") << QSize(39, 59);
    QTest::newRow("minute tens") << image("74_clock_md", "5") << QSize(39, 59);
    QTest::newRow("minute units") << image("75_clock_mu", "9") << QSize(39, 59);
    QTest::newRow("temperature digit") << image("79_centigrade", "7") << QSize(13, 28);
    QTest::newRow("degree sign") << image("79_centigrade", "c") << QSize(19, 29);
    QTest::newRow("missing") << "res:images/float/none.png" << QSize(0, 0);
    QTest::newRow("null character in the name") << image("79_centigrade", QString(QChar())) << QSize(0, 0);
}

void TestFloatWindow::loadScaledPixmap()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    const QPixmap pixmap = floatclock::loadScaledPixmap(path);
    QCOMPARE(pixmap.size(), size);
    QCOMPARE(pixmap.isNull(), size.isEmpty());
}

void TestFloatWindow::firstTickPaintsTheTransparentFrameThenTheFace()
{
    RecordingFloatWindow window;
    QVERIFY(window.isTransparent());
    QSignalSpy painted(&window, &RecordingFloatWindow::painted);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY_WITH_TIMEOUT(!painted.isEmpty() && !painted.last().first().toBool(), waitMs);

    // The transition's first tick switched to the transparent frame, its end back to the face;
    // until then every paint (the window system's first among them) came out transparent.
    const int trans = events.indexOf("drawing trans");
    const int real = events.indexOf("drawing real");
    QVERIFY(trans >= 0 && real > trans);
    QCOMPARE(events.count("drawing real"), 1);
    QVERIFY(events.indexOf("paint face") > real);
    QVERIFY(!window.isTransparent());
}

void TestFloatWindow::refreshDuringATransitionStartsNoSecondOne()
{
    RecordingFloatWindow window;
    QSignalSpy painted(&window, &RecordingFloatWindow::painted);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY_WITH_TIMEOUT(!painted.isEmpty() && !painted.last().first().toBool(), waitMs);

    events.clear();
    painted.clear();
    window.update_datetime(1);
    QVERIFY(window.isTransparent());
    window.update_datetime(2); // under way: only the digits change
    QTRY_VERIFY_WITH_TIMEOUT(!painted.isEmpty() && !painted.last().first().toBool(), waitMs);
    // One transition: whatever transparent frames it painted (a restarted line also reports its
    // return to frame 0), it ends in the transparent frame and then the face, once.
    QStringList withoutTransparentFrames = events;
    withoutTransparentFrames.removeAll("drawing trans");
    withoutTransparentFrames.removeAll("paint transparent");
    QCOMPARE(withoutTransparentFrames,
        (QStringList{"timeline update 1", "timeline update 2", "drawing real", "paint face"}));
    const int real = events.indexOf("drawing real");
    QVERIFY(real >= 2);
    QCOMPARE(events.mid(real - 2), (QStringList{"drawing trans", "paint transparent", "drawing real", "paint face"}));
}

void TestFloatWindow::clockLineRefreshesWithoutEnd()
{
    buildconfig::Values v = buildconfig::values();
    v.clockRefreshMs = 20;
    buildconfig::ScopedOverride shortLoop(v);

    FloatWindow window(nullptr);
    int reads = 0;
    window.setClock([&reads] {
        ++reads;
        return QDateTime(QDate(2026, 5, 4), QTime(12, 34));
    });
    // A loop changes the frame a few times (0 to 2 and back): more reads than one loop gives
    // show that the line runs on.
    QTRY_VERIFY_WITH_TIMEOUT(reads >= 8, waitMs);
    QCOMPARE(window.shownDate(), QStringLiteral("05.04"));
    QVERIFY(events.contains("timeline update 1"));
    QVERIFY(events.contains("timeline update 2"));
}

void TestFloatWindow::renderOfTheFace()
{
    FloatWindow window(nullptr);

    // A paint while the transition is pending draws nothing visible.
    QVERIFY(window.isTransparent());
    const QImage pending = render(window);
    QCOMPARE(pending.size(), QSize(320, 320));
    for (int y = 0; y < pending.height(); ++y) {
        for (int x = 0; x < pending.width(); ++x)
            QCOMPARE(qAlpha(pending.pixel(x, y)), 0);
    }

    window._draw_real();
    QVERIFY(!window.isTransparent());
    const QImage face = render(window);
    // The background, drawn at 70 %: 223 pixels of the 320 wide and high.
    QVERIFY(qAlpha(face.pixel(100, 110)) > 128);
    QVERIFY(qAlpha(face.pixel(215, 100)) > 128);
    QVERIFY(qAlpha(face.pixel(100, 215)) > 128);
    QCOMPARE(qAlpha(face.pixel(227, 100)), 0);
    QCOMPARE(qAlpha(face.pixel(100, 227)), 0);
    QCOMPARE(qAlpha(face.pixel(300, 300)), 0);

    window._draw_trans();
    QCOMPARE(render(window), pending);
}

void TestFloatWindow::partsAreDrawnInTheirPlaces_data()
{
    QTest::addColumn<QDateTime>("before");
    QTest::addColumn<QDateTime>("after");
    QTest::addColumn<int>("temperatureBefore");
    QTest::addColumn<int>("temperatureAfter");
    QTest::addColumn<QRect>("place");

    const QDate day(2026, 3, 7);
    // Where each part may change the face: its images at their points, drawn at 70 %.
    QTest::newRow("temperature digits") << QDateTime(day, QTime(9, 5)) << QDateTime(day, QTime(9, 5)) << 12 << 78
                                        << QRect(42, 136, 58 + 14 - 42, 29);
    QTest::newRow("clock digits") << QDateTime(day, QTime(9, 5)) << QDateTime(day, QTime(18, 47)) << 12 << 12
                                  << QRect(14, 31, 155 + 39 - 14, 58);
    QTest::newRow("date") << QDateTime(day, QTime(9, 5)) << QDateTime(QDate(2026, 12, 28), QTime(9, 5)) << 12 << 12
                          << QRect(72, 0, 120, 34);
}

void TestFloatWindow::partsAreDrawnInTheirPlaces()
{
    QFETCH(QDateTime, before);
    QFETCH(QDateTime, after);
    QFETCH(int, temperatureBefore);
    QFETCH(int, temperatureAfter);
    QFETCH(QRect, place);

    // No event loop runs: the constructor's transition never ticks, and the test moves between
    // the two drawing modes itself.
    FloatWindow window(nullptr);
    const auto faceAt = [&window](const QDateTime& now, int temperature) {
        window.setClock([now] { return now; });
        window._draw_trans();
        window.update_datetime(0);
        window.update_temperator(QStringLiteral("{\"t\":\"%1\"}").arg(temperature));
        window._draw_real();
        return render(window);
    };
    const QRect changed = difference(faceAt(before, temperatureBefore), faceAt(after, temperatureAfter));
    QVERIFY(!changed.isEmpty());
    QVERIFY2(place.contains(changed),
        qPrintable(QStringLiteral("changed %1,%2 %3x%4")
                       .arg(changed.x())
                       .arg(changed.y())
                       .arg(changed.width())
                       .arg(changed.height())));
}

void TestFloatWindow::faceMatchesItsReference_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("weather"); // the text update_temperator is given
    QTest::addColumn<QString>("reference");

    // The weather code in the text leaves the weather image as it is.
    QTest::newRow("09:05 on 3 March, 7 degrees, code 00")
        << QDateTime(QDate(2026, 3, 3), QTime(9, 5)) << R"({"t":"7","icon":"00"})"
        << "face-0905-7.png";
    QTest::newRow("18:47 on 28 December, 23 degrees, code 29")
        << QDateTime(QDate(2026, 12, 28), QTime(18, 47)) << R"({"t":"23","icon":"29"})"
        << "face-1847-23.png";
}

void TestFloatWindow::faceMatchesItsReference()
{
    QFETCH(QDateTime, now);
    QFETCH(QString, weather);
    QFETCH(QString, reference);

    // The window on the screen shows its first face, at another time and 0 degrees.
    RecordingFloatWindow window;
    window.setClock([] { return QDateTime(QDate(2026, 1, 1), QTime(0, 0)); });
    QSignalSpy painted(&window, &RecordingFloatWindow::painted);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY_WITH_TIMEOUT(!painted.isEmpty() && !painted.last().first().toBool(), waitMs);

    // The screen is cleared first, as a desktop that composes translucent windows clears what
    // they paint on (the offscreen platform keeps the earlier content). Then a refresh as the time
    // lines make it; the screen is read before the event loop runs again, so it shows what the
    // two repaints put there at once.
    clearScreenOf(window);
    window.setClock([now] { return now; });
    window.update_temperator(weather);
    window._draw_trans();
    window.update_datetime(1);
    window._draw_real();
    const QImage shown = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(shown.size(), QSize(320, 320));

    const QString referenceFile = referenceDir + QLatin1Char('/') + reference;
    if (updateReferences)
        QVERIFY2(QDir().mkpath(referenceDir) && shown.save(referenceFile), qPrintable(referenceFile));
    const QImage expected = QImage(referenceFile).convertToFormat(QImage::Format_ARGB32);
    QVERIFY2(!expected.isNull(), qPrintable(referenceFile + QStringLiteral(" is missing")));
    if (shown != expected) {
        const QString seen = QDir::temp().filePath(
            QStringLiteral("tst_floatwindow-%1-%2").arg(QCoreApplication::applicationPid()).arg(reference));
        shown.save(seen);
        const QRect changed = difference(shown, expected);
        QFAIL(qPrintable(QStringLiteral("the face differs from %1 within %2,%3 %4x%5 (seen: %6)")
                             .arg(referenceFile)
                             .arg(changed.x())
                             .arg(changed.y())
                             .arg(changed.width())
                             .arg(changed.height())
                             .arg(seen)));
    }
}

void TestFloatWindow::dragFollowsAnyHeldButton_data()
{
    QTest::addColumn<bool>("leftPress");
    QTest::addColumn<int>("otherPress");
    QTest::addColumn<int>("held");
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<QPoint>("moved");

    // The window starts at (100, 80); a left press grabs it 30, 10 inside; the pointer then moves
    // to (145, 97).
    const int none = Qt::NoButton;
    QTest::newRow("left drag") << true << none << int(Qt::LeftButton) << QPoint(30, 10) << QPoint(115, 87);
    QTest::newRow("right held after a left press")
        << true << none << int(Qt::RightButton) << QPoint(30, 10) << QPoint(115, 87);
    QTest::newRow("right press keeps the left offset")
        << true << int(Qt::RightButton) << int(Qt::RightButton) << QPoint(30, 10) << QPoint(115, 87);
    QTest::newRow("right press alone: offset 0, 0")
        << false << int(Qt::RightButton) << int(Qt::RightButton) << QPoint(0, 0) << QPoint(145, 97);
    QTest::newRow("middle held, no press") << false << none << int(Qt::MiddleButton) << QPoint(0, 0) << QPoint(145, 97);
    QTest::newRow("no button held") << true << none << none << QPoint(30, 10) << QPoint(100, 80);
}

void TestFloatWindow::dragFollowsAnyHeldButton()
{
    QFETCH(bool, leftPress);
    QFETCH(int, otherPress);
    QFETCH(int, held);
    QFETCH(QPoint, offset);
    QFETCH(QPoint, moved);

    FloatWindow window(nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.move(100, 80);
    QCOMPARE(window.frameGeometry().topLeft(), QPoint(100, 80));

    if (leftPress)
        sendMouseAtGlobal(&window, QEvent::MouseButtonPress, QPoint(130, 90), Qt::LeftButton, Qt::LeftButton);
    if (otherPress != Qt::NoButton) {
        const auto button = Qt::MouseButton(otherPress);
        sendMouseAtGlobal(&window, QEvent::MouseButtonPress, QPoint(190, 170), button, button);
    }
    QCOMPARE(window.dragOffset(), offset);

    sendMouseAtGlobal(&window, QEvent::MouseMove, QPoint(145, 97), Qt::NoButton, Qt::MouseButtons(held));
    QCOMPARE(window.frameGeometry().topLeft(), moved);
}

void TestFloatWindow::cursorOnEnterAndLeave()
{
    FloatWindow window(nullptr);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&window, &enter);
    QCOMPARE(window.cursor().shape(), Qt::PointingHandCursor);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&window, &leave);
    QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
    QApplication::sendEvent(&window, &enter);
    QCOMPARE(window.cursor().shape(), Qt::PointingHandCursor);
}

int main(int argc, char** argv)
{
    // The fonts as the test's own configuration says, whatever the user's says.
    qputenv("FONTCONFIG_FILE", NIMBRA_TESTS_DIR "/floatwindow/fonts.conf");
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    QStringList arguments = app.arguments();
    updateReferences = arguments.removeAll(QStringLiteral("--update-references")) > 0;
    TestFloatWindow test;
    return QTest::qExec(&test, arguments);
}

#include "tst_floatwindow.moc"
