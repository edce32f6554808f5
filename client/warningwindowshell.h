#pragma once

#include "buildconfig.h"
#include "windowshape.h"

#include <QPoint>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QUrl>

class QMouseEvent;
class QObject;
class QWebView;

// What the warning toast and the alarm-centre window share, held by each window as a member: the
// window set-up (flags, transparent background, no context menu, fixed size, links outside), its
// one local page, the page start after every load with the guard that a closed window starts
// nothing, the slide to a new place, and the left-button drag. The window keeps its own slots
// and forwards to this.
class WarningWindowShell
{
public:
    // Sets `view` up as a warning window with `flags` and the fixed `size` that shows `page` for
    // the warning id `aid`, with `caller` as its bridge. The view must outlive this object.
    WarningWindowShell(
        QWebView* view, Qt::WindowFlags flags, const QSize& size, QUrl page, QObject* caller, const QString& aid);

    // The rounded panel that the warning pages draw in a window of `size` (css/alarm.css): the
    // window's shape where no compositing manager runs.
    static util::RoundedPanel panel(const QSize& size);

    // Starts loading the page; the window connects its load-finished slot before.
    void loadPage();

    // After each load of the view: calls the window's `start` slot once the page start delay has
    // passed. The timer belongs to the window and goes away with it.
    template <typename Window> static void startPageLater(Window* window, void (Window::*start)())
    {
        QTimer::singleShot(buildconfig::values().alarmPageStartDelayMs, window, start);
    }

    // Starts the page (the bridge as "BBCaller", then the start script), unless the window has
    // been closed or its view no longer shows its own page.
    void startPage();

    // Starts a page that has been started once again, so that it reads its warning afresh; a
    // page not started yet reads the latest when it starts.
    void restartPage();

    // The window has been closed and is deleted later: pending timers start or show nothing.
    void markClosed() { closed = true; }
    bool isClosed() const { return closed; }

    // Slides the window from where it is to `target` over the slide length; a later slide takes
    // over from one still running.
    void slideTo(const QPoint& target);

    // The drag rule for the window's press and move events; the caller passes them on to the page.
    void dragPress(const QMouseEvent* event);
    void dragMove(const QMouseEvent* event);

private:
    QWebView* const view;
    const QUrl page;
    QObject* const caller;
    const QString aid;
    QPoint dragPosition;
    bool closed = false;
    bool started = false; // the page has been started at least once
};
