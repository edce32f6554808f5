#include "desktopgeometry.h"
#include "endtoend.h"
#include "msgtype.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QSettings>

using namespace e2e;

namespace {

// A red warning: it pops up a toast and a card.
demo::Warning redWarning()
{
    return demo::makeWarning(beijing(), QStringLiteral("01"), 4, QDateTime::currentDateTime());
}

struct AskedQuestion
{
    QString title;
    QString text;
};

const AskedQuestion autoStartQuestion{QStringLiteral("信息"), QStringLiteral("是否允许开机自动启动？")};
const AskedQuestion updateQuestion{QStringLiteral("更新"), QStringLiteral("是否更新到最新版本？")};

// Where the Yes button of `question` lies, from the bottom-right corner of its box: laid out here
// as the program lays its boxes out, with the same style and fonts. The buttons stand at the
// bottom right of the box, whatever the width of its text.
QPoint yesFromBottomRight(const AskedQuestion& question)
{
    QMessageBox box(QMessageBox::Information, question.title, question.text, QMessageBox::Yes | QMessageBox::No);
    box.setStyleSheet(QStringLiteral("background: white"));
    box.setWindowModality(Qt::NonModal);
    box.setWindowFlags(Qt::WindowStaysOnTopHint);
    box.show();
    const QRect yes(box.button(QMessageBox::Yes)->mapTo(&box, QPoint(0, 0)), box.button(QMessageBox::Yes)->size());
    return box.rect().bottomRight() - yes.center();
}

} // namespace

// The real nimbra with a question open (the auto-start question of a first start, the update
// question after a version check that offers a newer version): a red warning's toast and card
// come as without the question, and the user deals with the card and answers the question, with
// the mouse, in either order, on the bare X server and under a window manager.
class TestNimbraQuestions : public NimbraEndToEnd
{
    Q_OBJECT

private slots:
    void warningAndQuestionInEitherOrder_data();
    void warningAndQuestionInEitherOrder();

private:
    // A copy of the application directory whose updater only writes down its arguments.
    QString recordingApplication(QTemporaryDir& dir) const;
    QString updaterArgumentsFile() const { return home->path("updater-arguments"); }
};

QString TestNimbraQuestions::recordingApplication(QTemporaryDir& dir) const
{
    const QDir built(QStringLiteral(NIMBRA_APP_DIR));
    for (const QFileInfo& entry : built.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        const QString target = dir.filePath(entry.fileName());
        if (entry.fileName() == QLatin1String("updater"))
            continue;
        // The program finds its pages beside its own file: that one is copied, the rest linked.
        const bool made = entry.fileName() == QLatin1String("nimbra") ? QFile::copy(entry.filePath(), target)
                                                                      : QFile::link(entry.filePath(), target);
        if (!made)
            return QString();
    }
    QFile updater(dir.filePath(QStringLiteral("updater")));
    const QByteArray script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + QFile::encodeName(updaterArgumentsFile())
        + ".part' && mv '" + QFile::encodeName(updaterArgumentsFile()) + ".part' '"
        + QFile::encodeName(updaterArgumentsFile()) + "'\n";
    if (!updater.open(QIODevice::WriteOnly) || updater.write(script) != script.size())
        return QString();
    updater.close();
    updater.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return dir.filePath(QStringLiteral("nimbra"));
}

void TestNimbraQuestions::warningAndQuestionInEitherOrder_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<bool>("update");
    QTest::addColumn<bool>("cardFirst");

    // Built once for each question (see CMakeLists.txt).
    const bool update = NIMBRA_E2E_UPDATE_QUESTION;
    for (bool windowManager : {false, true}) {
        for (bool cardFirst : {true, false}) {
            QTest::addRow("%s, %s question, %s first", windowManager ? "openbox" : "bare X server",
                update ? "update" : "auto-start", cardFirst ? "card" : "question")
                << windowManager << update << cardFirst;
        }
    }
}

