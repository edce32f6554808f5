/*
 * Renders a page offscreen into a transparent image. The viewport gets no scroll bars and a
 * transparent base brush. After the load, the bridge is published, the scripts run in order, and a
 * 600 ms event loop lets the page settle before its frame is painted. Any console messages the
 * page produced are appended to errors with the url in front.
 */
#include "pageshot.h"

#include "pagefixture.h"
#include "recordingbridge.h"

#include <QEventLoop>
#include <QPainter>
#include <QTimer>
#include <QWebFrame>

QImage renderPage(
    const QString& url, const QSize& size, RecordingBridge* bridge, const QStringList& scripts, QStringList* errors)
{
    RecordingWebPage page;
    page.setViewportSize(size);
    page.mainFrame()->setScrollBarPolicy(Qt::Vertical, Qt::ScrollBarAlwaysOff);
    page.mainFrame()->setScrollBarPolicy(Qt::Horizontal, Qt::ScrollBarAlwaysOff);
    QPalette palette = page.palette();
    palette.setBrush(QPalette::Base, Qt::transparent);
    page.setPalette(palette);
    if (!loadAndWait(page.mainFrame(), QUrl(url)))
        errors->append(url + QStringLiteral(": the page did not load"));
    // The bridge is added after loading, for the scripts that follow. A failed load is recorded
    // but the scripts still run.
    page.mainFrame()->addToJavaScriptWindowObject(QStringLiteral("BBCaller"), bridge);
    for (const QString& script : scripts)
        page.mainFrame()->evaluateJavaScript(script);

    // Let images decode and transitions settle before painting.
    QEventLoop settle;
    QTimer::singleShot(600, &settle, &QEventLoop::quit);
    settle.exec();

    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised data, so it is cleared to transparent and areas the page
    // leaves unpainted stay transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    page.mainFrame()->render(&painter);
    painter.end();
    for (const QString& message : page.consoleMessages)
        errors->append(url + QStringLiteral(": ") + message);
    return image;
}
