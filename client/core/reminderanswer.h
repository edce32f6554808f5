#pragma once

#include <QVariant>

// What the main page's do-not-disturb rule says of a reminder that falls due.
namespace reminders {

struct Answer
{
    bool now = true; // the reminder may pop up its windows now
    // When it may not: the time after which the rule lets it (the quiet hours end), or -1 when
    // only a change of the settings can (do not disturb at all, a level below the minimum).
    int heldForMs = -1;
};

// The longest a reminder is held on the word of a time: a day, the longest quiet hours.
constexpr int longestHoldMs = 24 * 3600 * 1000;

// The page's answer read: true lets it now, false holds it until the settings change, a number
// holds it for that many milliseconds (at most a day). Anything else, also no answer at all,
// lets it now: no warning is lost to a page that cannot answer.
Answer answerOf(const QVariant& pageAnswer);

} // namespace reminders
