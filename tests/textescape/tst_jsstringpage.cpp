/*
 * Checks the JavaScript quoting helper inside a live page. initTestCase loads one minimal document
 * into the shared RecordingWebPage. Each row then wraps util::jsStringBody's output in single
 * quotes. The page compares that literal with String.fromCharCode built from the text's UTF-16
 * code units, and must log nothing to its console. Finally the literal is evaluated alone and its
 * value, converted back to QString, must equal the original text.
 */
#include "pagefixture.h"
#include "textescape.h"

#include <QWebFrame>
#include <QtTest>

// The quoting helper checked where it is used: pasted into a script that a page runs, the
// literal must evaluate to exactly the original text.
class TestJsStringPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void literalEqualsTheText_data();
    void literalEqualsTheText();

private:
    RecordingWebPage page;
};

void TestJsStringPage::initTestCase()
{
    QVERIFY(setHtmlAndWait(page.mainFrame(), QStringLiteral("<html><body>quoting</body></html>")));
}

void TestJsStringPage::literalEqualsTheText_data()
{
    QTest::addColumn<QString>("text");

    // A null string gives no codes, so the check becomes '' === String.fromCharCode(), both empty.
    QTest::newRow("empty") << QString();
    QTest::newRow("single quotes") << QStringLiteral("it's 'quoted'");
    QTest::newRow("double quotes") << QStringLiteral("say \"hi\"");
    QTest::newRow("backslash") << QStringLiteral("C:\\temp\\new");
    QTest::newRow("backslash before quote") << QStringLiteral("\\'\\\"\\");
    QTest::newRow("escape lookalikes") << QStringLiteral("\\n \\u2028 \\x41 \\0");
    QTest::newRow("line feed and return") << QStringLiteral("one\ntwo\r\nthree\r");
    QTest::newRow("line separators") << QString::fromUtf16(u"a\u2028b\u2029c");
    QTest::newRow("tab") << QStringLiteral("a\tb");
    QTest::newRow("script end tag") << QStringLiteral("</script><script>alert(1)</script>");
    QTest::newRow("statement break-out") << QStringLiteral("');alert(1);('");
    QTest::newRow("non-ASCII") << QStringLiteral("北京 暴雨橙色预警 ℃ ☔ é");
    // One character outside the BMP is two UTF-16 code units, which the loop below passes as two
    // separate numbers.
    QTest::newRow("outside the BMP") << QString::fromUtf16(u"\U0001F327 rain");
    QTest::newRow("JSON") << QStringLiteral("{\"title\":\"台风\\\"海葵\\\"\",\"t\":\"-3\"}");
}

void TestJsStringPage::literalEqualsTheText()
{
    QFETCH(QString, text);

    QStringList codes;
    // Iterating QChar yields UTF-16 code units, matching fromCharCode; for "a\tb" the list is
    // 97,9,98.
    for (const QChar c : text)
        codes << QString::number(c.unicode());
    const QString literal = QLatin1Char('\'') + util::jsStringBody(text) + QLatin1Char('\'');
    // Cleared per row so the comparison below sees only messages from this row's scripts.
    page.consoleMessages.clear();

    const QVariant same = page.mainFrame()->evaluateJavaScript(
        QStringLiteral("%1 === String.fromCharCode(%2)").arg(literal, codes.join(QLatin1Char(','))));
    QCOMPARE(page.consoleMessages, QStringList());
    QCOMPARE(same, QVariant(true));

    // This second check also covers the trip from the script value back through QVariant to
    // QString.
    const QVariant back = page.mainFrame()->evaluateJavaScript(literal);
    QCOMPARE(back.toString(), text);
}

QTEST_MAIN(TestJsStringPage)
#include "tst_jsstringpage.moc"
