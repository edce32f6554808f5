/*
 * Table-driven checks of two text escapers, util::jsStringBody and util::percentEncodeQueryValue,
 * against exact expected strings. Rows stream C string literals into QString columns, which Qt
 * converts from UTF-8, so the CJK rows hold real CJK characters. Expected values are written with
 * C++ escapes, so each backslash shown in the source stands for half as many in the compared text.
 */
#include "textescape.h"

#include <QtTest>

class TestTextEscape : public QObject
{
    Q_OBJECT

private slots:
    void jsStringBody_data();
    void jsStringBody();
    void percentEncodeQueryValue_data();
    void percentEncodeQueryValue();
};

void TestTextEscape::jsStringBody_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("plain") << "101010100"
                           << "101010100";
    // The expected text is it\'s: the single quote gets one backslash.
    QTest::newRow("single quote") << "it's"
                                  << "it\\'s";
    QTest::newRow("double quote") << "say \"hi\""
                                  << "say \\\"hi\\\"";
    QTest::newRow("backslash") << "a\\b"
                               << "a\\\\b";
    // Input is two characters, backslash and quote; output is four: the backslash doubled, then
    // the quote escaped.
    QTest::newRow("backslash before quote") << "\\'"
                                            << "\\\\\\'";
    QTest::newRow("line feed and return") << "a\nb\rc"
                                          << "a\\nb\\rc";
    QTest::newRow("line separators") << QString::fromUtf16(u"a\u2028b\u2029c") << "a\\u2028b\\u2029c";
    // Escaping targets the string literal, not HTML, so this tag is expected unchanged.
    QTest::newRow("script end tag kept") << "</script>"
                                         << "</script>";
    QTest::newRow("non-ASCII kept") << "北京 暴雨"
                                    << "北京 暴雨";
}

void TestTextEscape::jsStringBody()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(util::jsStringBody(text), expected);
}

void TestTextEscape::percentEncodeQueryValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("unreserved") << "AZaz09-._~"
                                << "AZaz09-._~";
    // Each delimiter becomes uppercase hex; % itself becomes %25, so decoding restores the text.
    QTest::newRow("query delimiters") << "a&b#c=d+e%f"
                                      << "a%26b%23c%3Dd%2Be%25f";
    // A blank becomes %20, not +, and / and ? are encoded too.
    QTest::newRow("blank and slash") << "a b/c?"
                                     << "a%20b%2Fc%3F";
    // Encoding runs over UTF-8 bytes: each of these two characters is three bytes, giving six
    // escapes.
    QTest::newRow("CJK as UTF-8") << "北京"
                                  << "%E5%8C%97%E4%BA%AC";
    QTest::newRow("quote and line feed") << "'\n"
                                         << "%27%0A";
}

void TestTextEscape::percentEncodeQueryValue()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(util::percentEncodeQueryValue(text), expected);
}

QTEST_GUILESS_MAIN(TestTextEscape)
#include "tst_textescape.moc"
