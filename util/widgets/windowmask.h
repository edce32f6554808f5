#pragma once

#include "windowshape.h"

class QWidget;

namespace util {

// Whether a compositing manager runs on the window system now, so that translucent windows show
// what lies behind them. Only X11 can lack one (the owner of the _NET_WM_CM_S<screen> selection);
// every other platform composes.
bool compositingManagerRunning();

// Keeps `window` shaped to the outline of `panel` whenever it is shown while no compositing
// manager runs, and unshaped while one runs: asked afresh at every showing, so a compositor that
// starts or stops counts from the window's next showing. The watch goes with the window.
void shapeWhenNotComposited(QWidget* window, const RoundedPanel& panel);

} // namespace util
