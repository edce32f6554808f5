/*
 * Tests the rule that decides which version counts as newer. compareVersions returns -1, 0 or 1,
 * or no value when either string is not dotted runs of ASCII digits. isNewerVersion builds on that
 * to say whether a candidate may replace the installed version. higherVersion picks which of a
 * recorded version and a setting counts as installed. Each _data slot lists rows that the matching
 * slot checks with QFETCH and QCOMPARE.
 */
#include "versionorder.h"

#include <QtTest>

// The one rule by which nimbra offers and the updater installs only newer versions.
class TestVersionOrder : public QObject
{
    Q_OBJECT

private slots:
    void compareVersions_data();
    void compareVersions();
    void isNewerVersion_data();
    void isNewerVersion();
    void higherVersion_data();
    void higherVersion();
};

void TestVersionOrder::compareVersions_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order"); // -1, 0, 1; 2 when the two cannot be compared

    QTest::newRow("same") << "1.0.0.5"
                          << "1.0.0.5" << 0;
    QTest::newRow("last part older") << "1.0.0.1"
                                     << "1.0.0.5" << -1;
    QTest::newRow("last part newer") << "1.0.0.6"
                                     << "1.0.0.5" << 1;
    // Parts compare as numbers, so 10 beats 9 even though "10" sorts before "9" as text.
    QTest::newRow("numbers, not text") << "1.0.0.10"
                                       << "1.0.0.9" << 1;
    QTest::newRow("first part decides") << "2.0"
                                        << "1.99.99" << 1;
    QTest::newRow("missing parts count as 0") << "1.2"
                                              << "1.2.0.0" << 0;
    QTest::newRow("longer is newer only by a non-zero part") << "1.2.0.1"
                                                             << "1.2" << 1;
    QTest::newRow("leading zeros") << "1.002"
                                   << "1.2" << 0;
    // A 24-digit part must still beat a 23-digit one, even though both are too long for a 64-bit
    // integer.
    QTest::newRow("longer than any integer") << "1.100000000000000000000001"
                                             << "1.99999999999999999999999" << 1;
    QTest::newRow("single number") << "7"
                                   << "10" << -1;
    // ".zip", named here as the default when no version is recorded, cannot be compared with
    // anything.
    QTest::newRow("default when none recorded") << "1.0"
                                                << ".zip" << 2;
    QTest::newRow("empty") << ""
                           << "1.0" << 2;
    // An empty part from a leading, trailing or doubled dot makes the string uncomparable.
    // Letters, a minus or plus sign, and blanks do the same.
    QTest::newRow("leading dot") << ".1"
                                 << "1" << 2;
    QTest::newRow("trailing dot") << "1."
                                  << "1" << 2;
    QTest::newRow("doubled dot") << "1..2"
                                 << "1.2" << 2;
    QTest::newRow("letters") << "1.0.0.5b"
                             << "1.0.0.5" << 2;
    QTest::newRow("minus") << "-1.0"
                           << "1.0" << 2;
    QTest::newRow("blank") << "1.0 "
                           << "1.0" << 2;
    QTest::newRow("plus") << "+1.0"
                          << "1.0" << 2;
    // Only ASCII digits count, so other Unicode decimal digits, such as an Arabic-Indic three or a
    // full-width one, are rejected.
    QTest::newRow("non-ASCII digit") << QString::fromUtf8("1.\u0663") << "1.3" << 2;
    QTest::newRow("full-width digit") << QString::fromUtf8("\uFF11.0") << "1.0" << 2;
}

void TestVersionOrder::compareVersions()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);

    // Both argument orders are checked. Swapping the arguments must negate the order, and an
    // uncomparable pair must have no value either way.
    const std::optional<int> forward = util::compareVersions(a, b);
    const std::optional<int> backward = util::compareVersions(b, a);
    if (order == 2) {
        QVERIFY(!forward);
        QVERIFY(!backward);
        return;
    }
    // For order 0 both directions must be 0, since -0 equals 0.
    QVERIFY(forward && backward);
    QCOMPARE(*forward, order);
    QCOMPARE(*backward, -order);
}

void TestVersionOrder::isNewerVersion_data()
{
    QTest::addColumn<QString>("candidate");
    QTest::addColumn<QString>("installed");
    QTest::addColumn<bool>("newer");

    QTest::newRow("newer") << "1.0.0.6"
                           << "1.0.0.5" << true;
    QTest::newRow("same is no update") << "1.0.0.5"
                                       << "1.0.0.5" << false;
    // Versions equal after padding with zeros are no update.
    QTest::newRow("same with a trailing zero") << "1.0.0.5.0"
                                               << "1.0.0.5" << false;
    QTest::newRow("older is never installed") << "1.0.0.1"
                                              << "1.0.0.5" << false;
    // A candidate that cannot be compared is never newer, whatever is installed.
    QTest::newRow("candidate cannot be compared") << "1.0.0.6-beta"
                                                  << "1.0.0.5" << false;
    QTest::newRow("candidate empty") << ""
                                     << "1.0.0.5" << false;
    // When the installed value cannot be compared, any comparable candidate counts as newer. So
    // "0.1" replaces "1.0 beta".
    QTest::newRow("nothing recorded yet") << "1.0.0.1"
                                          << ".zip" << true;
    QTest::newRow("nothing recorded, candidate cannot be compared") << "latest"
                                                                    << ".zip" << false;
    QTest::newRow("recorded version cannot be compared") << "0.1"
                                                         << "1.0 beta" << true;
}

void TestVersionOrder::isNewerVersion()
{
    QFETCH(QString, candidate);
    QFETCH(QString, installed);
    QFETCH(bool, newer);
    QCOMPARE(util::isNewerVersion(candidate, installed), newer);
}

void TestVersionOrder::higherVersion_data()
{
    QTest::addColumn<QString>("recorded"); // in the program folder
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("installed");

    // The comparable value that orders higher is returned, whether it is the recorded one or the
    // setting.
    QTest::newRow("record higher") << "1.0.0.6"
                                   << "1.0.0.5"
                                   << "1.0.0.6";
    QTest::newRow("setting higher") << "1.0.0.5"
                                    << "1.0.0.6"
                                    << "1.0.0.6";
    QTest::newRow("same") << "1.0.0.5"
                          << "1.0.0.5.0"
                          << "1.0.0.5";
    // When only one value can be compared, that one wins, even over a setting like "1.0 beta".
    QTest::newRow("no setting") << "1.0.0.6"
                                << ".zip"
                                << "1.0.0.6";
    QTest::newRow("no record") << ""
                               << "1.0.0.5"
                               << "1.0.0.5";
    // When neither value can be compared, the setting is returned unchanged.
    QTest::newRow("neither") << ""
                             << ".zip"
                             << ".zip";
    QTest::newRow("setting that is no version") << "1.0.0.6"
                                                << "1.0 beta"
                                                << "1.0.0.6";
}

void TestVersionOrder::higherVersion()
{
    QFETCH(QString, recorded);
    QFETCH(QString, setting);
    QFETCH(QString, installed);
    // The argument order matters here: the recorded value comes first and the setting second,
    // because ties and fallbacks depend on which is which.
    QCOMPARE(util::higherVersion(recorded, setting), installed);
}

QTEST_GUILESS_MAIN(TestVersionOrder)
#include "tst_versionorder.moc"
