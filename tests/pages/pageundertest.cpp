/*
 * Loads one page at a given viewport size into a RecordingWebPage, waits for the load, and only
 * then publishes the RecordingBridge, in the order native code follows. Every query helper runs
 * its JavaScript in the main frame through js().
 */
#include "pageundertest.h"

#include "pagescripts.h"
#include "textescape.h"

#include <QWebFrame>

PageUnderTest::PageUnderTest(const QString& url, const QSize& size, bool withBridge)
{
    // Set before loading so the page lays out at its window size.
    page.setViewportSize(size);
    loadedOk = loadAndWait(page.mainFrame(), QUrl(url));
    if (withBridge)
        publishBridge();
}

QWebFrame* PageUnderTest::frame() const
{
    return page.mainFrame();
}

void PageUnderTest::publishBridge()
{
    frame()->addToJavaScriptWindowObject(pagescripts::bridgeName(), &bridge);
}

QVariant PageUnderTest::js(const QString& script) const
{
    return frame()->evaluateJavaScript(script);
}

QString PageUnderTest::textOf(const QString& id) const
{
    // The id goes through util::jsStringBody inside single quotes, so quotes or backslashes in it
    // cannot end the literal; a missing element yields "<missing>" instead of a script error.
    return js(QStringLiteral("(function(){var e=document.getElementById('%1');return e?e.textContent:'<missing>';})()")
                  .arg(util::jsStringBody(id)))
        .toString();
}

void PageUnderTest::click(const QString& id) const
{
    js(QStringLiteral("document.getElementById('%1').click()").arg(util::jsStringBody(id)));
}

// Picked by the url's ending; alarm.html and any other page fall through to 280×180.
QSize pageSize(const QString& url)
{
    if (url.endsWith(QLatin1String("index.html")))
        return QSize(670, 490);
    if (url.endsWith(QLatin1String("float.html")))
        return QSize(100, 100);
    if (url.endsWith(QLatin1String("alarmfull.html")))
        return QSize(320, 240);
    return QSize(280, 180);
}
