/*
 * Sets up a web view as a fixed-size translucent warning window with no context menu, and drives
 * its page. It loads the page, publishes the bridge and runs the start script for `aid`, slides
 * the window to a point, and lets the mouse drag it.
 */
#include "warningwindowshell.h"

#include "localpage.h"
#include "pagescripts.h"
#include "windowdrag.h"
#include "windowmask.h"

#include <QPropertyAnimation>
#include <QWebFrame>
#include <QWebView>

WarningWindowShell::WarningWindowShell(
    QWebView* view, Qt::WindowFlags flags, const QSize& size, QUrl page, QObject* caller, const QString& aid)
    : view(view)
    , page(std::move(page))
    , caller(caller)
    , aid(aid)
{
    view->setWindowFlags(flags);
    view->setContextMenuPolicy(Qt::NoContextMenu);
    view->setStyleSheet(QStringLiteral("background:transparent"));
    view->setAttribute(Qt::WA_TranslucentBackground, true);
    view->setFixedSize(size);
    view->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    localpage::keepLinksOutside(view->page());
    localpage::watchLoading(view);
    util::shapeWhenNotComposited(view, panel(size));
}

util::RoundedPanel WarningWindowShell::panel(const QSize& size)
{
    const int inset = 3;
    // A 300×100 window gives the panel QRect(3, 3, 294, 94).
    return {QRect(QPoint(inset, inset), size - QSize(2 * inset, 2 * inset)), 8};
}

void WarningWindowShell::loadPage()
{
    view->load(page);
}

void WarningWindowShell::startPage()
{
    // Once the shell is marked closed, nothing is published or run.
    if (closed)
        return;
    QWebFrame* frame = view->page()->mainFrame();
    // When publishing fails, `started` stays false, so restartPage does nothing for this page.
    if (!localpage::publishBridge(frame, page, caller))
        return;
    started = true;
    frame->evaluateJavaScript(pagescripts::alarmPageStartScript(aid));
}

void WarningWindowShell::restartPage()
{
    if (started)
        startPage();
}

void WarningWindowShell::slideTo(const QPoint& target)
{
    auto* slide = new QPropertyAnimation(view, "pos", view);
    slide->setDuration(buildconfig::values().windowSlideMs);
    slide->setStartValue(view->pos());
    slide->setEndValue(target);
    // The animation is a child of the view and deletes itself when it stops.
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void WarningWindowShell::dragPress(const QMouseEvent* event)
{
    // dragPosition is passed to both dragPress and dragMove, linking a press with the moves that
    // follow it.
    util::dragPress(view, event, dragPosition);
}

void WarningWindowShell::dragMove(const QMouseEvent* event)
{
    util::dragMove(view, event, dragPosition);
}
