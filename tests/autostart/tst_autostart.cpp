#include "autostart.h"
#include "settings.h"
#include "settingssandbox.h"

#include <QFile>
#include <QtTest>

namespace {

// Reads the one Exec= argument back the way a desktop environment does: first the string-value
// escapes, then the quoting rules, then "%%" as a literal "%".
QString parseExecArgument(QString value)
{
    QString unescaped;
    for (int i = 0; i < value.size(); ++i) {
        if (value.at(i) == u'\\' && i + 1 < value.size()) {
            const QChar next = value.at(++i);
            unescaped += next == u'n' ? QChar(u'\n') : next == u't' ? QChar(u'\t') : next == u'r' ? QChar(u'\r') : next;
        } else {
            unescaped += value.at(i);
        }
    }
    if (unescaped.size() < 2 || !unescaped.startsWith(u'"') || !unescaped.endsWith(u'"'))
        return QStringLiteral("<not quoted>");
    const QString inner = unescaped.mid(1, unescaped.size() - 2);
    QString argument;
    for (int i = 0; i < inner.size(); ++i) {
        const QChar c = inner.at(i);
        if (c == u'\\' && i + 1 < inner.size()) {
            argument += inner.at(++i);
        } else if (c == u'%' && i + 1 < inner.size() && inner.at(i + 1) == u'%') {
            argument += u'%';
            ++i;
        } else if (c == u'"' || c == u'`' || c == u'$' || c == u'%') {
            return QStringLiteral("<unescaped %1>").arg(c);
        } else {
            argument += c;
        }
    }
    return argument;
}

QString execValue(const QString& entry)
{
    for (const QString& line : entry.split(u'\n')) {
        if (line.startsWith(QLatin1String("Exec=")))
            return line.mid(5);
    }
    return QString();
}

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
    QCOMPARE(parseExecArgument(quoted), argument);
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
    QCOMPARE(parseExecArgument(execValue(entry)), path);
    Settings::instance().setAutoStart(QStringLiteral("Calvoro"), path, false);
}

QTEST_GUILESS_MAIN(TestAutoStart)
#include "tst_autostart.moc"
