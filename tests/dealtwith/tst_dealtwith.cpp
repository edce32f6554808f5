/*
 * Data-driven tests pin down two functions over a util::DealtWith pair of lists: ids holds plain
 * ids and levels holds "level:id" entries. isDealtWith is checked for a given id at the warning's
 * current level. recordDealtWith is checked for its return flag and for the exact lists it leaves
 * behind, then read back through isDealtWith so the two functions agree.
 */
#include "dealtwith.h"

#include <QtTest>

// What the user has dealt with, at which level, as tables: a warning raised above that level is
// new to the user; an id recorded without a level (older files) holds at every level; the stored
// ids stay plain ids, as older programs read them.
class TestDealtWith : public QObject
{
    Q_OBJECT

private slots:
    void isDealtWith_data();
    void isDealtWith();
    void record_data();
    void record();
};

void TestDealtWith::isDealtWith_data()
{
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QStringList>("levels");
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("levelNow");
    QTest::addColumn<bool>("expected");

    const QStringList none;
    // Each row gives the stored ids and levels, the id asked about, the warning's level now, and
    // whether it should count as dealt with.
    QTest::newRow("never dealt with") << none << none << "a" << 1 << false;
    QTest::newRow("dealt with at 1, raised to 4") << QStringList{"a"} << QStringList{"1:a"} << "a" << 4 << false;
    QTest::newRow("dealt with at 3, raised to 4") << QStringList{"a"} << QStringList{"3:a"} << "a" << 4 << false;
    QTest::newRow("dealt with at 3, the same level") << QStringList{"a"} << QStringList{"3:a"} << "a" << 3 << true;
    QTest::newRow("dealt with at 3, lowered") << QStringList{"a"} << QStringList{"3:a"} << "a" << 1 << true;
    QTest::newRow("an older file: no level, any level") << QStringList{"a"} << none << "a" << 4 << true;
    // The plain id list decides: a level entry whose id is absent from ids does not make the id
    // dealt with.
    QTest::newRow("a level whose id is not listed says nothing") << none << QStringList{"1:a"} << "a" << 1 << false;
    // Matching takes the whole id after the colon, so "1:ba" is no level for "a"; "a" then falls
    // back to the no-level case and holds at level 4.
    QTest::newRow("the level of another id") << QStringList{"a", "ba"} << QStringList{"1:ba"} << "a" << 4 << true;
    // The id "1:a" itself contains a colon: "2:1:a" must be read as level 2 of "1:a", so at level
    // 3 it is new, and the entry "1:a" belonging to "a" must not be taken for it.
    QTest::newRow("an id that looks like an entry")
        << QStringList{"1:a", "a"} << QStringList{"2:1:a", "1:a"} << "1:a" << 3 << false;
    // Neither "9" nor "x" is read as a level, so "a" behaves as recorded without one and holds
    // even at 4.
    QTest::newRow("an unreadable level counts as none")
        << QStringList{"a"} << QStringList{"9:a", "x:a"} << "a" << 4 << true;
    QTest::newRow("ids compare case-sensitively") << QStringList{"A"} << QStringList{"4:A"} << "a" << 1 << false;
    QTest::newRow("awkward id") << QStringList{"暴雨\n'x'"} << QStringList{"2:暴雨\n'x'"} << "暴雨\n'x'" << 2 << true;
}

void TestDealtWith::isDealtWith()
{
    QFETCH(QStringList, ids);
    QFETCH(QStringList, levels);
    QFETCH(QString, id);
    QFETCH(int, levelNow);
    QFETCH(bool, expected);
    // The braces build a util::DealtWith from the two lists in order, ids first.
    QCOMPARE(util::isDealtWith({ids, levels}, id, levelNow), expected);
}

void TestDealtWith::record_data()
{
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QStringList>("levels");
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QStringList>("idsAfter");
    QTest::addColumn<QStringList>("levelsAfter");

    const QStringList none;
    QTest::newRow("first time") << none << none << "a" << 2 << true << QStringList{"a"} << QStringList{"2:a"};
    QTest::newRow("appended after the others") << QStringList{"x", "y"} << QStringList{"1:y"} << "a" << 4 << true
                                               << QStringList{"x", "y", "a"} << QStringList{"1:y", "4:a"};
    QTest::newRow("raised: the level goes up, the id stays once")
        << QStringList{"a", "b"} << QStringList{"1:a", "2:b"} << "a" << 4 << true << QStringList{"a", "b"}
        << QStringList{"4:a", "2:b"};
    QTest::newRow("the same level again")
        << QStringList{"a"} << QStringList{"3:a"} << "a" << 3 << false << QStringList{"a"} << QStringList{"3:a"};
    QTest::newRow("a lower level never lowers it")
        << QStringList{"a"} << QStringList{"3:a"} << "a" << 1 << false << QStringList{"a"} << QStringList{"3:a"};
    // An id already listed without a level holds at every level, so recording changes nothing and
    // adds no level entry.
    QTest::newRow("an older file's id holds at any level: left as it is")
        << QStringList{"a"} << none << "a" << 4 << false << QStringList{"a"} << none;
    // A stray "4:a" with no matching id is replaced by the new level even though the new level is
    // lower.
    QTest::newRow("a level left without its id is replaced")
        << none << QStringList{"4:a"} << "a" << 1 << true << QStringList{"a"} << QStringList{"1:a"};
    // Level 7 is stored as 4, the highest level these tests use.
    QTest::newRow("a level out of range counts as the most severe")
        << none << none << "a" << 7 << true << QStringList{"a"} << QStringList{"4:a"};
}

void TestDealtWith::record()
{
    QFETCH(QStringList, ids);
    QFETCH(QStringList, levels);
    QFETCH(QString, id);
    QFETCH(int, level);
    QFETCH(bool, changed);
    QFETCH(QStringList, idsAfter);
    QFETCH(QStringList, levelsAfter);
    // recordDealtWith modifies record in place; the comparisons below read the lists it left.
    util::DealtWith record{ids, levels};
    QCOMPARE(util::recordDealtWith(record, id, level), changed);
    QCOMPARE(record.ids, idsAfter);
    QCOMPARE(record.levels, levelsAfter);
    // What was recorded reads back: the warning at that level is dealt with, above it it is not.
    if (changed) {
        // The read-back clamps the level to 4 as recording does, so the level-7 row checks at 4
        // and 5.
        QVERIFY(util::isDealtWith(record, id, std::min(level, 4)));
        QCOMPARE(util::isDealtWith(record, id, std::min(level, 4) + 1), false);
    }
}

QTEST_APPLESS_MAIN(TestDealtWith)
#include "tst_dealtwith.moc"
