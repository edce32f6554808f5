/*
 * Tests the rules that decide how warning windows share the screen, each through a data table.
 * admission tells whether an arriving id is already there, opens now or waits. admitted picks
 * which waiting ids open when places free up, and givingWay picks which open windows close for
 * more severe waiting ones. warningLevel reads a severity from JSON text, where 4 is the most
 * severe. The program runs without an application object.
 */
#include "givingway.h"
#include "windowqueue.h"

#include <QtTest>

// Registers Admission as a metatype so it can serve as a data column.
Q_DECLARE_METATYPE(util::Admission)

namespace QTest {
// Lets QCOMPARE print a mismatched Admission by name; QTest frees the returned string, hence the
// copy made with qstrdup.
template <> char* toString(const util::Admission& admission)
{
    switch (admission) {
    case util::Admission::AlreadyThere:
        return qstrdup("AlreadyThere");
    case util::Admission::OpenNow:
        return qstrdup("OpenNow");
    case util::Admission::Wait:
        return qstrdup("Wait");
    }
    // Reached only for a value outside the three enumerators.
    return qstrdup("?");
}
} // namespace QTest

namespace {
// Splits a space-separated list; SkipEmptyParts turns "" into an empty list instead of a list
// holding one empty id.
QStringList ids(const char* text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}
} // namespace

// The rule by which warning windows share the room on the screen, as tables: one window per id,
// no more open than fit, and the ones that wait keep their order.
class TestWindowQueue : public QObject
{
    Q_OBJECT

private slots:
    void admission_data();
    void admission();
    void admitted_data();
    void admitted();
    void givingWay_data();
    void givingWay();
    void warningLevel_data();
    void warningLevel();
};

void TestWindowQueue::admission_data()
{
    QTest::addColumn<QStringList>("open");
    QTest::addColumn<QStringList>("waiting");
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("room");
    QTest::addColumn<util::Admission>("expected");

    using A = util::Admission;
    QTest::newRow("first of all") << ids("") << ids("") << "a" << 2 << A::OpenNow;
    QTest::newRow("room left") << ids("a") << ids("") << "b" << 2 << A::OpenNow;
    QTest::newRow("full") << ids("a b") << ids("") << "c" << 2 << A::Wait;
    QTest::newRow("behind others that wait") << ids("a b") << ids("c") << "d" << 2 << A::Wait;
    QTest::newRow("never before one that waits, even with room") << ids("a") << ids("c") << "d" << 2 << A::Wait;
    // Room 2 with three already open still yields Wait rather than letting a fourth window in.
    QTest::newRow("room shrank below the open ones") << ids("a b c") << ids("") << "d" << 2 << A::Wait;
    QTest::newRow("already open") << ids("a b") << ids("") << "a" << 2 << A::AlreadyThere;
    QTest::newRow("already waiting") << ids("a b") << ids("c") << "c" << 2 << A::AlreadyThere;
    QTest::newRow("ids compare case-sensitively") << ids("a") << ids("") << "A" << 2 << A::OpenNow;
}

void TestWindowQueue::admission()
{
    QFETCH(QStringList, open);
    QFETCH(QStringList, waiting);
    QFETCH(QString, id);
    QFETCH(int, room);
    QFETCH(util::Admission, expected);
    QCOMPARE(util::admission(open, waiting, id, room), expected);
}

void TestWindowQueue::admitted_data()
{
    QTest::addColumn<int>("openCount");
    QTest::addColumn<QStringList>("waiting");
    QTest::addColumn<QVector<int>>("levels");
    QTest::addColumn<int>("room");
    QTest::addColumn<QStringList>("expected");

    using L = QVector<int>;
    // The free places are room - openCount, and levels gives one severity per waiting id, in the
    // same order.
    QTest::newRow("nobody waits") << 1 << ids("") << L{} << 2 << ids("");
    QTest::newRow("one place freed") << 1 << ids("c d e") << L{2, 2, 2} << 2 << ids("c");
    QTest::newRow("two places freed, oldest first") << 0 << ids("c d e") << L{2, 2, 2} << 2 << ids("c d");
    QTest::newRow("more room than waiting") << 0 << ids("c") << L{1} << 5 << ids("c");
    QTest::newRow("full") << 2 << ids("c d") << L{1, 4} << 2 << ids("");
    QTest::newRow("room shrank below the open ones") << 3 << ids("c") << L{4} << 2 << ids("");
    // One place is free (1 open, room 2). f has level 4, the highest waiting, so it goes first
    // although it arrived last.
    QTest::newRow("the most severe first, however late") << 1 << ids("c d e f") << L{1, 2, 1, 4} << 2 << ids("f");
    // Five places are free. The level-4 ids go first by age (d, f), then e at level 2, then the
    // level-1 ids by age (c, g).
    QTest::newRow("severe ones by age, then the rest by age")
        << 0 << ids("c d e f g") << L{1, 4, 2, 4, 1} << 5 << ids("d f e c g");
    // levels has only one entry for two ids, so d has none and counts as 4, which puts it ahead of
    // c at 3.
    QTest::newRow("a level missing counts as the most severe") << 1 << ids("c d") << L{3} << 2 << ids("d");
}

