/*
 * Drives util::dragPress and util::dragMove on one window with hand-made mouse events. The two
 * functions share the drag offset through a QPoint passed by reference: dragPress stores it and
 * dragMove reads it, so the press has to come first.
 */
#include "windowdrag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QtTest>

// The frameless-window drag rule applied to a real top-level window with synthetic mouse events.
class TestWindowDrag : public QObject
{
    Q_OBJECT

private slots:
    void leftDragMovesTheWindowByTheCursorMovement();
    void rightPressKeepsTheOldOffset();
};

namespace {
// The local position is fixed at (1, 1); only the global position varies, and the numbers below
// follow from it.
QMouseEvent mouseEvent(QEvent::Type type, const QPoint& globalPos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    return QMouseEvent(type, QPointF(1, 1), QPointF(globalPos), button, buttons, Qt::NoModifier);
}
} // namespace

void TestWindowDrag::leftDragMovesTheWindowByTheCursorMovement()
{
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setGeometry(40, 30, 100, 100);
    QPoint dragPosition;

    const QMouseEvent press = mouseEvent(QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
    util::dragPress(&window, &press, dragPosition);
    // The offset is the cursor minus the window's top-left corner: (100, 100) - (40, 30) = (60,
    // 70).
    QCOMPARE(dragPosition, QPoint(60, 70));

    const QMouseEvent move = mouseEvent(QEvent::MouseMove, QPoint(250, 180), Qt::NoButton, Qt::LeftButton);
    util::dragMove(&window, &move, dragPosition);
    // The window moves to the cursor minus the offset: (250, 180) - (60, 70) = (190, 110).
    QCOMPARE(window.frameGeometry().topLeft(), QPoint(190, 110));

    // A move with no button held leaves the window where it is.
    const QMouseEvent hover = mouseEvent(QEvent::MouseMove, QPoint(500, 500), Qt::NoButton, Qt::NoButton);
    util::dragMove(&window, &hover, dragPosition);
    QCOMPARE(window.frameGeometry().topLeft(), QPoint(190, 110));
}

void TestWindowDrag::rightPressKeepsTheOldOffset()
{
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setGeometry(40, 30, 100, 100);
    QPoint dragPosition(5, 5);

    const QMouseEvent press = mouseEvent(QEvent::MouseButtonPress, QPoint(100, 100), Qt::RightButton, Qt::RightButton);
    util::dragPress(&window, &press, dragPosition);
    // A right press leaves the earlier offset untouched, and a move with only the right button
    // held does not move the window.
    QCOMPARE(dragPosition, QPoint(5, 5));

    const QMouseEvent move = mouseEvent(QEvent::MouseMove, QPoint(300, 300), Qt::NoButton, Qt::RightButton);
    util::dragMove(&window, &move, dragPosition);
    QCOMPARE(window.frameGeometry().topLeft(), QPoint(40, 30));
}

QTEST_MAIN(TestWindowDrag)
#include "tst_windowdrag.moc"
