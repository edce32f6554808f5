#pragma once

#include <QRect>

namespace util {

// The work area the desktop geometry of desktopgeometry.h places in: the primary screen's
// available geometry, panels and docks left out; an empty rectangle without a screen.
QRect workArea();

} // namespace util
