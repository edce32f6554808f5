#include "alarm.h"

#include "buildconfig.h"
#include "desktopgeometry.h"
#include "workarea.h"

#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QTimer>

namespace {
QUrl alarmPage()
{
    return QUrl(QStringLiteral("res:alarm.html"), QUrl::TolerantMode);
}
} // namespace

Alarm::Alarm(QString aid, QObject* caller, QWidget* parent)
    : QWebView(parent)
    , aid(std::move(aid))
    , shell(this, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint, windowSize(), alarmPage(), caller,
          this->aid)
{
    connect(this, &QWebView::loadFinished, this, &Alarm::lfinished);
    shell.loadPage();
}

QSize Alarm::windowSize()
{
    return QSize(280, 180);
}

Alarm::~Alarm()
{
    // The base class stops a load still under way, which reports the load as finished: by then
    // this window's members are gone.
    disconnect(this, &QWebView::loadFinished, this, &Alarm::lfinished);
}

void Alarm::lfinished(bool)
{
    WarningWindowShell::startPageLater(this, &Alarm::delay_loaded);
}

void Alarm::delay_loaded()
{
    shell.startPage();
}

void Alarm::setIndex(int index)
{
    const int old = this->index;
    this->index = index;
    if (old == -1) {
        QTimer::singleShot(buildconfig::values().alarmFirstShowDelayMs, this, &Alarm::delay_show);
        return;
    }
    slideTo(placePosition());
}

void Alarm::delay_show()
{
    if (shell.isClosed())
        return;
    move(placePosition());
    a_show();
}

void Alarm::a_show()
{
    show();
    const QPoint rest = pos();

    auto* fade = new QPropertyAnimation(this, "windowOpacity");
    fade->setDuration(buildconfig::values().alarmFadeInMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);

    auto* shake = new QPropertyAnimation(this, "pos");
    shake->setDuration(buildconfig::values().alarmShakeMs);
    shake->setLoopCount(1);
    for (const util::KeyPosition& key : util::shakeKeyPositions(rest))
        shake->setKeyValueAt(key.progress, key.pos);

    auto* group = new QParallelAnimationGroup(this);
    group->addAnimation(fade);
    group->addAnimation(shake);
    showing = group;
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void Alarm::test(QString aid)
{
    if (aid == this->aid)
        setIndex(index - 1);
}

void Alarm::mousePressEvent(QMouseEvent* event)
{
    shell.dragPress(event);
    QWebView::mousePressEvent(event);
}

void Alarm::mouseMoveEvent(QMouseEvent* event)
{
    shell.dragMove(event);
    QWebView::mouseMoveEvent(event);
}

void Alarm::closeEvent(QCloseEvent* event)
{
    // The toast is deleted later, once control is back in the event loop; a timer that falls due
    // before that must neither show it again nor start its page.
    shell.markClosed();
    QWebView::closeEvent(event);
}

QPoint Alarm::placePosition() const
{
    return util::toastPosition(size(), index);
}

void Alarm::slideTo(const QPoint& target)
{
    // A new "pos" animation stops the whole group of one still running on the toast, fade-in
    // included; end the first showing here so that the toast is left fully opaque.
    finishShowing();
    shell.slideTo(target);
}

void Alarm::finishShowing()
{
    if (!showing)
        return;
    showing->stop();
    setWindowOpacity(1.0);
}
