/*
 * Table-driven QtTest checks of the main view's pure decisions in mainviewrules: whether stored
 * init info is still fresh, splitting a subscription list into its element texts, building share
 * addresses, and whether mouse presses and moves pass through while a pop-up or modal is open.
 * Each test slot has a matching _data slot that declares named columns and adds rows. QtTest runs
 * the test slot once per row, and QFETCH reads each column by name. The share test overrides the
 * share base addresses in buildconfig, so its expected addresses do not depend on the real
 * configuration.
 */
#include "buildconfig.h"
#include "mainviewrules.h"

#include <QUrlQuery>
#include <QtTest>

// The main view's pure decisions as tables.
class TestMainViewRules : public QObject
{
    Q_OBJECT

private slots:
    void initInfoFreshness_data();
    void initInfoFreshness();
    void subscriptionList_data();
    void subscriptionList();
    void shareAddressCarriesBothTextsUnchanged_data();
    void shareAddressCarriesBothTextsUnchanged();
    void unknownShareServiceGivesNoAddress_data();
    void unknownShareServiceGivesNoAddress();
    void pressPassThrough_data();
    void pressPassThrough();
    void movePassThrough_data();
    void movePassThrough();
};

void TestMainViewRules::initInfoFreshness_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("ageSecs");
    QTest::addColumn<bool>("validTime");
    QTest::addColumn<bool>("fresh");

    QTest::newRow("just stored") << "{}" << qint64(0) << true << true;
    // 432000 seconds is 5 × 86400, and a row of exactly that age is still fresh, so the bound is
    // inclusive; one second more makes it stale.
    QTest::newRow("exactly five days") << "{}" << qint64(432000) << true << true;
    QTest::newRow("one second older") << "{}" << qint64(432001) << true << false;
    // A negative age puts storedAt one day after now, and this row expects it to count as fresh.
    QTest::newRow("in the future") << "{}" << qint64(-86400) << true << true;
    // Empty text is stale even at age zero, and an invalid time is stale even with text.
    QTest::newRow("empty text") << "" << qint64(0) << true << false;
    QTest::newRow("no time") << "{}" << qint64(0) << false << false;
}

void TestMainViewRules::initInfoFreshness()
{
    QFETCH(QString, text);
    QFETCH(qint64, ageSecs);
    QFETCH(bool, validTime);
    QFETCH(bool, fresh);

    // A fixed now keeps every row independent of the real clock.
    const QDateTime now(QDate(2024, 5, 20), QTime(14, 0, 0));
    // addSecs with the age moves storedAt back from now. Rows that set validTime to false pass a
    // default-constructed, invalid QDateTime.
    const QDateTime storedAt = validTime ? now.addSecs(-ageSecs) : QDateTime();
    QCOMPARE(mainviewrules::initInfoIsFresh(text, storedAt, now), fresh);
}

void TestMainViewRules::subscriptionList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isList");
    QTest::addColumn<QStringList>("parts");

    const QString beijing = R"({"areaid":"101010100","name":"北京","lat":39.9042,"lng":116.4074})";
    const QString guangzhou = R"({"areaid":"101280101","name":"广州","lat":23.1291,"lng":113.2644})";
    QTest::newRow("two places") << "[" + beijing + "," + guangzhou + "]" << true << QStringList{beijing, guangzhou};
    QTest::newRow("one place") << "[" + beijing + "]" << true << QStringList{beijing};
    QTest::newRow("empty array") << "[]" << true << QStringList();
    // Each element comes back exactly as written: the key order b before a, the space after the
    // comma and the 2.50 all stay, so elements are cut from the text rather than re-serialized.
    QTest::newRow("kept as received") << R"([{"b":1, "a":2.50},{"c":"x"}])" << true
                                      << QStringList{R"({"b":1, "a":2.50})", R"({"c":"x"})"};
    // White space around the array is accepted, and each element text still matches exactly.
    QTest::newRow("white space around") << " [" + beijing + "]\n" << true << QStringList{beijing};
    // A lone object, empty text, an unterminated array and non-JSON all give no value, not an
    // empty list.
    QTest::newRow("object") << beijing << false << QStringList();
    QTest::newRow("empty text") << "" << false << QStringList();
    QTest::newRow("cut short") << "[" + beijing << false << QStringList();
    QTest::newRow("garbage") << "not a list" << false << QStringList();
}

