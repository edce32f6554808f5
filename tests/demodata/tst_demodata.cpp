/*
 * Tests check the byte texts the demo server builds from its area catalogue: the init catalogue,
 * one text per place, the joined subscription list, weather and debug weather, warnings and their
 * cancellation, the warning subscription echo, and JSON string escaping. Each text is parsed back
 * with QJsonDocument and its keys compared. Some texts are also compared byte for byte, because
 * the client splits the full list as plain text rather than as JSON. The fixed noon moment keeps
 * stamps, forecast dates and warning ids the same on every run.
 */
#include "demodata.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

// The demo server's texts follow docs/server-texts.md: the pages and the client rely on them.
class TestDemoData : public QObject
{
    Q_OBJECT

private slots:
    void initDataHoldsTheCatalogue();
    void placeTextsAreCanonical();
    void fullListSplitsBackIntoThePlaceTexts_data();
    void fullListSplitsBackIntoThePlaceTexts();
    void weatherTextsHoldEveryKey_data();
    void weatherTextsHoldEveryKey();
    void weatherDebugTextShowsTheAskedCode_data();
    void weatherDebugTextShowsTheAskedCode();
    void warningAndCancellationTexts();
    void warningSubscriptionEcho();
    void jsonStringsRoundTrip_data();
    void jsonStringsRoundTrip();

private:
    const QDateTime noon = QDateTime(QDate(2024, 1, 20), QTime(12, 30, 5));
};

