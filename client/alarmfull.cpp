#include "alarmfull.h"

#include "alarm.h"
#include "workarea.h"

namespace {
QUrl alarmFullPage()
{
    return QUrl(QStringLiteral("res:alarmfull.html"), QUrl::TolerantMode);
}
} // namespace

AlarmFull::AlarmFull(QString aid, QObject* caller, QWidget* parent)
    : QWebView(parent)
    , aid(std::move(aid))
    , shell(this, Qt::Tool | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint | Qt::WindowStaysOnTopHint,
          windowSize(), alarmFullPage(), caller, this->aid)
{
    connect(this, &QWebView::loadFinished, this, &AlarmFull::lfinished);
    shell.loadPage();
}

QSize AlarmFull::windowSize()
{
    return QSize(320, 240);
}

AlarmFull::~AlarmFull()
{
    // The base class stops a load still under way, which reports the load as finished: by then
    // this window's members are gone.
    disconnect(this, &QWebView::loadFinished, this, &AlarmFull::lfinished);
}

void AlarmFull::showInRow(int index, int count)
{
    if (!isVisible())
        show();
    shell.slideTo(util::cardPosition(size(), Alarm::windowSize(), index, count));
}

void AlarmFull::lfinished(bool)
{
    WarningWindowShell::startPageLater(this, &AlarmFull::delay_loaded);
}

void AlarmFull::delay_loaded()
{
    shell.startPage();
}

void AlarmFull::mousePressEvent(QMouseEvent* event)
{
    shell.dragPress(event);
    QWebView::mousePressEvent(event);
}

void AlarmFull::mouseMoveEvent(QMouseEvent* event)
{
    shell.dragMove(event);
    QWebView::mouseMoveEvent(event);
}

void AlarmFull::closeEvent(QCloseEvent* event)
{
    // The window is deleted later, once control is back in the event loop; a page start that
    // falls due before that must not run in it.
    shell.markClosed();
    QWebView::closeEvent(event);
}
