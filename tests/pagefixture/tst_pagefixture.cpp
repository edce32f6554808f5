/*
 * Tests the fixture on its own before the page tests rely on it. Files have to be written and the
 * search paths registered before loadAndWait, since the page fetches its script while it loads.
 * Both slots read the recorded lists after the page has finished.
 */
#include "pagefixture.h"

#include <QApplication>
#include <QWebFrame>
#include <QtTest>

// The page fixture itself: prefixed addresses resolve into the fixture folder, and script errors
// and alerts are recorded.
class TestPageFixture : public QObject
{
    Q_OBJECT

private slots:
    void prefixedScriptsLoadFromTheFixtureFolder();
    void errorsAndAlertsAreRecorded();
};

void TestPageFixture::prefixedScriptsLoadFromTheFixtureFolder()
{
    FixturePages pages;
    pages.write(QStringLiteral("index.html"),
        QStringLiteral("<html><head><meta charset='utf-8'><script src='html:app.js'></script></head>"
                       "<body>页</body></html>"));
    pages.write(QStringLiteral("app.js"), QStringLiteral("var loadedFrom = 'app.js';"));
    // Registered after both files exist and before the load, when app.js is fetched.
    pages.registerSearchPaths();

    RecordingWebPage page;
    QVERIFY(loadAndWait(page.mainFrame(), QUrl(QStringLiteral("html:index.html"))));
    QCOMPARE(page.mainFrame()->evaluateJavaScript(QStringLiteral("loadedFrom")).toString(), QStringLiteral("app.js"));
    // The meta charset lets the UTF-8 body read back as the same character.
    QCOMPARE(page.mainFrame()->toPlainText(), QStringLiteral("页"));
}

void TestPageFixture::errorsAndAlertsAreRecorded()
{
    RecordingWebPage page;
    // The alert is recorded instead of shown, and the call to an undefined function raises one
    // uncaught error, recorded as a single console message that names it.
    QVERIFY(setHtmlAndWait(page.mainFrame(), QStringLiteral("<script>alert('hi'); undefinedFunction();</script>")));
    QCOMPARE(page.alerts, QStringList{QStringLiteral("hi")});
    QCOMPARE(page.consoleMessages.size(), 1);
    QVERIFY(page.consoleMessages.first().contains(QStringLiteral("undefinedFunction")));
}

QTEST_MAIN(TestPageFixture)
#include "tst_pagefixture.moc"