void TestMainViewRules::subscriptionList()
{
    QFETCH(QString, text);
    QFETCH(bool, isList);
    QFETCH(QStringList, parts);

    const auto result = mainviewrules::splitSubscriptionList(text);
    // The result is checked for a value first. The parts are compared only when a list is
    // expected, because dereferencing an empty result would be invalid.
    QCOMPARE(result.has_value(), isList);
    if (isList)
        QCOMPARE(*result, parts);
}

void TestMainViewRules::shareAddressCarriesBothTextsUnchanged_data()
{
    QTest::addColumn<int>("shareType");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QByteArray>("encoded");

    // Service 1 takes the shareUrl1 base and appends /share/share.php, with title before url in
    // the query.
    QTest::newRow("service 1 plain")
        << 1 << "sunny"
        << "http://w.example/a"
        << QByteArray("http://one.example/share/share.php?title=sunny&url=http%3A%2F%2Fw.example%2Fa");
    // The query delimiters & # = + % are percent-encoded in both values, for example & as %26, so
    // neither text can split or end the query early.
    QTest::newRow("service 2 delimiters")
        << 2 << "a&b#c=d+e%f"
        << "http://w.example/?x=1&y=2#top"
        << QByteArray("https://two.example/share/share.php?title=a%26b%23c%3Dd%2Be%25f"
                      "&url=http%3A%2F%2Fw.example%2F%3Fx%3D1%26y%3D2%23top");
    // Spaces become %20 rather than +, and an empty url still leaves a bare "url=" item.
    QTest::newRow("blanks") << 1 << " a  b "
                            << "" << QByteArray("http://one.example/share/share.php?title=%20a%20%20b%20&url=");
    // CJK text is percent-encoded as its UTF-8 bytes, so 北 becomes %E5%8C%97.
    QTest::newRow("CJK") << 2 << "北京 暴雨"
                         << "http://w.example/北京"
                         << QByteArray(
                                "https://two.example/share/share.php?title=%E5%8C%97%E4%BA%AC%20%E6%9A%B4%E9%9B%A8"
                                "&url=http%3A%2F%2Fw.example%2F%E5%8C%97%E4%BA%AC");
}

void TestMainViewRules::shareAddressCarriesBothTextsUnchanged()
{
    QFETCH(int, shareType);
    QFETCH(QString, content);
    QFETCH(QString, url);
    QFETCH(QByteArray, encoded);

    buildconfig::Values values = buildconfig::values();
    values.shareUrl1 = QStringLiteral("http://one.example");
    values.shareUrl2 = QStringLiteral("https://two.example");
    // The override lives until the end of the slot, so shareAddress sees the two example bases set
    // just above.
    const buildconfig::ScopedOverride override(values);

    const QUrl address = mainviewrules::shareAddress(shareType, content, url);
    QVERIFY(address.isValid());
    QCOMPARE(address.toEncoded(), encoded);
    // Decoding the query fully must give back both original texts, which checks that the encoding
    // round-trips.
    const QUrlQuery query(address);
    QCOMPARE(query.queryItemValue(QStringLiteral("title"), QUrl::FullyDecoded), content);
    QCOMPARE(query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded), url);
}

void TestMainViewRules::unknownShareServiceGivesNoAddress_data()
{
    QTest::addColumn<int>("shareType");
    // Only types 1 and 2 appear with addresses above; these rows expect an empty QUrl for 0, 3 and
    // -1.
    QTest::newRow("0") << 0;
    QTest::newRow("3") << 3;
    QTest::newRow("-1") << -1;
}