void TestWindowQueue::admitted()
{
    QFETCH(int, openCount);
    QFETCH(QStringList, waiting);
    QFETCH(QVector<int>, levels);
    QFETCH(int, room);
    QFETCH(QStringList, expected);
    QCOMPARE(util::admitted(openCount, waiting, levels, room), expected);
}

void TestWindowQueue::givingWay_data()
{
    QTest::addColumn<QVector<int>>("open"); // the levels of the open windows, the oldest first
    QTest::addColumn<QVector<int>>("waiting"); // the levels of the waiting ones, the most severe first
    QTest::addColumn<int>("room");
    QTest::addColumn<QVector<int>>("expected"); // the open windows that give way, in that order

    using L = QVector<int>;
    // One warning arrives at full slots: what gives way, what waits.
    for (int arriving = 1; arriving <= 4; ++arriving) {
        for (int shown = 1; shown <= 4; ++shown) {
            QTest::addRow("every slot at %d, %d arrives", shown, arriving)
                << L(5, shown) << L{arriving} << 5 << (shown < arriving ? L{4} : L{});
        }
    }
    // The lowest level, 1, is at index 1, so that window gives way rather than the newest at index
    // 4.
    QTest::newRow("the least severe gives way, not the newest") << L{2, 1, 3, 2, 3} << L{4} << 5 << L{1};
    QTest::newRow("the newest among the least severe") << L{1, 2, 1, 3, 1} << L{4} << 5 << L{4};
    QTest::newRow("less severe than the arriving one, not than every slot") << L{4, 4, 4, 4, 2} << L{3} << 5 << L{4};
    QTest::newRow("equal severity never displaces") << L{3, 3, 3, 3, 3} << L{3} << 5 << L{};
    QTest::newRow("slots at the arriving level and above") << L{3, 4, 3, 4, 3} << L{3} << 5 << L{};
    QTest::newRow("two arriving, two give way") << L{1, 2, 1, 1, 3} << L{4, 4} << 5 << L{3, 2};
    // The first 4 displaces index 1, the newer of the two level-2 windows. Then 3 displaces index
    // 0, the level 2 that is left. Finally 2 finds only level 4 open, so nothing more gives way:
    // {1, 0}.
    QTest::newRow("each arriving one against what is left") << L{2, 2, 4, 4, 4} << L{4, 3, 2} << 5 << L{1, 0};
    QTest::newRow("a free slot first") << L{1, 1, 1, 1} << L{4} << 5 << L{};
    // The first 4 takes the free slot, and the second displaces the newest level-1 window, index
    // 3.
    QTest::newRow("a free slot, then a less severe one gives way") << L{1, 1, 1, 1} << L{4, 4} << 5 << L{3};
    QTest::newRow("nothing waits") << L{1, 1} << L{} << 2 << L{};
    QTest::newRow("room shrank, nothing more severe waits") << L{1, 1, 1} << L{1} << 2 << L{};
    // Three are open with room 2, so two must close before the 4 can open. Among levels {1, 2, 1},
    // the newest level-1 window (index 2) goes first, then index 0.
    QTest::newRow("room shrank: enough give way for the severe one") << L{1, 2, 1} << L{4} << 2 << L{2, 0};
    // Only index 0 is less severe. Closing it would still leave no place, so no window gives way
    // at all.
    QTest::newRow("room shrank, but one open is as severe") << L{1, 4, 4} << L{4} << 2 << L{};
    QTest::newRow("no room at all") << L{} << L{4} << 0 << L{};
}

void TestWindowQueue::givingWay()
{
    QFETCH(QVector<int>, open);
    QFETCH(QVector<int>, waiting);
    QFETCH(int, room);
    QFETCH(QVector<int>, expected);
    QCOMPARE(util::givingWay(open, waiting, room), expected);
}

void TestWindowQueue::warningLevel_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");

    QTest::newRow("blue") << R"({"id":"a","level":1})" << 1;
    QTest::newRow("orange") << R"({"id":"a","level":3})" << 3;
    QTest::newRow("red") << R"({"id":"a","level":4})" << 4;
    QTest::newRow("as text") << R"({"id":"a","level":"2"})" << 2;
    // Leading spaces and trailing characters are ignored, so " 2x" reads as 2.
    QTest::newRow("text with a tail, read as the pages do") << R"({"id":"a","level":" 2x"})" << 2;
    // Anything that is not a whole number from 1 to 4 falls back to 4, the most severe: a value
    // above 4, zero, a fraction, no level, a non-number, unreadable JSON or empty text.
    QTest::newRow("above 4") << R"({"id":"a","level":7})" << 4;
    QTest::newRow("0") << R"({"id":"a","level":0})" << 4;
    QTest::newRow("not whole") << R"({"id":"a","level":1.5})" << 4;
    QTest::newRow("no level") << R"({"id":"a"})" << 4;
    QTest::newRow("not a number") << R"({"id":"a","level":true})" << 4;
    QTest::newRow("unreadable text") << "{level:1" << 4;
    QTest::newRow("nothing held") << "" << 4;
}

void TestWindowQueue::warningLevel()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(util::warningLevel(text), expected);
}

QTEST_APPLESS_MAIN(TestWindowQueue)
#include "tst_windowqueue.moc"
