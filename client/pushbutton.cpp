/*
 * Fades a flat button in while the mouse is over it and out when it leaves. Two time lines, one
 * for each direction, drive animateShow and animateHide. On each frame change these move the
 * background alpha by 5 and the graphics-effect opacity by 0.1, until the alpha reaches its bound.
 * enterEvent and leaveEvent, which startShow and startHide also reach, stop the opposite line
 * before starting their own.
 */
#include "pushbutton.h"

#include "buildconfig.h"

#include <QGraphicsOpacityEffect>
#include <QTimeLine>

namespace {

const int alphaStep = 5;
const int shownAlpha = 150;
const int pressedAlpha = 200;
const qreal opacityStep = 0.1;

// A fade time line of the button: the configured length, frames 0 to 80.
QTimeLine* fadeLine(QObject* parent)
{
    const buildconfig::Values& values = buildconfig::values();
    auto* line = new QTimeLine(values.buttonFadeMs, parent);
    line->setUpdateInterval(values.timeLineTickMs);
    // Each frame change is one step. A full fade from 0 to 150 takes 30 steps, after which the
    // step itself stops the line.
    line->setFrameRange(0, 80);
    return line;
}

} // namespace

PushButton::PushButton(QWidget* parent)
    : QPushButton(parent)
    , alpha(shownAlpha)
{
    setFlat(true);
    setBackgroundAlpha(0);
    setAutoFillBackground(true);

    showLine = fadeLine(this);
    connect(showLine, &QTimeLine::frameChanged, this, &PushButton::animateShow);
    hideLine = fadeLine(this);
    connect(hideLine, &QTimeLine::frameChanged, this, &PushButton::animateHide);

    effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(0.5);
    setGraphicsEffect(effect);
}

void PushButton::setBackgroundAlpha(int alpha)
{
    QPalette background;
    // A fresh palette sets only the Button brush and replaces any palette set on the button
    // before.
    background.setBrush(QPalette::Button, QBrush(QColor(250, 250, 250, alpha)));
    setPalette(background);
}

void PushButton::startShow()
{
    // The overridden handlers never read their event, so passing null is enough.
    enterEvent(nullptr);
}

void PushButton::startHide()
{
    leaveEvent(nullptr);
}

void PushButton::animateShow(int)
{
    if (hideLine->state() == QTimeLine::Running)
        hideLine->stop();
    // Alpha moves only in steps of 5 from a multiple of 5, so it meets 150 or 0 exactly; this
    // equality is what stops the line.
    if (alpha == shownAlpha) {
        showLine->stop();
        return;
    }
    effect->setOpacity(effect->opacity() + opacityStep);
    alpha += alphaStep;
    setBackgroundAlpha(alpha);
}

void PushButton::animateHide(int)
{
    if (showLine->state() == QTimeLine::Running)
        showLine->stop();
    if (alpha == 0) {
        hideLine->stop();
        return;
    }
    effect->setOpacity(effect->opacity() - opacityStep);
    alpha -= alphaStep;
    setBackgroundAlpha(alpha);
}

void PushButton::mousePressEvent(QMouseEvent*)
{
    // Only the palette changes: `alpha` keeps its count, so a later fade step goes on from it.
    setBackgroundAlpha(pressedAlpha);
}

void PushButton::mouseReleaseEvent(QMouseEvent*)
{
    setBackgroundAlpha(shownAlpha);
    // The base handler is not called, so clicked is emitted here on each release.
    emit clicked(false);
}

// Entering stops a running fade out before the fade in starts, and leaving the other way round:
// of two running lines the one started earlier ticks first, and its step would stop the new one.
void PushButton::enterEvent(QEvent*)
{
    if (hideLine->state() == QTimeLine::Running)
        hideLine->stop();
    if (showLine->state() != QTimeLine::Running)
        showLine->start();
}

void PushButton::leaveEvent(QEvent*)
{
    if (showLine->state() == QTimeLine::Running)
        showLine->stop();
    if (hideLine->state() != QTimeLine::Running)
        hideLine->start();
}
