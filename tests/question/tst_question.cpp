#include "alarm.h"
#include "alarmfull.h"
#include "desktopgeometry.h"
#include "messageboxes.h"
#include "question.h"
#include "workarea.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

namespace {

MessageBoxContent yesNo(const QString& text = QStringLiteral("是否允许开机自动启动？"))
{
    MessageBoxContent content;
    content.icon = QMessageBox::Information;
    content.title = QStringLiteral("信息");
    content.text = text;
    content.buttons = QMessageBox::Yes | QMessageBox::No;
    return content;
}

MessageBoxContent notice(const QString& text)
{
    MessageBoxContent content;
    content.icon = QMessageBox::Information;
    content.title = QStringLiteral("消息");
    content.text = text;
    content.buttons = QMessageBox::Ok;
    return content;
}

using BoxAction = std::function<void(QMessageBox*)>;

} // namespace

Q_DECLARE_METATYPE(BoxAction)

class TestQuestion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void answeredThroughItsSignal_data();
    void answeredThroughItsSignal();
    void askedOnceWhileOpen();
    void askedAgainFromItsAnswer();
    void goesWithoutAnswerWhenTheQuestionGoes();
    void placedClearOfTheWarningWindows();
    void messagesOneAfterAnother();
};

void TestQuestion::initTestCase()
{
    qRegisterMetaType<QMessageBox::StandardButton>();
}

void TestQuestion::cleanup()
{
    for (QMessageBox* box : visibleMessageBoxes())
        delete box;
}

void TestQuestion::answeredThroughItsSignal_data()
{
    QTest::addColumn<BoxAction>("action");
    QTest::addColumn<int>("expected");

    QTest::newRow("Yes") << BoxAction([](QMessageBox* b) { b->button(QMessageBox::Yes)->click(); })
                         << int(QMessageBox::Yes);
    QTest::newRow("No") << BoxAction([](QMessageBox* b) { b->button(QMessageBox::No)->click(); })
                        << int(QMessageBox::No);
    QTest::newRow("Escape") << BoxAction([](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Escape); })
                            << int(QMessageBox::No);
    QTest::newRow("window closed") << BoxAction([](QMessageBox* b) { b->close(); }) << int(QMessageBox::NoButton);
}

// Asking returns at once with the box on the screen, blocking nothing; the answer comes through
// the signal once, whenever the user gives it, and the box is gone after it.
void TestQuestion::answeredThroughItsSignal()
{
    QFETCH(BoxAction, action);
    QFETCH(int, expected);

    Question question;
    QSignalSpy answered(&question, &Question::answered);
    QVERIFY(question.ask(yesNo()));
    QVERIFY(question.isOpen());
    QPointer<QMessageBox> box = question.openBox();
    QVERIFY(box);
    QVERIFY(box->isVisible());
    QCOMPARE(box->windowModality(), Qt::NonModal);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(answered.count(), 0);

    action(box);
    QCOMPARE(answered.count(), 1);
    QCOMPARE(int(answered.first().first().value<QMessageBox::StandardButton>()), expected);
    QVERIFY(!question.isOpen());
    QTRY_VERIFY(box.isNull());
    QCOMPARE(answered.count(), 1);
}

// While its box is open the question is not asked again: one box, one answer. Once answered it
// may be asked again.
void TestQuestion::askedOnceWhileOpen()
{
    Question question;
    QSignalSpy answered(&question, &Question::answered);
    QVERIFY(question.ask(yesNo()));
    QMessageBox* first = question.openBox();
    QVERIFY(!question.ask(yesNo()));
    QVERIFY(!question.ask(yesNo(QStringLiteral("another text"))));
    QCOMPARE(visibleMessageBoxes(), QList<QMessageBox*>{first});
    QCOMPARE(question.openBox(), first);

    first->button(QMessageBox::No)->click();
    QCOMPARE(answered.count(), 1);
    QVERIFY(question.ask(yesNo()));
    QVERIFY(question.openBox());
    QVERIFY(question.openBox() != first);
    QCOMPARE(visibleMessageBoxes().size(), 1);
}

// The receiver of the answer may ask the question again at once (a new box).
void TestQuestion::askedAgainFromItsAnswer()
{
    Question question;
    bool askedAgain = false;
    connect(&question, &Question::answered, this, [&] { askedAgain = question.ask(yesNo()); });
    QVERIFY(question.ask(yesNo()));
    question.openBox()->button(QMessageBox::Yes)->click();
    QVERIFY(askedAgain);
    QVERIFY(question.isOpen());
    QVERIFY(question.openBox()->isVisible());
}

// An open question whose owner goes takes its box along and answers nothing.
void TestQuestion::goesWithoutAnswerWhenTheQuestionGoes()
{
    auto question = std::make_unique<Question>();
    QSignalSpy answered(question.get(), &Question::answered);
    QVERIFY(question->ask(yesNo()));
    QPointer<QMessageBox> box = question->openBox();
    question.reset();
    QVERIFY(box.isNull());
    QCOMPARE(answered.count(), 0);
}

// The box lies where no toast, card or float window goes, so nothing the program shows covers
// it, whatever a window manager does with the stacking.
void TestQuestion::placedClearOfTheWarningWindows()
{
    Question question;
    QVERIFY(question.ask(yesNo()));
    QMessageBox* box = question.openBox();
    const QRect area = util::workArea();
    QCOMPARE(box->pos(), util::questionPosition(area, box->size(), Alarm::windowSize(), AlarmFull::windowSize()));
    const QRect placed(box->pos(), box->frameGeometry().size());
    QVERIFY(area.contains(placed));
    QVERIFY(!placed.intersects(QRect(util::stackPosition(area, Alarm::windowSize(), 1), Alarm::windowSize())));
    QVERIFY(!placed.intersects(QRect(util::rowPosition(area, AlarmFull::windowSize(), 0, 1), AlarmFull::windowSize())));
}

// Messages show one after another; one that shows what is open or waiting already is not added.
void TestQuestion::messagesOneAfterAnother()
{
    MessageQueue queue;
    queue.show(notice("A"));
    queue.show(notice("B"));
    queue.show(notice("A")); // open
    queue.show(notice("B")); // waiting
    QCOMPARE(visibleMessageBoxes().size(), 1);
    QCOMPARE(queue.openBox()->text(), QStringLiteral("A"));
    QCOMPARE(queue.waitingCount(), 1);

    queue.openBox()->button(QMessageBox::Ok)->click();
    QCOMPARE(queue.openBox()->text(), QStringLiteral("B"));
    QCOMPARE(queue.waitingCount(), 0);
    queue.show(notice("A")); // no longer open: it comes again
    QCOMPARE(queue.waitingCount(), 1);

    queue.openBox()->button(QMessageBox::Ok)->click();
    QCOMPARE(queue.openBox()->text(), QStringLiteral("A"));
    queue.openBox()->button(QMessageBox::Ok)->click();
    QCOMPARE(queue.openBox(), nullptr);
    QTRY_VERIFY(visibleMessageBoxes().isEmpty());
}

QTEST_MAIN(TestQuestion)
#include "tst_question.moc"
