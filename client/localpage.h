#pragma once

#include <QUrl>

class QWebFrame;
class QWebPage;

// What keeps the program's web views on the local page set: the bridge goes only into a page of
// the set, and a link click never leaves it inside a view.
namespace localpage {

// Whether `url` addresses a page of the local page set (the "html:" and "res:" prefixes).
bool isPageSetUrl(const QUrl& url);

// Whether `frame` still shows `page` (a fragment does not count).
bool shows(const QWebFrame* frame, const QUrl& page);

// Whether `url` is a valid http or https address, the only kind the desktop browser is given.
bool isWebAddress(const QUrl& url);

// Opens `url` in the desktop's web browser when it is an http or https address; anything else
// is refused. Returns whether the address was handed on.
bool openInDesktopBrowser(const QUrl& url);

// Routes every link click of `page` through the program: http and https links open in the
// desktop's web browser, other links are dropped. The view itself follows no link.
void keepLinksOutside(QWebPage* page);

} // namespace localpage
