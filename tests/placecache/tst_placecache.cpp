/*
 * Checks the key under which a place is cached and the conversion of a cache between a key-to-text
 * map and a list of stored strings. placeKey must join the area id, unchanged, with both
 * coordinates printed to eight decimals, using underscores. listToMap splits each string at its
 * first <SPER> into key and text, and mapToList joins the pairs back in key order, so a list
 * survives the round trip.
 */
#include "placecache.h"

#include <QtTest>

// The key of a place in the per-place caches and the stored form of those caches.
class TestPlaceCache : public QObject
{
    Q_OBJECT

private slots:
    void placeKey_data();
    void placeKey();
    void listToMap_data();
    void listToMap();
    void mapToListIsInKeyOrder();
};

void TestPlaceCache::placeKey_data()
{
    QTest::addColumn<QString>("areaid");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lng");
    QTest::addColumn<QString>("key");

    QTest::newRow("plain") << "A1" << 22.5 << 114.125 << "A1_22.50000000_114.12500000";
    QTest::newRow("negative") << "A1" << -33.8688 << 151.2093 << "A1_-33.86880000_151.20930000";
    QTest::newRow("zero") << "A1" << 0.0 << 0.0 << "A1_0.00000000_0.00000000";
    QTest::newRow("beyond eight decimals") << "A1" << 22.500000001 << 114.125 << "A1_22.50000000_114.12500000";
    // The eighth decimal is rounded, not cut: 1.123456789 gives 1.12345679, and -0.000000006 gives
    // -0.00000001 with its minus sign kept.
    QTest::newRow("eighth decimal rounded") << "A1" << 1.123456789 << -0.000000006 << "A1_1.12345679_-0.00000001";
    // Spaces, a slash, an underscore and non-ASCII letters in the area id go into the key as they
    // stand, with no escaping.
    QTest::newRow("area id unchanged") << " 北京/x_y " << 1.0 << 2.0 << " 北京/x_y _1.00000000_2.00000000";
    QTest::newRow("empty area id") << "" << 1.0 << 2.0 << "_1.00000000_2.00000000";
}

void TestPlaceCache::placeKey()
{
    QFETCH(QString, areaid);
    QFETCH(double, lat);
    QFETCH(double, lng);
    QFETCH(QString, key);
    QCOMPARE(::placeKey(areaid, lat, lng), key);
}

void TestPlaceCache::listToMap_data()
{
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QStringList>("keysAndTexts"); // key, text, key, text, ... in key order

    QTest::newRow("empty") << QStringList() << QStringList();
    QTest::newRow("one") << QStringList{"k<SPER>v"} << QStringList{"k", "v"};
    QTest::newRow("empty text") << QStringList{"k<SPER>"} << QStringList{"k", ""};
    QTest::newRow("empty key") << QStringList{"<SPER>v"} << QStringList{"", "v"};
    // Only the first separator splits; any later ones stay in the text.
    QTest::newRow("separator in text") << QStringList{"k<SPER>a<SPER>b<SPER>"} << QStringList{"k", "a<SPER>b<SPER>"};
    QTest::newRow("no separator skipped") << QStringList{"lonely", "k<SPER>v", ""} << QStringList{"k", "v"};
    // The separator is matched case-sensitively, so a lowercase one counts as none and the string
    // is dropped.
    QTest::newRow("case of separator") << QStringList{"k<sper>v"} << QStringList();
    QTest::newRow("later item wins") << QStringList{"k<SPER>old", "k<SPER>new"} << QStringList{"k", "new"};
    // QMap orders keys by UTF-16 code unit, so uppercase B comes before a and b.
    QTest::newRow("sorted by key") << QStringList{"b<SPER>2", "B<SPER>3", "a<SPER>1"}
                                   << QStringList{"B", "3", "a", "1", "b", "2"};
}

void TestPlaceCache::listToMap()
{
    QFETCH(QStringList, list);
    QFETCH(QStringList, keysAndTexts);

    const QMap<QString, QString> map = ::listToMap(list);
    QStringList flat;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        flat << it.key() << it.value();
    QCOMPARE(flat, keysAndTexts);
}

void TestPlaceCache::mapToListIsInKeyOrder()
{
    const QMap<QString, QString> map{{"b", "2"}, {"a", ""}, {"B", "x<SPER>y"}};
    const QStringList list = mapToList(map);
    QCOMPARE(list, (QStringList{"B<SPER>x<SPER>y", "a<SPER>", "b<SPER>2"}));
    // The text x<SPER>y comes back whole because only the first separator splits.
    QCOMPARE(::listToMap(list), map);
}

QTEST_GUILESS_MAIN(TestPlaceCache)
#include "tst_placecache.moc"