namespace {

QJsonObject object(const QByteArray& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // Invalid JSON, or a document that is not an object, gives an empty object, so the later key
    // checks see missing keys and fail.
    return error.error == QJsonParseError::NoError ? document.object() : QJsonObject();
}

// The client's own split of the full list: brackets off, "},{" to "}|{", split at "|".
QStringList splitAsTheClientDoes(const QString& list)
{
    // Drops the first and last characters, the array brackets; for "[]" nothing is left and
    // SkipEmptyParts then yields no texts.
    QString inner = list.mid(1, list.size() - 2);
    // Only separators between objects are rewritten, which works because a place text never
    // contains "},{" or "|", as placeTextsAreCanonical checks.
    inner.replace(QStringLiteral("},{"), QStringLiteral("}|{"));
    return inner.split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
const QRegularExpression temperature(QStringLiteral("^-?\\d{1,2}$"));
// Accepts the two-digit codes 00 to 33 and 53; a single digit or 34 fails.
const QRegularExpression code(QStringLiteral("^(0\\d|1\\d|2\\d|3[0-3]|53)$"));

} // namespace

void TestDemoData::initDataHoldsTheCatalogue()
{
    const QJsonObject init = object(demo::initData());
    const QJsonArray areas = init.value(QStringLiteral("areas")).toArray();
    const QJsonArray kinds = init.value(QStringLiteral("emergencies")).toArray();
    // One area object per catalogue entry; the number of emergency kinds is fixed here at 14.
    QCOMPARE(areas.size(), demo::catalogue().size());
    QCOMPARE(kinds.size(), 14);
    QSet<QString> ids;
    for (const QJsonValue& value : areas) {
        const QJsonObject area = value.toObject();
        QVERIFY(!area.value(QStringLiteral("name")).toString().isEmpty());
        QVERIFY(area.value(QStringLiteral("lat")).isDouble());
        QVERIFY(area.value(QStringLiteral("lng")).isDouble());
        ids << area.value(QStringLiteral("areaid")).toString();
    }
    // Collecting into a set proves the area ids are unique: a duplicate would leave the set
    // smaller than the array.
    QCOMPARE(ids.size(), areas.size());
    QCOMPARE(kinds.at(1).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("暴雨"));
    QVERIFY(!demo::initData().contains(' '));
}

void TestDemoData::placeTextsAreCanonical()
{
    // findArea's result is dereferenced directly, so every id these tests use must be in the
    // catalogue.
    const demo::Area& beijing = *demo::findArea(QStringLiteral("101010100"));
    QCOMPARE(demo::placeText(beijing),
        QByteArray("{\"areaid\":\"101010100\",\"name\":\"北京\",\"lat\":39.9042,\"lng\":116.4074}"));
    for (const demo::Area& area : demo::catalogue()) {
        const QByteArray text = demo::placeText(area);
        // These checks are what the client's text split needs: a "},{" or "|" inside one place
        // text would cut it into pieces.
        QVERIFY(!text.contains("},{") && !text.contains('|') && !text.contains(' '));
        const QJsonObject parsed = object(text);
        // Coordinates must come back from the text exactly, compared as doubles.
        QCOMPARE(parsed.value(QStringLiteral("lat")).toDouble(), area.lat);
        QCOMPARE(parsed.value(QStringLiteral("lng")).toDouble(), area.lng);
        // Exactly four keys: areaid, name, lat and lng.
        QCOMPARE(parsed.keys().size(), 4);
    }
}

void TestDemoData::fullListSplitsBackIntoThePlaceTexts_data()
{
    QTest::addColumn<QStringList>("areaids");
    QTest::newRow("none") << QStringList();
    QTest::newRow("one") << QStringList{QStringLiteral("101280101")};
    QTest::newRow("three") << QStringList{
        QStringLiteral("101010100"), QStringLiteral("101340101"), QStringLiteral("101130101")};
}

void TestDemoData::fullListSplitsBackIntoThePlaceTexts()
{
    QFETCH(QStringList, areaids);
    QVector<demo::Area> areas;
    QStringList texts;
    for (const QString& id : areaids) {
        areas << *demo::findArea(id);
        texts << QString::fromUtf8(demo::placeText(areas.last()));
    }
    const QByteArray list = demo::subscriptionList(areas);
    // The list must be valid JSON and must also split back, in order, into the single place texts;
    // with no areas the split gives an empty list.
    QVERIFY(QJsonDocument::fromJson(list).isArray());
    QCOMPARE(splitAsTheClientDoes(QString::fromUtf8(list)), texts);
}

void TestDemoData::weatherTextsHoldEveryKey_data()
{
    QTest::addColumn<QString>("areaid");
    QTest::addColumn<QDateTime>("now");
    for (const char* id : {"101050101", "101310201", "101140101"}) {
        QTest::addRow("%s winter", id) << id << noon;
        // The second case sits one minute before midnight, so the forecast must still start from
        // that same date.
        QTest::addRow("%s summer night", id) << id << QDateTime(QDate(2024, 7, 31), QTime(23, 59));
    }
}

void TestDemoData::weatherTextsHoldEveryKey()
{
    QFETCH(QString, areaid);
    QFETCH(QDateTime, now);
    const demo::Area& area = *demo::findArea(areaid);
    const QByteArray text = demo::weatherText(area, now);
    QCOMPARE(text, demo::weatherText(area, now)); // the same every time
    const QJsonObject w = object(text);
    QCOMPARE(w.value(QStringLiteral("areaid")).toString(), areaid);
    QCOMPARE(w.value(QStringLiteral("lat")).toDouble(), area.lat);
    // t is a string of one or two digits with an optional minus sign; the raw text is printed on
    // failure.
    QVERIFY2(temperature.match(w.value(QStringLiteral("t")).toString()).hasMatch(), text.constData());
    QVERIFY(code.match(w.value(QStringLiteral("icon")).toString()).hasMatch());
    // The text key must equal weatherName for the icon code given in the same object.
    QCOMPARE(w.value(QStringLiteral("text")).toString(),
        demo::weatherName(w.value(QStringLiteral("icon")).toString().toInt()));
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{1,3}$"))
                .match(w.value(QStringLiteral("humidity")).toString())
                .hasMatch());
    QVERIFY(stamp.match(w.value(QStringLiteral("updated")).toString()).hasMatch());
    QVERIFY(w.value(QStringLiteral("wind")).toString().endsWith(QStringLiteral("级")));
    const QJsonArray forecast = w.value(QStringLiteral("forecast")).toArray();
    QCOMPARE(forecast.size(), 7);
    for (int day = 0; day < 7; ++day) {
        const QJsonObject f = forecast.at(day).toObject();
        // Day 0 is the date of now itself and day 6 is six days later, in ISO form.
        QCOMPARE(f.value(QStringLiteral("date")).toString(), now.date().addDays(day).toString(Qt::ISODate));
        QVERIFY(code.match(f.value(QStringLiteral("icon")).toString()).hasMatch());
        // Low must be strictly below high; equal values fail.
        QVERIFY(f.value(QStringLiteral("low")).toString().toInt() < f.value(QStringLiteral("high")).toString().toInt());
    }
}

