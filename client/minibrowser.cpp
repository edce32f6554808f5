/*
 * Sets up the float window as a frameless tool window over its own WebPage and loads the float
 * page. After each finished load, the Caller is re-published as the bridge and the init script
 * runs, but only while the frame still shows the float page. Weather changes from the Caller are
 * pushed as a script under the same check. Mouse presses and moves drive the window drag, and a
 * double click asks for the main window.
 */
#include "minibrowser.h"

#include "localpage.h"
#include "pagescripts.h"
#include "webpage.h"
#include "windowdrag.h"
#include "windowmask.h"
#include "workarea.h"

#include <QAction>
#include <QMouseEvent>
#include <QWebFrame>

namespace {

QUrl floatPage()
{
    return QUrl(QStringLiteral("res:float.html"), QUrl::TolerantMode);
}

const QString floatStyle = QStringLiteral("QWebView { background: transparent; }"
                                          " QMenu { background-color: #FFFFFF; border: 1px solid black; }"
                                          " QMenu::item { background-color: transparent; }"
                                          " QMenu::item:selected { background-color: #6495ED; }");

} // namespace

MiniBrowser::MiniBrowser(QObject* caller, QWidget* parent)
    : QWebView(parent)
    , caller(caller)
{
    // BypassWindowManagerHint leaves placement and stacking of the window to the program rather
    // than the window manager.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint | Qt::WindowStaysOnTopHint);

    // Watched from construction, so anyViewLoading already sees the first load.
    localpage::watchLoading(this);
    connect(this, &QWebView::loadFinished, this, &MiniBrowser::lfinished);
    // A string-based connect, because caller is typed only as QObject; if the object lacks this
    // signal, Qt only warns at run time and no weather arrives.
    connect(caller, SIGNAL(weather_changed(QString, double, double)), this, SLOT(weatherNew(QString, double, double)));

    setStyleSheet(floatStyle);
    setAttribute(Qt::WA_TranslucentBackground, true);

    hideAction = new QAction(tr("隐藏"), this);
    addAction(hideAction);
    connect(hideAction, &QAction::triggered, this, &QWidget::hide);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    setFixedSize(100, 100);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto* webPage = new WebPage(this);
    connect(webPage, &QWebPage::featurePermissionRequested, webPage, &WebPage::permissionRequested);
    setPage(webPage);
    localpage::keepLinksOutside(webPage);
    webPage->mainFrame()->setScrollBarPolicy(Qt::Vertical, Qt::ScrollBarAlwaysOff);
    webPage->mainFrame()->setScrollBarPolicy(Qt::Horizontal, Qt::ScrollBarAlwaysOff);

    // Toasts and alarm-centre windows never lie under the float window.
    util::keepWarningsClearOf(this);
    util::shapeWhenNotComposited(this, panel());

    // Loaded last, once the page, connections and shape are in place, so lfinished acts on this
    // WebPage.
    load(floatPage());
}

util::RoundedPanel MiniBrowser::panel()
{
    return {QRect(4, 4, 92, 92), 18};
}

void MiniBrowser::lfinished(bool)
{
    // A failed load of the float page is started like a good one; any other page gets nothing.
    QWebFrame* frame = page()->mainFrame();
    if (localpage::publishBridge(frame, floatPage(), caller))
        frame->evaluateJavaScript(pagescripts::floatInitScript());
}

void MiniBrowser::weatherNew(QString aid, double lat, double lng)
{
    QWebFrame* frame = page()->mainFrame();
    if (localpage::shows(frame, floatPage()))
        frame->evaluateJavaScript(pagescripts::floatWeatherScript(aid, lat, lng));
}

void MiniBrowser::showFloatNormal()
{
    show();
}

void MiniBrowser::mousePressEvent(QMouseEvent* event)
{
    util::dragPress(this, event, dragPosition);
}

void MiniBrowser::mouseReleaseEvent(QMouseEvent*) { }

void MiniBrowser::mouseDoubleClickEvent(QMouseEvent*)
{
    emit mouseDoubleClick_s();
}

void MiniBrowser::mouseMoveEvent(QMouseEvent* event)
{
    util::dragMove(this, event, dragPosition);
    QWebView::mouseMoveEvent(event);
}

void MiniBrowser::enterEvent(QEvent*)
{
    setCursor(Qt::PointingHandCursor);
}

void MiniBrowser::leaveEvent(QEvent*)
{
    setCursor(Qt::ArrowCursor);
}
