#pragma once

#include "windowshape.h"

#include <QPoint>
#include <QString>
#include <QWebView>

class QAction;

// The float window: a borderless 100 x 100 always-on-top window showing "res:float.html", a small
// weather display. Mouse buttons never reach the page (a left drag moves the window, a double
// click asks for the main window); pointer moves do. Its context menu only hides it.
class MiniBrowser : public QWebView
{
    Q_OBJECT

public:
    MiniBrowser(QObject* caller, QWidget* parent);

    // The rounded tile that "res:float.html" draws (css/float.css): the window's shape where no
    // compositing manager runs.
    static util::RoundedPanel panel();

signals:
    void mouseDoubleClick_s();

public slots:
    void weatherNew(QString aid, double lat, double lng);
    void lfinished(bool);
    void showFloatNormal();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QObject* caller;
    QPoint dragPosition;
    QAction* hideAction;
};
