/*
 * Checks start-at-log-on, which Settings keeps as a desktop entry in the XDG autostart folder.
 * Exec-argument quoting is checked by a round trip through desktopentry::parseExecArgument. Other
 * checks switch the entry on and off, locate it under the sandbox's config home, and verify the
 * written entry's keys and validity. When the folder is a plain file or read-only, setAutoStart
 * must return false, read back what the folder really holds, and log exactly one error record. The
 * SettingsSandbox member supplies the config home and settings file the checks compare against.
 */
#include "autostart.h"
#include "desktopentry.h"
#include "logcapture.h"
#include "settings.h"
#include "settingssandbox.h"
#include "unprivileged.h"

#include <QFile>
#include <QtTest>

namespace {

// Reads the written entry as UTF-8; an entry that cannot be opened reads as an empty string, so
// the field checks fail instead of reading garbage.
QString readEntry(const QString& name)
{
    QFile file(platform::autostart::entryPath(name));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

class TestAutoStart : public QObject
{
    Q_OBJECT

private slots:
    void quoting_data();
    void quoting();
    void onOffOffAgain();
    void entryLivesInTheXdgAutostartFolder();
    void execHoldsThePath_data();
    void execHoldsThePath();
    void aFailedSwitchIsReportedAndReadsBack_data();
    void aFailedSwitchIsReportedAndReadsBack();

private:
    SettingsSandbox sandbox;
};

void TestAutoStart::quoting_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "/opt/nimbra/nimbra"
                           << R"("/opt/nimbra/nimbra")";
    QTest::newRow("blank") << "/opt/my apps/nimbra"
                           << R"("/opt/my apps/nimbra")";
    // A lone % would start a field code in an Exec value, so it is doubled.
    QTest::newRow("percent") << "/opt/100%/nimbra"
                             << R"("/opt/100%%/nimbra")";
    QTest::newRow("double quote") << "/opt/a\"b"
                                  << R"("/opt/a\\"b")";
    QTest::newRow("dollar and backtick") << "/opt/$HOME/`x`"
                                         << R"("/opt/\\$HOME/\\`x\\`")";
    // Two levels of escaping: inside the quotes a backslash becomes \\, and the key's string
    // escaping doubles each backslash again, so one backslash ends as four; a quote, dollar or
    // backtick gets an escaped backslash before it in the same way.
    QTest::newRow("backslash") << "/opt/a\\b"
                               << R"("/opt/a\\\\b")";
    QTest::newRow("line feed") << "/opt/a\nb"
                               << R"("/opt/a\nb")";
    QTest::newRow("non-ASCII") << "/home/用户/nimbra"
                               << R"("/home/用户/nimbra")";
}

void TestAutoStart::quoting()
{
    QFETCH(QString, argument);
    QFETCH(QString, expected);

    const QString quoted = platform::autostart::quoteExecArgument(argument);
    QCOMPARE(quoted, expected);
    // Parsing the quoted text must give back the argument unchanged, so quoting loses nothing.
    QCOMPARE(desktopentry::parseExecArgument(quoted), argument);
}

void TestAutoStart::onOffOffAgain()
{
    Settings& s = Settings::instance();
    const QString path = QStringLiteral("/opt/nimbra/nimbra");

    // The sandbox holds no entry for this name at the start, so it reads as off.
    QVERIFY(!s.getAutoStart(QStringLiteral("Calvoro"), path));
    s.setAutoStart(QStringLiteral("Calvoro"), path, true);
    QVERIFY(s.getAutoStart(QStringLiteral("Calvoro"), path));
    // The path is not consulted when reading: any stored entry reads as on.
    QVERIFY(s.getAutoStart(QStringLiteral("Calvoro"), QStringLiteral("/elsewhere")));

    s.setAutoStart(QStringLiteral("Calvoro"), path, false);
    QVERIFY(!s.getAutoStart(QStringLiteral("Calvoro"), path));
    // Switching off removes the entry file rather than leaving a disabled one.
    QVERIFY(!QFile::exists(platform::autostart::entryPath(QStringLiteral("Calvoro"))));

    // Switching off again, with no entry left, still reads back as off.
    s.setAutoStart(QStringLiteral("Calvoro"), path, false);
    QVERIFY(!s.getAutoStart(QStringLiteral("Calvoro"), path));

    // Start at log-on never goes through QSettings: no stray settings file appears.
    QVERIFY(!QFile::exists(sandbox.settingsFile()));
}

void TestAutoStart::entryLivesInTheXdgAutostartFolder()
{
    // The entry sits at <config home>/autostart/<name>.desktop.
    QCOMPARE(platform::autostart::entryPath(QStringLiteral("Calvoro")),
        sandbox.configHome() + QStringLiteral("/autostart/Calvoro.desktop"));
}

void TestAutoStart::execHoldsThePath_data()
{
    QTest::addColumn<QString>("path");

    QTest::newRow("plain") << "/opt/nimbra/nimbra";
    QTest::newRow("blank and percent") << "/home/ann/my apps/100% nimbra/nimbra";
    QTest::newRow("forward slashes kept") << "/usr/local/bin/nimbra";
    QTest::newRow("quote and dollar") << "/tmp/a\"$b/nimbra";
}

