#include "messageboxcontent.h"
#include "pagefixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Runs `act` on the message box once it is open, then returns what runMessageBox gave.
QMessageBox::StandardButton runAndAct(const MessageBoxContent& content, std::function<void(QMessageBox*)> act)
{
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            poll.stop();
            act(box);
        }
    });
    poll.start();
    return runMessageBox(content);
}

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
    void richTextWithImageAndItsOwnOkButton();
    void plainTextShowsMarkupAsText();
};

void TestMessageBoxContent::answers_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("expected");

    QTest::newRow("Yes") << "Yes" << int(QMessageBox::Yes);
    QTest::newRow("No") << "No" << int(QMessageBox::No);
    QTest::newRow("Escape") << "Escape" << int(QMessageBox::No);
}

void TestMessageBoxContent::answers()
{
    QFETCH(QString, action);
    QFETCH(int, expected);

    const QMessageBox::StandardButton answer = runAndAct(question(), [action](QMessageBox* box) {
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
    bool seen = false;
    QWidget* parent = nullptr;
    Qt::WindowFlags flags;
    QString title, text, style;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool modal = false;
    runAndAct(question(), [&](QMessageBox* box) {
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
    QVERIFY(modal);
}

void TestMessageBoxContent::richTextWithImageAndItsOwnOkButton()
{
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
    const QMessageBox::StandardButton answer = runAndAct(content, [&](QMessageBox* box) {
        pixel = box->iconPixmap().toImage().pixelColor(16, 16);
        buttons = box->buttons();
        format = box->textFormat();
        box->button(QMessageBox::Ok)->click();
    });
    QCOMPARE(pixel, QColor(Qt::red));
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(format, Qt::RichText);
    QCOMPARE(answer, QMessageBox::Ok);
}

void TestMessageBoxContent::plainTextShowsMarkupAsText()
{
    MessageBoxContent content = question();
    content.text = QStringLiteral("<b>x</b>");
    Qt::TextFormat format = Qt::AutoText;
    runAndAct(content, [&](QMessageBox* box) {
        format = box->textFormat();
        box->button(QMessageBox::Yes)->click();
    });
    QCOMPARE(format, Qt::PlainText);
}

QTEST_MAIN(TestMessageBoxContent)
#include "tst_messageboxcontent.moc"
