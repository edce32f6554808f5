/*
 * Helpers that keep the program's web views on the local page set. URLs are sorted by scheme. The
 * bridge is published only after a fragment-insensitive URL match. Link clicks are delegated to
 * the desktop browser. A loading flag is kept as a dynamic property on each watched view, so any
 * code can ask, across all widgets, whether a load is in progress.
 */
#include "localpage.h"

#include "pagescripts.h"

#include <QApplication>
#include <QDesktopServices>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

#include <algorithm>

namespace localpage {

namespace {
// The dynamic property watchLoading sets and anyViewLoading reads; both must use this one name.
const char loadingProperty[] = "nimbraPageLoading";
} // namespace

bool isPageSetUrl(const QUrl& url)
{
    const QString scheme = url.scheme();
    return scheme == QLatin1String("html") || scheme == QLatin1String("res");
}

bool shows(const QWebFrame* frame, const QUrl& page)
{
    // Both sides drop their fragment, so "res:float.html#x" matches "res:float.html", but a
    // different path or query does not.
    return frame->url().adjusted(QUrl::RemoveFragment) == page.adjusted(QUrl::RemoveFragment);
}

bool publishBridge(QWebFrame* frame, const QUrl& page, QObject* bridge)
{
    if (!shows(frame, page))
        return false;
    frame->addToJavaScriptWindowObject(pagescripts::bridgeName(), bridge, QWebFrame::QtOwnership);
    return true;
}

bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool openInDesktopBrowser(const QUrl& url)
{
    if (!isWebAddress(url))
        return false;
    QDesktopServices::openUrl(url);
    return true;
}

void keepLinksOutside(QWebPage* page)
{
    page->setLinkDelegationPolicy(QWebPage::DelegateAllLinks);
    QObject::connect(page, &QWebPage::linkClicked, page, [](const QUrl& url) { openInDesktopBrowser(url); });
}

void watchLoading(QWebView* view)
{
    QObject::connect(view, &QWebView::loadStarted, view, [view] { view->setProperty(loadingProperty, true); });
    QObject::connect(view, &QWebView::loadFinished, view, [view] { view->setProperty(loadingProperty, false); });
}

bool anyViewLoading()
{
    const QWidgetList widgets = QApplication::allWidgets();
    return std::any_of(widgets.cbegin(), widgets.cend(), [](const QWidget* widget) {
        // A view never passed to watchLoading has no such property, and the empty QVariant
        // converts to false, so it counts as idle.
        return qobject_cast<const QWebView*>(widget) && widget->property(loadingProperty).toBool();
    });
}

} // namespace localpage
