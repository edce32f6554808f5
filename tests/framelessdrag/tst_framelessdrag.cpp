#include "framelessdrag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QtTest>

// The frameless-window drag rule: the press table, the move table, and the rule applied to a
// real top-level window with synthetic mouse events.
class TestFramelessDrag : public QObject
{
    Q_OBJECT

private slots:
    void offsetAfterPress_data();
    void offsetAfterPress();
    void targetForMove_data();
    void targetForMove();
    void leftDragMovesTheWindowByTheCursorMovement();
    void rightPressKeepsTheOldOffset();
};

void TestFramelessDrag::offsetAfterPress_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QPoint>("globalPos");
    QTest::addColumn<QPoint>("frameTopLeft");
    QTest::addColumn<QPoint>("expected");

    const QPoint old(7, 9);
    QTest::newRow("left") << int(Qt::LeftButton) << QPoint(1700, 900) << QPoint(1640, 870) << QPoint(60, 30);
    QTest::newRow("left at the corner") << int(Qt::LeftButton) << QPoint(10, 20) << QPoint(10, 20) << QPoint(0, 0);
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

    const auto target = util::dragTargetForMove(Qt::MouseButtons(buttons), QPoint(200, 100), QPoint(60, 30));
    QCOMPARE(target.has_value(), moves);
    if (moves)
        QCOMPARE(*target, expected);
}

namespace {
QMouseEvent mouseEvent(QEvent::Type type, const QPoint& globalPos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    return QMouseEvent(type, QPointF(1, 1), QPointF(globalPos), button, buttons, Qt::NoModifier);
}
} // namespace

void TestFramelessDrag::leftDragMovesTheWindowByTheCursorMovement()
{
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setGeometry(40, 30, 100, 100);
    QPoint dragPosition;

    const QMouseEvent press = mouseEvent(QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
    util::dragPress(&window, &press, dragPosition);
    QCOMPARE(dragPosition, QPoint(60, 70));

    const QMouseEvent move = mouseEvent(QEvent::MouseMove, QPoint(250, 180), Qt::NoButton, Qt::LeftButton);
    util::dragMove(&window, &move, dragPosition);
    QCOMPARE(window.frameGeometry().topLeft(), QPoint(190, 110));

    const QMouseEvent hover = mouseEvent(QEvent::MouseMove, QPoint(500, 500), Qt::NoButton, Qt::NoButton);
    util::dragMove(&window, &hover, dragPosition);
    QCOMPARE(window.frameGeometry().topLeft(), QPoint(190, 110));
}

void TestFramelessDrag::rightPressKeepsTheOldOffset()
{
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setGeometry(40, 30, 100, 100);
    QPoint dragPosition(5, 5);

    const QMouseEvent press = mouseEvent(QEvent::MouseButtonPress, QPoint(100, 100), Qt::RightButton, Qt::RightButton);
    util::dragPress(&window, &press, dragPosition);
    QCOMPARE(dragPosition, QPoint(5, 5));

    const QMouseEvent move = mouseEvent(QEvent::MouseMove, QPoint(300, 300), Qt::NoButton, Qt::RightButton);
    util::dragMove(&window, &move, dragPosition);
    QCOMPARE(window.frameGeometry().topLeft(), QPoint(40, 30));
}

QTEST_MAIN(TestFramelessDrag)
#include "tst_framelessdrag.moc"
