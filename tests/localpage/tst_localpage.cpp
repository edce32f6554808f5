/*
 * Table-driven checks of two functions in localpage: isPageSetUrl, which tells whether an address
 * names one of the application's own pages, and openInDesktopBrowser, which hands an address to
 * the desktop only if it is a web one. Each row builds a QUrl from a string in tolerant mode and
 * compares the function's boolean with the expected column.
 */
#include "desktopurlrecorder.h"
#include "localpage.h"

#include <QtTest>

// Which addresses belong to the page set and which ones the desktop browser may be given.
class TestLocalPage : public QObject
{
    Q_OBJECT

private slots:
    void pageSetUrls_data();
    void pageSetUrls();
    void desktopBrowserTakesOnlyWebAddresses_data();
    void desktopBrowserTakesOnlyWebAddresses();
};

void TestLocalPage::pageSetUrls_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("inPageSet");

    QTest::newRow("html prefix") << "html:index.html" << true;
    QTest::newRow("res prefix") << "res:alarm.html" << true;
    // The prefix is matched regardless of case, so "RES:" counts like "res:". The "images:" prefix
    // is not part of the page set even though it names application files.
    QTest::newRow("upper-case prefix") << "RES:alarm.html" << true;
    QTest::newRow("images prefix") << "images:a.png" << false;
    QTest::newRow("file") << "file:///tmp/index.html" << false;
    QTest::newRow("http") << "http://example.com/" << false;
    QTest::newRow("about:blank") << "about:blank" << false;
    QTest::newRow("empty") << "" << false;
}

void TestLocalPage::pageSetUrls()
{
    QFETCH(QString, url);
    QFETCH(bool, inPageSet);
    QCOMPARE(localpage::isPageSetUrl(QUrl(url, QUrl::TolerantMode)), inPageSet);
}

void TestLocalPage::desktopBrowserTakesOnlyWebAddresses_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("opened");

    QTest::newRow("http") << "http://example.com/a?b=c" << true;
    QTest::newRow("https") << "https://example.com/" << true;
    // Scheme case does not matter here either. Only http and https pass; file, ftp, mailto,
    // page-set and relative addresses are all refused.
    QTest::newRow("upper-case scheme") << "HTTPS://example.com/" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("ftp") << "ftp://example.com/x" << false;
    QTest::newRow("mailto") << "mailto:a@example.com" << false;
    QTest::newRow("page set") << "res:alarm.html" << false;
    QTest::newRow("relative") << "index.html" << false;
}

void TestLocalPage::desktopBrowserTakesOnlyWebAddresses()
{
    QFETCH(QString, url);
    QFETCH(bool, opened);

    // The recorder exists before the call, so every handoff to the desktop is counted. A row
    // returning true must record exactly one address, and a refused row must record none.
    DesktopUrlRecorder desktop;
    QCOMPARE(localpage::openInDesktopBrowser(QUrl(url, QUrl::TolerantMode)), opened);
    QCOMPARE(desktop.opened.size(), opened ? 1 : 0);
}

QTEST_MAIN(TestLocalPage)
#include "tst_localpage.moc"
