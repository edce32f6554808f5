/*
 * Checks the list of plugin folders built from the application's folder and the folders Qt already
 * searches: the application folder comes first, Qt's folders follow in their own order, and an
 * entry naming the application folder again is left out.
 */
#include "pluginpath.h"

#include <QtTest>

class TestPluginPath : public QObject
{
    Q_OBJECT

private slots:
    void pluginPaths_data();
    void pluginPaths();
};

void TestPluginPath::pluginPaths_data()
{
    QTest::addColumn<QString>("applicationDir");
    QTest::addColumn<QStringList>("qtPaths");
    QTest::addColumn<QStringList>("expected");

    const QString system = QStringLiteral("/usr/lib/x86_64-linux-gnu/qt5/plugins");
    QTest::newRow("application directory in front")
        << "/opt/nimbra" << QStringList{system} << QStringList{"/opt/nimbra", system};
    QTest::newRow("Qt's order kept") << "/opt/nimbra" << QStringList{system, "/usr/local/plugins"}
                                     << QStringList{"/opt/nimbra", system, "/usr/local/plugins"};
    // A trailing slash does not stop /opt/nimbra/ from being recognised as the application folder
    // and dropped.
    QTest::newRow("application directory not twice")
        << "/opt/nimbra" << QStringList{system, "/opt/nimbra/"} << QStringList{"/opt/nimbra", system};
    QTest::newRow("no paths of Qt") << "/opt/nimbra" << QStringList() << QStringList{"/opt/nimbra"};
}

void TestPluginPath::pluginPaths()
{
    QFETCH(QString, applicationDir);
    QFETCH(QStringList, qtPaths);
    QFETCH(QStringList, expected);
    QCOMPARE(platform::pluginPaths(applicationDir, qtPaths), expected);
}

QTEST_GUILESS_MAIN(TestPluginPath)
#include "tst_pluginpath.moc"
