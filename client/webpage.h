#pragma once

#include <QWebPage>

class QWebFrame;

// The float window's page. Feature permissions (geolocation, notifications) are granted at once,
// without asking, to the frames of the local page set; a frame from anywhere else is refused.
class WebPage : public QWebPage
{
    Q_OBJECT

public:
    explicit WebPage(QObject* parent);

public slots:
    void permissionRequested(QWebFrame* frame, QWebPage::Feature feature);
    void requestPermission(QWebFrame* frame, QWebPage::Feature feature);
    void featurePermissionRequestCanceled(QWebFrame*, QWebPage::Feature);
};
