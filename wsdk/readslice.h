#pragma once

#include <QtGlobal>

namespace wsdk {

// How many frames the push client hands on in its next turn of the event loop, from what the
// last turn showed: it handed on `handled` frames in `tookNs` nanoseconds, counting what the
// receivers did with them (the pages' work too), with a limit of `current` frames. The next turn
// gets as many frames as fit `budgetNs` at that cost per frame, at least one, at most `most`, and
// at most twice as many as the last turn handled, so that a turn of a few cheap frames is not
// followed by a long one. A turn that handed on nothing leaves the limit as it is.
int nextSliceFrames(int current, int handled, qint64 tookNs, qint64 budgetNs, int most);

} // namespace wsdk
