/*
 * Scales the last turn's frame count to the time budget, within the limits that the declaration
 * describes.
 */
#include "readslice.h"

#include <algorithm>

namespace wsdk {

int nextSliceFrames(int current, int handled, qint64 tookNs, qint64 budgetNs, int most)
{
    most = std::max(1, most);
    if (handled <= 0)
        return std::clamp(current, 1, most);
    const qint64 ceiling = std::min<qint64>(most, 2 * qint64(handled));
    const qint64 fitting
        = tookNs > 0 ? qint64(double(handled) * double(std::max<qint64>(0, budgetNs)) / double(tookNs)) : ceiling;
    return int(std::clamp<qint64>(fitting, 1, ceiling));
}

} // namespace wsdk
