/*
 * Table-driven tests for two drag rules in util, with each data function feeding rows to its slot
 * through QFETCH. dragOffsetAfterPress gives the cursor's offset from the frame's top-left on a
 * left press and returns the earlier offset for any other button. dragTargetForMove gives a frame
 * position only while the left button is among those held. For example, a left press at (1700,
 * 900) over a frame at (1640, 870) gives an offset of (60, 30).
 */
#include "framelessdrag.h"

#include <QtTest>

// The frameless-window drag rule: the press table and the move table. tst_windowdrag applies the
// rule to a real window.
class TestFramelessDrag : public QObject
{
    Q_OBJECT

private slots:
    void offsetAfterPress_data();
    void offsetAfterPress();
    void targetForMove_data();
    void targetForMove();
};

void TestFramelessDrag::offsetAfterPress_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QPoint>("globalPos");
    QTest::addColumn<QPoint>("frameTopLeft");
    QTest::addColumn<QPoint>("expected");

    // Must equal the QPoint(7, 9) passed in offsetAfterPress, since the right and middle rows
    // expect that earlier offset back untouched.
    const QPoint old(7, 9);
    QTest::newRow("left") << int(Qt::LeftButton) << QPoint(1700, 900) << QPoint(1640, 870) << QPoint(60, 30);
    QTest::newRow("left at the corner") << int(Qt::LeftButton) << QPoint(10, 20) << QPoint(10, 20) << QPoint(0, 0);
    // A frame partly above the screen has a negative top, so the offset grows past the cursor's
    // own y: 5 - (-180) = 185.
    QTest::newRow("left, frame above the top edge")
        << int(Qt::LeftButton) << QPoint(100, 5) << QPoint(40, -180) << QPoint(60, 185);
    QTest::newRow("right keeps") << int(Qt::RightButton) << QPoint(1700, 900) << QPoint(1640, 870) << old;
    QTest::newRow("middle keeps") << int(Qt::MiddleButton) << QPoint(1700, 900) << QPoint(1640, 870) << old;
}

void TestFramelessDrag::offsetAfterPress()
{
    QFETCH(int, button);
    QFETCH(QPoint, globalPos);
    QFETCH(QPoint, frameTopLeft);
    QFETCH(QPoint, expected);
    // The last argument stands for the offset kept from an earlier press.
    QCOMPARE(util::dragOffsetAfterPress(Qt::MouseButton(button), globalPos, frameTopLeft, QPoint(7, 9)), expected);
}

void TestFramelessDrag::targetForMove_data()
{
    QTest::addColumn<int>("buttons");
    QTest::addColumn<bool>("moves");
    QTest::addColumn<QPoint>("expected");

    QTest::newRow("left held") << int(Qt::LeftButton) << true << QPoint(140, 70);
    QTest::newRow("left and right held") << int(Qt::LeftButton | Qt::RightButton) << true << QPoint(140, 70);
    QTest::newRow("right held") << int(Qt::RightButton) << false << QPoint();
    QTest::newRow("nothing held") << int(Qt::NoButton) << false << QPoint();
}

void TestFramelessDrag::targetForMove()
{
    QFETCH(int, buttons);
    QFETCH(bool, moves);
    QFETCH(QPoint, expected);

    // Every row moves the cursor to (200, 100) with offset (60, 30), so a drag places the frame at
    // 200 - 60, 100 - 30 = (140, 70).
    const auto target = util::dragTargetForMove(Qt::MouseButtons(buttons), QPoint(200, 100), QPoint(60, 30));
    QCOMPARE(target.has_value(), moves);
    // The value is read only when present; rows that do not move leave expected as a null point.
    if (moves)
        QCOMPARE(*target, expected);
}

QTEST_APPLESS_MAIN(TestFramelessDrag)
#include "tst_framelessdrag.moc"