void TestNimbraQuestions::warningAndQuestionInEitherOrder()
{
    QFETCH(bool, windowManager);
    QFETCH(bool, update);
    QFETCH(bool, cardFirst);
    const AskedQuestion& question = update ? updateQuestion : autoStartQuestion;
    const QPoint yesOffset = yesFromBottomRight(question);
    const QRect cardDone = doneButtonOf(QStringLiteral("res:alarmfull.html"), card);
    QVERIFY(cardDone.isValid());
    QTemporaryDir appDir;
    const QString nimbraFile = recordingApplication(appDir);
    QVERIFY(!nimbraFile.isEmpty());

    if (windowManager)
        QVERIFY2(display->startWindowManager(), qPrintable(display->errorString()));
    if (!update)
        QVERIFY(home->clearSettings()); // a first start: the auto-start question comes
    versions.replyAlways(FakeHttpServer::Reply::ok(update ? "1.0.0.5" : ""));
    QProcess* nimbra = start(QString(), nimbraFile);
    QVERIFY(waitForMainWindow());
    QVERIFY(waitForPageStart());
    QTRY_COMPARE_WITH_TIMEOUT(display->viewableWindowsNamed(question.title).size(), 1, waitMs);
    versions.replyAlways(FakeHttpServer::Reply::ok(""));
    const XvfbDisplay::Window asked = display->viewableWindowsNamed(question.title).first();

    // The warning's toast and card come while the question is open.
    push.sendFrame(wsdk::MSG_EMERGENCY, 0, demo::warningText(redWarning()));
    QVERIFY(waitForToastAt(util::stackPosition(workArea, toast, 1)));
    const QPoint cardPlace = util::rowPosition(workArea, card, 0, 1);
    QTRY_VERIFY_WITH_TIMEOUT(display->viewableWindows(card).size() == 1
            && display->viewableWindows(card).first().geometry.topLeft() == cardPlace,
        waitMs);
    QCOMPARE(display->viewableWindowsNamed(question.title).size(), 1);

    // Each takes the mouse where it shows its button: nothing covers it.
    const QPoint yes = asked.geometry.bottomRight() - yesOffset;
    const QPoint done = cardPlace + cardDone.center();
    QCOMPARE(display->windowAt(yes).id, asked.id);
    QCOMPARE(display->windowAt(done).id, display->viewableWindows(card).first().id);

    const auto dealWithTheCard = [&] {
        QVERIFY(display->click(done));
        QTRY_VERIFY_WITH_TIMEOUT(display->viewableWindows(card).isEmpty(), waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(display->viewableWindows(toast).isEmpty(), waitMs);
    };
    if (cardFirst) {
        dealWithTheCard();
        QCOMPARE(display->viewableWindowsNamed(question.title).size(), 1);
    }
    QVERIFY(display->click(yes));
    if (update) {
        // The updater is started with the offered version, and nimbra leaves the field to it.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(updaterArgumentsFile()), waitMs);
        QFile arguments(updaterArgumentsFile());
        QVERIFY(arguments.open(QIODevice::ReadOnly));
        QCOMPARE(arguments.readAll(), QByteArray("1.0.0.5\n"));
        QVERIFY(nimbra->waitForFinished(waitMs));
        QCOMPARE(nimbra->exitCode(), 0);
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(display->viewableWindowsNamed(question.title).isEmpty(), waitMs);
    QSettings stored(home->settingsFile(), QSettings::IniFormat);
    QTRY_VERIFY_WITH_TIMEOUT((stored.sync(), stored.value(QStringLiteral("AutoStartMsg")).toBool()), waitMs);
    QCOMPARE(QDir(home->path("config/autostart")).entryList({QStringLiteral("*.desktop")}).size(), 1);
    if (!cardFirst)
        dealWithTheCard();
    QCOMPARE(nimbra->state(), QProcess::Running);
}

int main(int argc, char** argv)
{
    return e2e::run<TestNimbraQuestions>(argc, argv);
}

#include "tst_nimbra_questions.moc"
