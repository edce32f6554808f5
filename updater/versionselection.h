#pragma once

#include <QString>
#include <QStringList>

namespace update {

// The versions a run tries, in the order it tries them: the `most` newest distinct versions of
// `given`, newest first, then, while places are left, the entries that are not versions at all
// (empty ones among them) in their given order, which the run refuses without a request. A run
// stops at the first version it installs: a newer package makes the older ones moot, so the rest
// only stand in when a newer one fails. However long the list a server hands out, a run fetches
// at most `most` packages. `left` gets the entries that are not tried.
QStringList versionsToTry(const QStringList& given, int most, QStringList* left = nullptr);

} // namespace update
