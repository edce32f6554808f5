/*
 * Places warning windows in the current work area. workArea takes a rectangle from the build
 * values before the primary screen's available geometry, windows marked with a dynamic property
 * are collected as frames to avoid, and the four placement functions pass both to the stack and
 * row rules.
 */
#include "workarea.h"

#include "buildconfig.h"
#include "desktopgeometry.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

namespace util {

namespace {
// The dynamic property that marks a window the warnings keep clear of.
const char keepClearProperty[] = "nimbraWarningsKeepClear";
} // namespace

QRect workArea()
{
    // An empty build rectangle means none was set, so the screen decides.
    if (!buildconfig::values().workArea.isEmpty())
        return buildconfig::values().workArea;
    const QScreen* screen = QGuiApplication::primaryScreen();
    // QGuiApplication::primaryScreen returns null when no screen is attached; the result is then
    // an empty rectangle.
    return screen ? screen->availableGeometry() : QRect();
}

void keepWarningsClearOf(QWidget* window)
{
    window->setProperty(keepClearProperty, true);
}

QVector<QRect> warningsKeepClearOf()
{
    QVector<QRect> rects;
    // Hidden top-level widgets are read too, so a marked window is kept clear of wherever its
    // frame was last placed.
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        if (window->property(keepClearProperty).toBool())
            rects.append(window->frameGeometry());
    }
    return rects;
}

QPoint toastPosition(const QSize& toast, int place)
{
    return stackPosition(workArea(), toast, place, warningsKeepClearOf());
}

int toastRoom(const QSize& toast)
{
    return stackCapacity(workArea(), toast, warningsKeepClearOf());
}

QPoint cardPosition(const QSize& card, const QSize& toast, int index, int count)
{
    const QRect area = workArea();
    // The area is read once and given to both calls, so the keep-clear row and the card's position
    // agree on it.
    return rowPosition(area, card, index, count, rowKeepClear(area, toast, warningsKeepClearOf()));
}

int cardRoom(const QSize& card, const QSize& toast)
{
    const QRect area = workArea();
    return rowCapacity(area, card, rowKeepClear(area, toast, warningsKeepClearOf()));
}

} // namespace util
