#pragma once

#include <QUrl>

class QObject;
class QWebFrame;
class QWebPage;
class QWebView;

// What keeps the program's web views on the local page set: the bridge goes only into a page of
// the set, and a link click never leaves it inside a view.
namespace localpage {

// Whether `url` addresses a page of the local page set (the "html:" and "res:" prefixes).
bool isPageSetUrl(const QUrl& url);

// Whether `frame` still shows `page` (a fragment does not count).
bool shows(const QWebFrame* frame, const QUrl& page);

// Publishes `bridge` as "BBCaller" in `frame` while the frame still shows `page` of the page set,
// with Qt ownership (a script never deletes it). Returns whether it did: a frame that has
// navigated elsewhere gets no bridge, and its caller then runs no script there either. The float,
// toast and alarm-centre windows publish their bridge through this after each load.
bool publishBridge(QWebFrame* frame, const QUrl& page, QObject* bridge);

// Whether `url` is a valid http or https address, the only kind the desktop browser is given.
bool isWebAddress(const QUrl& url);

// Opens `url` in the desktop's web browser when it is an http or https address; anything else
// is refused. Returns whether the address was handed on.
bool openInDesktopBrowser(const QUrl& url);

// Routes every link click of `page` through the program: http and https links open in the
// desktop's web browser, other links are dropped. The view itself follows no link.
void keepLinksOutside(QWebPage* page);

// Marks `view` while it loads a page, from its load's start to its end (failed or not), for
// anyViewLoading. Every web view of the program is watched from its construction on.
void watchLoading(QWebView* view);

// Whether a watched web view of the program is loading a page. WebKit's memory caches must not be
// cleared then: a page whose files are evicted while they load may never finish loading, and
// a toast would stay blank.
bool anyViewLoading();

} // namespace localpage