void TestDemoData::weatherDebugTextShowsTheAskedCode_data()
{
    QTest::addColumn<int>("asked");
    QTest::addColumn<QString>("icon");
    QTest::newRow("thundershower") << 4 << "04";
    QTest::newRow("haze") << 53 << "53";
    // An asked code outside the accepted set falls back to "00", while a known one is zero-padded,
    // as 4 gives "04".
    QTest::newRow("unknown code") << 77 << "00";
}

void TestDemoData::weatherDebugTextShowsTheAskedCode()
{
    QFETCH(int, asked);
    QFETCH(QString, icon);
    // The first catalogue area is used; only the icon and the debug flag are checked.
    const QJsonObject w = object(demo::weatherDebugText(demo::catalogue().first(), noon, asked));
    QCOMPARE(w.value(QStringLiteral("icon")).toString(), icon);
    QCOMPARE(w.value(QStringLiteral("debug")).toBool(), true);
}

void TestDemoData::warningAndCancellationTexts()
{
    const demo::Area& area = *demo::findArea(QStringLiteral("101280601"));
    const demo::Warning warning = demo::makeWarning(area, QStringLiteral("01"), 4, noon);
    const QJsonObject w = object(demo::warningText(warning));
    // The id joins "W", the area id, the kind and the issue time's digits in year, month, day,
    // hour, minute, second order.
    QCOMPARE(w.value(QStringLiteral("id")).toString(), QStringLiteral("W-101280601-01-20240120123005"));
    QVERIFY(w.value(QStringLiteral("id")).toString().size() <= 64);
    QCOMPARE(w.value(QStringLiteral("name")).toString(), QStringLiteral("深圳"));
    QCOMPARE(w.value(QStringLiteral("kind")).toString(), QStringLiteral("01"));
    QCOMPARE(w.value(QStringLiteral("level")).toInt(), 4);
    QCOMPARE(w.value(QStringLiteral("title")).toString(), QStringLiteral("深圳气象台发布台风红色预警信号"));
    QVERIFY(w.value(QStringLiteral("text")).toString().contains(QStringLiteral("台风")));
    QCOMPARE(w.value(QStringLiteral("issued")).toString(), QStringLiteral("2024-01-20 12:30:05"));
    // A warning text has no cancel key; only cancellationText adds one.
    QVERIFY(!w.contains(QStringLiteral("cancel")));
    QCOMPARE(
        demo::cancellationText(warning.id), QByteArray("{\"id\":\"W-101280601-01-20240120123005\",\"cancel\":true}"));
}

void TestDemoData::warningSubscriptionEcho()
{
    QCOMPARE(demo::warningSubscriptionText({QStringLiteral("101010100")}, {QStringLiteral("01"), QStringLiteral("02")}),
        QByteArray("{\"areas\":[\"101010100\"],\"emergencies\":[\"01\",\"02\"]}"));
    // Empty inputs still give both keys, each with an empty array.
    QCOMPARE(demo::warningSubscriptionText({}, {}), QByteArray("{\"areas\":[],\"emergencies\":[]}"));
}

void TestDemoData::jsonStringsRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("quotes and backslash") << "say \"hi\" \\ 'there'";
    QTest::newRow("control characters") << QStringLiteral("a\nb\tc") + QChar(1);
    QTest::newRow("CJK and separators") << QStringLiteral("暴雨\u2028预警\u2029");
    QTest::newRow("markup") << "<script>alert(1)</script>";
}

void TestDemoData::jsonStringsRoundTrip()
{
    QFETCH(QString, text);
    const QByteArray literal = demo::jsonString(text);
    QVERIFY(literal.startsWith('"') && literal.endsWith('"'));
    // The literal is wrapped in brackets because QJsonDocument parses only an array or object at
    // the top level; the decoded string must equal the input exactly.
    QCOMPARE(QJsonDocument::fromJson("[" + literal + "]").array().first().toString(), text);
    // Two equal entries must both stay in the array.
    QCOMPARE(QJsonDocument::fromJson(demo::jsonStringArray({text, text})).array().size(), 2);
}

QTEST_MAIN(TestDemoData)
#include "tst_demodata.moc"