void TestAutoStart::execHoldsThePath()
{
    QFETCH(QString, path);

    Settings::instance().setAutoStart(QStringLiteral("Calvoro"), path, true);
    const QString entry = readEntry(QStringLiteral("Calvoro"));
    QVERIFY(entry.startsWith(QLatin1String("[Desktop Entry]\n")));
    QVERIFY(entry.contains(QLatin1String("\nType=Application\n")));
    QVERIFY(entry.contains(QLatin1String("\nName=Calvoro\n")));
    QCOMPARE(desktopentry::parseExecArgument(desktopentry::value(entry, "Exec")), path);
    // The same icon as the installed menu entry and the windows.
    QCOMPARE(desktopentry::value(entry, "Icon"), QStringLiteral("nimbra"));
    QString said;
    // validate reports its messages through `said`; besides passing, it must report nothing at
    // all.
    QVERIFY2(
        desktopentry::validate(platform::autostart::entryPath(QStringLiteral("Calvoro")), &said), qPrintable(said));
    QCOMPARE(said, QString());
    // Switched off so that the next data row starts with no entry.
    Settings::instance().setAutoStart(QStringLiteral("Calvoro"), path, false);
}

// How the autostart folder is prepared before the switch under test.
enum class Folder
{
    Usable,
    FileInItsPlace, // ~/.config/autostart is a file
    ReadOnly,
};
Q_DECLARE_METATYPE(Folder)

void TestAutoStart::aFailedSwitchIsReportedAndReadsBack_data()
{
    QTest::addColumn<Folder>("folder");
    QTest::addColumn<bool>("entryBefore");
    QTest::addColumn<bool>("on");
    QTest::addColumn<bool>("entryAfter");
    QTest::addColumn<QString>("reason"); // what the one record says; empty: none

    QTest::newRow("set") << Folder::Usable << false << true << true << "";
    QTest::newRow("cleared") << Folder::Usable << true << false << false << "";
    QTest::newRow("set, a file in the folder's place")
        << Folder::FileInItsPlace << false << true << false << "start at log-on cannot be set (%1 is not a folder";
    QTest::newRow("set, read-only folder")
        << Folder::ReadOnly << false << true << false << "start at log-on cannot be set (cannot write %2: ";
    QTest::newRow("cleared, read-only folder")
        << Folder::ReadOnly << true << false << true << "start at log-on cannot be cleared (cannot remove %2: ";
}

// A switch that could not be written says why, and what it reads back is what the folder holds.
void TestAutoStart::aFailedSwitchIsReportedAndReadsBack()
{
    QFETCH(Folder, folder);
    QFETCH(bool, entryBefore);
    QFETCH(bool, on);
    QFETCH(bool, entryAfter);
    QFETCH(QString, reason);
    if (folder == Folder::ReadOnly)
        UNPRIVILEGED_WHEN_ROOT(); // root writes into a read-only folder

    const QString name = QStringLiteral("Calvoro");
    const QString path = QStringLiteral("/opt/nimbra/nimbra");
    const QString entry = platform::autostart::entryPath(name);
    const QString entryFolder = QFileInfo(entry).absolutePath();
    Settings& s = Settings::instance();
    // Both a folder and a plain file at that path are removed, so every row starts with nothing
    // there.
    QDir(entryFolder).removeRecursively();
    QFile::remove(entryFolder);
    if (entryBefore)
        QVERIFY(s.setAutoStart(name, path, true));
    if (folder == Folder::FileInItsPlace) {
        QFile plain(entryFolder);
        QVERIFY(plain.open(QIODevice::WriteOnly));
    }
    if (folder == Folder::ReadOnly) {
        QVERIFY(QDir().mkpath(entryFolder));
        // Owner read and execute only: the folder can be listed but no entry can be created or
        // removed in it.
        QVERIFY(QFile::setPermissions(entryFolder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }

    LogCapture log;
    const bool written = s.setAutoStart(name, path, on);
    // Write permission comes back before any QCOMPARE can end the test early, so the cleanup below
    // and later rows can remove the folder.
    QFile::setPermissions(entryFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QCOMPARE(written, reason.isEmpty());
    // What reads back is what the folder holds: in "cleared, read-only folder" the entry survives
    // and reads as on.
    QCOMPARE(s.getAutoStart(name, path), entryAfter);
    const QStringList records = log.messages(QStringLiteral("Error"), QStringLiteral("ERROR"));
    if (reason.isEmpty()) {
        QCOMPARE(records, QStringList());
    } else {
        QCOMPARE(records.size(), 1);
        // %1 becomes the folder path and %2 the entry path; the reason is only the start of the
        // record.
        const QString expected = QString(reason).replace("%1", entryFolder).replace("%2", entry);
        QVERIFY2(records.first().startsWith(expected), qPrintable(records.first()));
        // The record must carry more than the prefix: the system's reason follows it.
        QVERIFY2(records.first().size() > expected.size(), qPrintable(records.first()));
    }
    // The folder, or a file in its place, is removed again.
    QDir(entryFolder).removeRecursively();
    QFile::remove(entryFolder);
}

QTEST_GUILESS_MAIN(TestAutoStart)
#include "tst_autostart.moc"
