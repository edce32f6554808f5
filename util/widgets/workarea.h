#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QVector>

class QWidget;

namespace util {

// The work area the desktop geometry of desktopgeometry.h places in: the primary screen's
// available geometry, panels and docks left out; an empty rectangle without a screen. Tests may
// set one through the build values.
QRect workArea();

// Marks `window` as one that warning toasts and alarm-centre windows keep clear of (the float
// window): wherever it is, shown or hidden, they are placed beside it. The mark goes with the
// window.
void keepWarningsClearOf(QWidget* window);
// The frames of the marked windows as they are now.
QVector<QRect> warningsKeepClearOf();

// The warning windows' places on the desktop as it is now: the work area and the marked windows
// read afresh at every call. `toast` and `card` are the sizes of a toast and an alarm-centre
// window; the row of cards keeps clear of the toasts' places too.
QPoint toastPosition(const QSize& toast, int place);
int toastRoom(const QSize& toast);
QPoint cardPosition(const QSize& card, const QSize& toast, int index, int count);
int cardRoom(const QSize& card, const QSize& toast);

} // namespace util