void TestMainViewRules::unknownShareServiceGivesNoAddress()
{
    QFETCH(int, shareType);
    QVERIFY(mainviewrules::shareAddress(shareType, QStringLiteral("a"), QStringLiteral("b")).isEmpty());
}

void TestMainViewRules::pressPassThrough_data()
{
    QTest::addColumn<bool>("popupOpen");
    QTest::addColumn<bool>("modalOpen");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<bool>("passes");

    QTest::newRow("neither open") << false << false << QPoint(300, 10) << false;
    // These rows set the strip edges: y 20 passes and y 21 does not; x 670 passes and x 671 does
    // not, with 0,0 inside.
    QTest::newRow("pop-up, y 20") << true << false << QPoint(300, 20) << true;
    QTest::newRow("pop-up, y 21") << true << false << QPoint(300, 21) << false;
    QTest::newRow("pop-up, corner 0 0") << true << false << QPoint(0, 0) << true;
    QTest::newRow("pop-up, x 670") << true << false << QPoint(670, 5) << true;
    QTest::newRow("pop-up, x 671") << true << false << QPoint(671, 5) << false;
    // With a modal open, points just left of x 40, right of x 620, above y 60 or below y 420 pass.
    // The corners 40,60 and 620,420 are held, so the dialog bounds are inclusive.
    QTest::newRow("modal, 39 100") << false << true << QPoint(39, 100) << true;
    QTest::newRow("modal, 621 100") << false << true << QPoint(621, 100) << true;
    QTest::newRow("modal, 40 60") << false << true << QPoint(40, 60) << false;
    QTest::newRow("modal, 620 420") << false << true << QPoint(620, 420) << false;
    QTest::newRow("modal, 300 59") << false << true << QPoint(300, 59) << true;
    QTest::newRow("modal, 300 421") << false << true << QPoint(300, 421) << true;
    // With both open, only a point inside the dialog is held.
    QTest::newRow("both, in the strip") << true << true << QPoint(300, 10) << true;
    QTest::newRow("both, outside strip and dialog") << true << true << QPoint(10, 300) << true;
    QTest::newRow("both, in the dialog") << true << true << QPoint(300, 300) << false;
}

void TestMainViewRules::pressPassThrough()
{
    QFETCH(bool, popupOpen);
    QFETCH(bool, modalOpen);
    QFETCH(QPoint, pos);
    QFETCH(bool, passes);
    QCOMPARE(mainviewrules::pressPassesThrough(popupOpen, modalOpen, pos), passes);
}

void TestMainViewRules::movePassThrough_data()
{
    QTest::addColumn<bool>("popupOpen");
    QTest::addColumn<bool>("modalOpen");
    QTest::addColumn<bool>("passThrough");
    QTest::addColumn<bool>("passes");

    // A move passes through when nothing is open. Otherwise the rows expect it to follow the
    // earlier press's pass-through result.
    QTest::newRow("neither open") << false << false << false << true;
    QTest::newRow("pop-up, press outside") << true << false << false << false;
    QTest::newRow("pop-up, press passed") << true << false << true << true;
    QTest::newRow("modal, press inside") << false << true << false << false;
    QTest::newRow("modal, press passed") << false << true << true << true;
    QTest::newRow("both, press inside") << true << true << false << false;
}

void TestMainViewRules::movePassThrough()
{
    QFETCH(bool, popupOpen);
    QFETCH(bool, modalOpen);
    QFETCH(bool, passThrough);
    QFETCH(bool, passes);
    QCOMPARE(mainviewrules::movePassesThrough(popupOpen, modalOpen, passThrough), passes);
}

// QTEST_GUILESS_MAIN supplies main without a GUI application object. The moc include that follows
// is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestMainViewRules)
#include "tst_mainviewrules.moc"
