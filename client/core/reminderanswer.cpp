/*
 * Turns the variant returned by the page's do-not-disturb check into an Answer.
 */
#include "reminderanswer.h"

#include <algorithm>
#include <cmath>

namespace reminders {

Answer answerOf(const QVariant& pageAnswer)
{
    if (pageAnswer.type() == QVariant::Bool)
        return pageAnswer.toBool() ? Answer{} : Answer{false, -1};
    bool isNumber = false;
    const double ms = pageAnswer.toDouble(&isNumber);
    const bool numeric = pageAnswer.type() == QVariant::Double || pageAnswer.type() == QVariant::Int
        || pageAnswer.type() == QVariant::LongLong;
    if (!numeric || !isNumber || !std::isfinite(ms) || ms < 0)
        return Answer{};
    return Answer{false, int(std::ceil(std::min(ms, double(longestHoldMs))))};
}

} // namespace reminders
