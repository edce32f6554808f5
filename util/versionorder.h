#pragma once

#include <QString>

#include <optional>

namespace util {

// Compares two versions by their dotted numeric parts ("1.0.0.5": 1, 0, 0, 5), part by part as
// numbers of any length; a missing part counts as 0, so "1.2" and "1.2.0" are the same version.
// Negative when `a` is older, 0 when they are the same, positive when `a` is newer. Nothing when
// either is not a version made of decimal numbers (ASCII digits) joined by single dots.
std::optional<int> compareVersions(const QString& a, const QString& b);

// Whether `candidate` may be offered or installed over `installed`: only a newer version may,
// never the same or an older one, and never a candidate that cannot be compared. An installed
// version that cannot be compared is one that was never recorded (the default ".zip"): then
// every version that can be compared is newer.
bool isNewerVersion(const QString& candidate, const QString& installed);

// The installed version when it is recorded in two places (the program folder and the user's
// settings): the higher of the two. One that is not a version (missing, or the default ".zip")
// gives way to the other; when neither is one, `b` stands.
QString higherVersion(const QString& a, const QString& b);

} // namespace util
