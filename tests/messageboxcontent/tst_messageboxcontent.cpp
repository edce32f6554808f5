/*
 * Tests that openMessageBox turns a MessageBoxContent into a message box that is shown at once, is
 * parentless and non-modal, stays on top, deletes itself when closed, and reports which standard
 * button answered it. Each test drives the box through openAndAct. openAndAct opens the box, lets
 * a lambda read the box's state and click a button, then waits for the box to be deleted and
 * returns the answer. Every value the lambda reads is copied into a local variable, because the
 * box no longer exists when the comparisons run.
 */
#include "messageboxcontent.h"
#include "pagefixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Opens the box, which is on the screen when openMessageBox returns, runs `act` on it and returns
// the standard button that closed it (NoButton when it is still open). The box is gone once
// control has been back in the event loop.
QMessageBox::StandardButton openAndAct(const MessageBoxContent& content, std::function<void(QMessageBox*)> act)
{
    // openMessageBox returns without waiting for an answer. A null or hidden box counts as no
    // answer, so the caller's comparison fails instead of crashing.
    QMessageBox* box = openMessageBox(content);
    if (!box || !box->isVisible())
        return QMessageBox::NoButton;
    // The box deletes itself on close, so the QPointer shows whether it is gone. The raw pointer
    // must not be used after the deletion.
    QPointer<QMessageBox> guard(box);
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    // This is connected before act runs, so a click inside act, which finishes the dialog at once,
    // is recorded. clickedButton is read in the finished handler, while the box still exists.
    QObject::connect(box, &QDialog::finished, [&] { answer = box->standardButton(box->clickedButton()); });
    act(box);
    // If the box is hidden but not yet deleted, wait up to 5 s for the deferred deletion; a box
    // that never goes away gives NoButton. A box that act left open skips the wait and also gives
    // NoButton in the last line.
    if (guard && !guard->isVisible() && !QTest::qWaitFor([&] { return guard.isNull(); }, 5000))
        return QMessageBox::NoButton;
    return guard.isNull() ? answer : QMessageBox::NoButton;
}

// A Yes/No question that several tests share; shownWithoutParentOnTopAlone reads every field back
// from the shown box.
MessageBoxContent question()
{
    MessageBoxContent content;
    content.icon = QMessageBox::Information;
    content.title = QStringLiteral("信息");
    content.text = QStringLiteral("是否允许开机自动启动？");
    content.buttons = QMessageBox::Yes | QMessageBox::No;
    content.styleSheet = QStringLiteral("background: white");
    return content;
}

} // namespace

class TestMessageBoxContent : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void shownWithoutParentOnTopAlone();
    void blocksNothing();
    void richTextWithImageAndItsOwnOkButton();
    void plainTextShowsMarkupAsText();
};

void TestMessageBoxContent::answers_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("expected");

    QTest::newRow("Yes") << "Yes" << int(QMessageBox::Yes);
    QTest::newRow("No") << "No" << int(QMessageBox::No);
    // Escape is expected to answer No, the question's only button other than Yes.
    QTest::newRow("Escape") << "Escape" << int(QMessageBox::No);
}

void TestMessageBoxContent::answers()
{
    QFETCH(QString, action);
    QFETCH(int, expected);

    // action is captured by value, and the lambda runs while the box is open.
    const QMessageBox::StandardButton answer = openAndAct(question(), [action](QMessageBox* box) {
        if (action == "Yes")
            box->button(QMessageBox::Yes)->click();
        else if (action == "No")
            box->button(QMessageBox::No)->click();
        else
            QTest::keyClick(box, Qt::Key_Escape);
    });
    QCOMPARE(int(answer), expected);
}

void TestMessageBoxContent::shownWithoutParentOnTopAlone()
{
    // Each default is the opposite of what is expected (modal true, icon NoIcon), so the checks
    // fail if the lambda never ran.
    bool seen = false;
    QWidget* parent = nullptr;
    Qt::WindowFlags flags;
    QString title, text, style;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool modal = true;
    openAndAct(question(), [&](QMessageBox* box) {
        seen = true;
        parent = box->parentWidget();
        flags = box->windowFlags();
        title = box->windowTitle();
        text = box->text();
        style = box->styleSheet();
        icon = box->icon();
        modal = box->isModal();
        box->button(QMessageBox::No)->click();
    });
    QVERIFY(seen);
    QCOMPARE(parent, nullptr);
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(!flags.testFlag(Qt::MSWindowsFixedSizeDialogHint));
    QCOMPARE(title, QStringLiteral("信息"));
    QCOMPARE(text, QStringLiteral("是否允许开机自动启动？"));
    QCOMPARE(style, QStringLiteral("background: white"));
    QCOMPARE(icon, QMessageBox::Information);
    QVERIFY(!modal);
}

// While the box is open, nothing waits for it: openMessageBox has returned, the program's other
// windows take input, and no event loop of the box's own runs. Closed, it deletes itself.
void TestMessageBoxContent::blocksNothing()
{
    // A QPointer, because the click at the end deletes the box.
    QPointer<QMessageBox> box = openMessageBox(question());
    QVERIFY(box);
    QVERIFY(box->isVisible());
    QCOMPARE(box->windowModality(), Qt::NonModal);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY(box->testAttribute(Qt::WA_DeleteOnClose));

    // A second window takes keystrokes while the box is open, which shows the box is not modal.
    QLineEdit other;
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    QTest::keyClicks(&other, "warning");
    QCOMPARE(other.text(), QStringLiteral("warning"));

    box->button(QMessageBox::Yes)->click();
    // Polled, because the deletion happens only once control is back in the event loop.
    QTRY_VERIFY(box.isNull());
}

void TestMessageBoxContent::richTextWithImageAndItsOwnOkButton()
{
    // A 32x32 red image is written under the fixture's images folder, and the search paths are
    // registered so that res:images/about_icon.png resolves to it. Its centre pixel, at (16, 16),
    // is read back as red.
    FixturePages pages;
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QDir().mkpath(pages.path() + "/images");
    QVERIFY(image.save(pages.path() + "/images/about_icon.png"));
    pages.registerSearchPaths();

    MessageBoxContent content;
    content.title = QStringLiteral("关于");
    content.text = QStringLiteral("<strong>Varnoth</strong>");
    content.textFormat = Qt::RichText;
    content.iconPixmap = QStringLiteral("res:images/about_icon.png");

    QColor pixel;
    QList<QAbstractButton*> buttons;
    Qt::TextFormat format = Qt::AutoText;
    const QMessageBox::StandardButton answer = openAndAct(content, [&](QMessageBox* box) {
        pixel = box->iconPixmap().toImage().pixelColor(16, 16);
        buttons = box->buttons();
        format = box->textFormat();
        box->button(QMessageBox::Ok)->click();
    });
    QCOMPARE(pixel, QColor(Qt::red));
    // The content sets no buttons, so the box is expected to have a single button, Ok.
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(format, Qt::RichText);
    QCOMPARE(answer, QMessageBox::Ok);
}

void TestMessageBoxContent::plainTextShowsMarkupAsText()
{
    // textFormat is left unset, so the box is expected in PlainText and the markup shows as
    // literal text instead of being detected as rich text.
    MessageBoxContent content = question();
    content.text = QStringLiteral("<b>x</b>");
    Qt::TextFormat format = Qt::AutoText;
    openAndAct(content, [&](QMessageBox* box) {
        format = box->textFormat();
        box->button(QMessageBox::Yes)->click();
    });
    QCOMPARE(format, Qt::PlainText);
}

QTEST_MAIN(TestMessageBoxContent)
#include "tst_messageboxcontent.moc"
