#include "settings.h"
#include "settingssandbox.h"

#include <QCoreApplication>
#include <QtTest>

class TestSettingsNames : public QObject
{
    Q_OBJECT

private slots:
    void namesAreSetByTheFirstInstanceCall();

private:
    SettingsSandbox sandbox;
};

void TestSettingsNames::namesAreSetByTheFirstInstanceCall()
{
    // Before the store exists the application carries Qt's defaults: the executable's name.
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("tst_settingsnames"));
    QCOMPARE(QCoreApplication::organizationName(), QString());

    Settings::instance();

    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Dorv.Software.Inc"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Calvoro"));
    QVERIFY(!QCoreApplication::organizationDomain().isEmpty());
    QVERIFY(sandbox.settingsFile().endsWith(QStringLiteral("/Dorv.Software.Inc/Calvoro.conf")));

    // A second call gives the same object and changes nothing.
    QCOMPARE(&Settings::instance(), &Settings::instance());
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Calvoro"));
}

QTEST_GUILESS_MAIN(TestSettingsNames)
#include "tst_settingsnames.moc"
