#include "settings.h"
#include "settingssandbox.h"

#include <QFileInfo>
#include <QSettings>
#include <QtTest>

#include <functional>

namespace {

// Reads and writes one typed key through its accessor pair, as QVariants.
struct TypedKey
{
    std::function<QVariant()> get;
    std::function<void(const QVariant&)> set;
};

TypedKey typedKey(const QString& key)
{
    Settings& s = Settings::instance();
    static const QHash<QString, TypedKey> keys = {
        {"Infos", {[&s] { return QVariant(s.getInfos()); }, [&s](const QVariant& v) { s.setInfos(v.toString()); }}},
        {"CacheTime", {[&s] { return QVariant(s.getCacheTime()); }, [&s](const QVariant&) { s.setCacheTime(); }}},
        {"ServerInfos",
            {[&s] { return QVariant(encodeServerInfos(s.getServerInfos())); },
                [&s](const QVariant& v) { s.setServerInfos(decodeServerInfos(v.toStringList())); }}},
        {"Iden", {[&s] { return QVariant(s.getIden()); }, [&s](const QVariant& v) { s.setIden(v.toString()); }}},
        {"Subscribies",
            {[&s] { return QVariant(s.getSubscribies()); },
                [&s](const QVariant& v) { s.setSubscribies(v.toStringList()); }}},
        {"ProcessedAlarms",
            {[&s] { return QVariant(s.getProcessedAlarms()); },
                [&s](const QVariant& v) { s.setProcessedAlarms(v.toStringList()); }}},
        {"AutoStartMsg",
            {[&s] { return QVariant(s.getAutoStartMsg()); },
                [&s](const QVariant& v) { s.setAutoStartMsg(v.toBool()); }}},
        {"DoNotDisturbMode",
            {[&s] { return QVariant(s.getDoNotDisturbMode()); },
                [&s](const QVariant& v) { s.setDoNotDisturbMode(v.toString()); }}},
        {"DoNotDisturbAll",
            {[&s] { return QVariant(s.getDoNotDisturbAll()); },
                [&s](const QVariant& v) { s.setDoNotDisturbAll(v.toBool()); }}},
    };
    return keys.value(key);
}

QString describe(const QVector<ServerInfo>& servers)
{
    QStringList out;
    for (const ServerInfo& server : servers)
        out << QStringLiteral("%1|%2").arg(server.host).arg(server.port);
    return out.join(QLatin1Char(';'));
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void init() { sandbox.clearSettings(); }

    void defaultsOnAFreshProfile_data();
    void defaultsOnAFreshProfile();
    void typedRoundTrip_data();
    void typedRoundTrip();
    void cacheTimeIsNow();
    void genericValue();
    void readingServerInfos_data();
    void readingServerInfos();
    void writingServerInfos();
    void settingsFileIsPrivate();

private:
    SettingsSandbox sandbox;
};

void TestSettings::defaultsOnAFreshProfile_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("Infos") << "Infos" << QVariant(QString());
    QTest::newRow("CacheTime") << "CacheTime" << QVariant(QDateTime());
    QTest::newRow("ServerInfos") << "ServerInfos" << QVariant(QStringList());
    QTest::newRow("Iden") << "Iden" << QVariant(QString());
    QTest::newRow("Subscribies") << "Subscribies" << QVariant(QStringList());
    QTest::newRow("ProcessedAlarms") << "ProcessedAlarms" << QVariant(QStringList());
    QTest::newRow("AutoStartMsg") << "AutoStartMsg" << QVariant(false);
    QTest::newRow("DoNotDisturbMode") << "DoNotDisturbMode" << QVariant(QString());
    QTest::newRow("DoNotDisturbAll") << "DoNotDisturbAll" << QVariant(false);
}

void TestSettings::defaultsOnAFreshProfile()
{
    QFETCH(QString, key);
    QFETCH(QVariant, expected);

    const QVariant actual = typedKey(key).get();
    QCOMPARE(actual.userType(), expected.userType());
    QCOMPARE(actual, expected);
    QVERIFY(!QSettings().contains(key));
}

