#include "autostart.h"
#include "desktopentry.h"
#include "settings.h"
#include "settingssandbox.h"

#include <QFile>
#include <QtTest>

namespace {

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
    QTest::newRow("percent") << "/opt/100%/nimbra"
                             << R"("/opt/100%%/nimbra")";
    QTest::newRow("double quote") << "/opt/a\"b"
                                  << R"("/opt/a\\"b")";
    QTest::newRow("dollar and backtick") << "/opt/$HOME/`x`"
                                         << R"("/opt/\\$HOME/\\`x\\`")";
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
    QCOMPARE(desktopentry::parseExecArgument(quoted), argument);
}

void TestAutoStart::onOffOffAgain()
{
    Settings& s = Settings::instance();
    const QString path = QStringLiteral("/opt/nimbra/nimbra");

    QVERIFY(!s.getAutoStart(QStringLiteral("Calvoro"), path));
    s.setAutoStart(QStringLiteral("Calvoro"), path, true);
    QVERIFY(s.getAutoStart(QStringLiteral("Calvoro"), path));
    // The path is not consulted when reading: any stored entry reads as on.
    QVERIFY(s.getAutoStart(QStringLiteral("Calvoro"), QStringLiteral("/elsewhere")));

    s.setAutoStart(QStringLiteral("Calvoro"), path, false);
    QVERIFY(!s.getAutoStart(QStringLiteral("Calvoro"), path));
    QVERIFY(!QFile::exists(platform::autostart::entryPath(QStringLiteral("Calvoro"))));

    s.setAutoStart(QStringLiteral("Calvoro"), path, false);
    QVERIFY(!s.getAutoStart(QStringLiteral("Calvoro"), path));

    // Start at log-on never goes through QSettings: no stray settings file appears.
    QVERIFY(!QFile::exists(sandbox.settingsFile()));
}

void TestAutoStart::entryLivesInTheXdgAutostartFolder()
{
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
    QVERIFY2(
        desktopentry::validate(platform::autostart::entryPath(QStringLiteral("Calvoro")), &said), qPrintable(said));
    QCOMPARE(said, QString());
    Settings::instance().setAutoStart(QStringLiteral("Calvoro"), path, false);
}

QTEST_GUILESS_MAIN(TestAutoStart)
#include "tst_autostart.moc"
