#include "alarmfull.h"

#include "alarm.h"
#include "buildconfig.h"
#include "desktopgeometry.h"
#include "localpage.h"
#include "modalquestion.h"
#include "windowdrag.h"
#include "workarea.h"

#include <QPropertyAnimation>
#include <QTimer>

namespace {
QUrl alarmFullPage()
{
    return QUrl(QStringLiteral("res:alarmfull.html"), QUrl::TolerantMode);
}
} // namespace

AlarmFull::AlarmFull(QString aid, QObject* caller, QWidget* parent)
    : QWebView(parent)
    , aid(std::move(aid))
    , caller(caller)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint | Qt::WindowStaysOnTopHint);
    connect(this, &QWebView::loadFinished, this, &AlarmFull::lfinished);
    setStyleSheet(QStringLiteral("background:transparent"));
    setAttribute(Qt::WA_TranslucentBackground, true);
    setContextMenuPolicy(Qt::NoContextMenu);
    setFixedSize(windowSize());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    localpage::keepLinksOutside(page());
    load(alarmFullPage());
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
    if (!isVisible()) {
        show();
        keepQuestionAbove();
    }
    auto* slide = new QPropertyAnimation(this, "pos", this);
    slide->setDuration(buildconfig::values().windowSlideMs);
    slide->setStartValue(pos());
    slide->setEndValue(util::rowPosition(util::workArea(), size(), index, count));
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void AlarmFull::lfinished(bool)
{
    QTimer::singleShot(buildconfig::values().alarmPageStartDelayMs, this, &AlarmFull::delay_loaded);
}

void AlarmFull::delay_loaded()
{
    if (!closed)
        startWarningPage(this, alarmFullPage(), caller, aid);
}

void AlarmFull::mousePressEvent(QMouseEvent* event)
{
    util::dragPress(this, event, dragPosition);
    QWebView::mousePressEvent(event);
}

void AlarmFull::mouseMoveEvent(QMouseEvent* event)
{
    util::dragMove(this, event, dragPosition);
    QWebView::mouseMoveEvent(event);
}

void AlarmFull::closeEvent(QCloseEvent* event)
{
    // The window is deleted later, once control is back in the event loop; a page start that
    // falls due before that must not run in it.
    closed = true;
    QWebView::closeEvent(event);
}
