/*
 * Grants a feature request only when the asking frame's URL belongs to the local page set; a null
 * frame or any other frame is denied.
 */
#include "webpage.h"

#include "localpage.h"

#include <QWebFrame>

WebPage::WebPage(QObject* parent)
    : QWebPage(parent)
{ }

void WebPage::permissionRequested(QWebFrame* frame, QWebPage::Feature feature)
{
    requestPermission(frame, feature);
}

void WebPage::requestPermission(QWebFrame* frame, QWebPage::Feature feature)
{
    const bool local = frame && localpage::isPageSetUrl(frame->url());
    setFeaturePermission(frame, feature, local ? PermissionGrantedByUser : PermissionDeniedByUser);
}

void WebPage::featurePermissionRequestCanceled(QWebFrame*, QWebPage::Feature) { }
