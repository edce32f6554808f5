/*
 * Drives data-driven Qt tests over three pure functions of the version check: splitting a reply
 * body into version strings, deciding whether a version string is plain, and filling the check
 * address template. Each _data slot declares typed columns and adds named rows. QtTest then runs
 * the matching slot once per row; that slot reads the columns with QFETCH and compares the
 * function's result with QCOMPARE. QTEST_GUILESS_MAIN runs the tests without a GUI application,
 * and the moc include supplies the Q_OBJECT code the slots need.
 */
#include "versioncheck.h"

#include <QtTest>

// The version check's pure parts: the reply body, the versions handed on, the check address.
class TestVersionCheck : public QObject
{
    Q_OBJECT

private slots:
    void parseVersionList_data();
    void parseVersionList();
    void isPlainVersion_data();
    void isPlainVersion();
    void checkUrl_data();
    void checkUrl();
};

void TestVersionCheck::parseVersionList_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("empty") << QByteArray() << QStringList();
    QTest::newRow("one") << QByteArray("1.0.0.5") << QStringList{"1.0.0.5"};
    QTest::newRow("two in order") << QByteArray("1.0.0.5,1.0.0.6") << QStringList{"1.0.0.5", "1.0.0.6"};
    QTest::newRow("trailing comma") << QByteArray("1.0.0.5,") << QStringList{"1.0.0.5", ""};
    QTest::newRow("commas only") << QByteArray(",,") << QStringList{"", "", ""};
    // Only one trailing line break, CR LF or LF, is removed before splitting. A second break, or
    // one before a comma, stays in its item, and a lone "\n" leaves the empty list.
    QTest::newRow("trailing CR LF dropped") << QByteArray("1.0.0.5\r\n") << QStringList{"1.0.0.5"};
    QTest::newRow("trailing LF dropped") << QByteArray("1.0,2.0\n") << QStringList{"1.0", "2.0"};
    QTest::newRow("only one line break dropped") << QByteArray("1.0\n\n") << QStringList{"1.0\n"};
    QTest::newRow("line break inside kept") << QByteArray("1.0\n,2.0") << QStringList{"1.0\n", "2.0"};
    QTest::newRow("line break alone") << QByteArray("\n") << QStringList();
    QTest::newRow("line break before NUL dropped") << QByteArray("1.0\n\0x", 6) << QStringList{"1.0"};
    // Blanks around items are not trimmed.
    QTest::newRow("blanks kept") << QByteArray(" 1.0 , 2.0") << QStringList{" 1.0 ", " 2.0"};
    QTest::newRow("NUL ends the text") << QByteArray("1.0.0.5\0,9.9", 11) << QStringList{"1.0.0.5"};
    // The literal is split after "\0" so the following "1" is not read as part of an octal escape;
    // a NUL at the start leaves nothing.
    QTest::newRow("NUL first") << QByteArray("\0"
                                             "1.0",
        4) << QStringList();
    QTest::newRow("UTF-8") << QByteArray("版本2") << QStringList{"版本2"};
}

void TestVersionCheck::parseVersionList()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, expected);
    QCOMPARE(versioncheck::parseVersionList(body), expected);
}

void TestVersionCheck::isPlainVersion_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("plain");

    // The rows accept ASCII letters, digits, dots, underscores and minus signs. They reject an
    // empty string, a leading minus, blanks, line ends, slashes, equals signs, quotes and
    // non-ASCII letters.
    QTest::newRow("dotted digits") << "1.0.0.5" << true;
    QTest::newRow("letters, underscore, minus") << "2.1_beta-3" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("leading minus") << "-platform" << false;
    QTest::newRow("double minus") << "--help" << false;
    QTest::newRow("blank") << "1.0 2.0" << false;
    QTest::newRow("line end") << "1.0\n" << false;
    QTest::newRow("slash") << "../1.0" << false;
    QTest::newRow("equals") << "style=x" << false;
    QTest::newRow("quote") << "1.0\"" << false;
    QTest::newRow("non-ASCII letter") << "版本" << false;
}

void TestVersionCheck::isPlainVersion()
{
    QFETCH(QString, version);
    QFETCH(bool, plain);
    QCOMPARE(versioncheck::isPlainVersion(version), plain);
}

void TestVersionCheck::checkUrl_data()
{
    QTest::addColumn<QString>("urlTemplate");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("expected");

    const QString builtIn = versioncheck::defaultUrlTemplate("update.example", 12453);
    QTest::newRow("built-in template") << builtIn << ".zip"
                                       << "http://update.example:12453/checkversion?version=.zip";
    // Blank, & and # become %20, %26 and %23, so the version stays a single query value.
    QTest::newRow("query characters encoded") << builtIn << "1.0 beta&x#y"
                                              << "http://update.example:12453/checkversion?version=1.0%20beta%26x%23y";
    // A "%1" inside the version is encoded to "%251" rather than filled again, so the version is
    // inserted only once.
    QTest::newRow("marker in the version not filled again") << builtIn << "%1"
                                                            << "http://update.example:12453/checkversion?version=%251";
    // Non-ASCII text is percent-encoded byte by byte from UTF-8, in upper-case hex.
    QTest::newRow("UTF-8 bytes") << builtIn << "版"
                                 << "http://update.example:12453/checkversion?version=%E7%89%88";
    QTest::newRow("markers in another order") << "http://h/%2/%1"
                                              << "v"
                                              << "http://h/v/checkversion";
}

void TestVersionCheck::checkUrl()
{
    QFETCH(QString, urlTemplate);
    QFETCH(QString, version);
    QFETCH(QString, expected);
    QCOMPARE(versioncheck::checkUrl(urlTemplate, version), expected);
}

QTEST_GUILESS_MAIN(TestVersionCheck)
#include "tst_versioncheck.moc"