void TestSettings::typedRoundTrip_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("Infos") << "Infos" << QVariant(QStringLiteral("{\"areas\":[\"北京\"],\"q\":\"a,b\"}"));
    QTest::newRow("Infos empty") << "Infos" << QVariant(QString());
    QTest::newRow("ServerInfos") << "ServerInfos" << QVariant(QStringList{"push.example\n12345", "10.0.0.1\n1"});
    QTest::newRow("Iden") << "Iden" << QVariant(QStringLiteral("0123456789abcdef01234567"));
    QTest::newRow("Subscribies") << "Subscribies"
                                 << QVariant(QStringList{"{\"areaid\":\"101010100\"}", "{\"areaid\":\"x, y\"}"});
    QTest::newRow("ProcessedAlarms") << "ProcessedAlarms" << QVariant(QStringList{"w-1", "w 2", "预警"});
    QTest::newRow("AutoStartMsg true") << "AutoStartMsg" << QVariant(true);
    QTest::newRow("AutoStartMsg false") << "AutoStartMsg" << QVariant(false);
    QTest::newRow("DoNotDisturbMode") << "DoNotDisturbMode" << QVariant(QStringLiteral("{\"minLevel\":3}"));
    QTest::newRow("DoNotDisturbAll true") << "DoNotDisturbAll" << QVariant(true);
}

void TestSettings::typedRoundTrip()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);

    typedKey(key).set(value);
    QCOMPARE(typedKey(key).get(), value);
    QVERIFY(QSettings().contains(key));
}

void TestSettings::cacheTimeIsNow()
{
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    Settings::instance().setCacheTime();
    const QDateTime stored = Settings::instance().getCacheTime();
    QVERIFY(stored.isValid());
    QVERIFY(stored >= before);
    QVERIFY(stored <= QDateTime::currentDateTime().addSecs(1));
}

void TestSettings::genericValue()
{
    Settings& s = Settings::instance();
    QVERIFY(!s.value(QStringLiteral("ClientVersion")).isValid());
    QCOMPARE(s.value(QStringLiteral("ClientVersion"), QStringLiteral(".zip")).toString(), QStringLiteral(".zip"));

    s.setValue(QStringLiteral("ClientVersion"), QStringLiteral("2.1.0"));
    QCOMPARE(s.value(QStringLiteral("ClientVersion")).toString(), QStringLiteral("2.1.0"));
    QCOMPARE(s.value(QStringLiteral("ClientVersion"), QStringLiteral(".zip")).toString(), QStringLiteral("2.1.0"));

    s.setValue(QStringLiteral("pertime_a"), QString());
    QVERIFY(s.value(QStringLiteral("pertime_a")).isValid());
}

void TestSettings::readingServerInfos_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("expected");

    QTest::newRow("two servers") << QStringList{"a.example\n12345", "b.example\n65535"}
                                 << "a.example|12345;b.example|65535";
    QTest::newRow("no line feed") << QStringList{"a.example:12345"} << "";
    QTest::newRow("two line feeds") << QStringList{"a.example\n1\n2"} << "";
    QTest::newRow("port not a number") << QStringList{"a.example\nhttp"} << "a.example|0";
    QTest::newRow("host with a line feed") << QStringList{"a\nexample\n12345"} << "";
    QTest::newRow("bad item between good ones") << QStringList{"a\n1", "broken", "c\n3"} << "a|1;c|3";
    QTest::newRow("empty host and port") << QStringList{"\n"} << "|0";
}

void TestSettings::readingServerInfos()
{
    QFETCH(QStringList, stored);
    QFETCH(QString, expected);

    QSettings().setValue(QStringLiteral("ServerInfos"), stored);
    QCOMPARE(describe(Settings::instance().getServerInfos()), expected);
}

void TestSettings::writingServerInfos()
{
    const QVector<ServerInfo> servers{{QStringLiteral("127.0.0.1"), 12345}, {QStringLiteral("h%1st"), 65535}};
    Settings::instance().setServerInfos(servers);

    QCOMPARE(QSettings().value(QStringLiteral("ServerInfos")).toStringList(),
        (QStringList{"127.0.0.1\n12345", "h%1st\n65535"}));
    QCOMPARE(describe(Settings::instance().getServerInfos()), describe(servers));

    Settings::instance().setServerInfos({{QStringLiteral("only"), 7}});
    QCOMPARE(describe(Settings::instance().getServerInfos()), QStringLiteral("only|7"));
}

void TestSettings::settingsFileIsPrivate()
{
    const QFileDevice::Permissions ownerGroupOther(0x7077);
    Settings::instance().setIden(QStringLiteral("secret"));
    const QFileInfo file(sandbox.settingsFile());
    QVERIFY2(file.exists(), qPrintable(file.filePath()));
    QVERIFY(file.filePath().startsWith(sandbox.configHome()));
    QCOMPARE(file.permissions() & ownerGroupOther, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QFileInfo folder(file.absolutePath());
    QCOMPARE(folder.fileName(), QStringLiteral("Dorv.Software.Inc"));
    QCOMPARE(folder.permissions() & ownerGroupOther,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
