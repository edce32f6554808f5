#pragma once

#include <QString>

namespace platform {

// Start at log-on. On Linux an XDG autostart entry
// $XDG_CONFIG_HOME/autostart/<name>.desktop; "enabled" means the entry exists.
namespace autostart {

// Whether start at log-on is set for the program called `name`.
bool isEnabled(const QString& name);

// Sets (writes the entry for `programPath`) or clears start at log-on for `name`.
// Returns false when the entry could not be written or removed, with the reason in `reason`
// when one is given.
bool setEnabled(const QString& name, const QString& programPath, bool on, QString* reason = nullptr);

// The file that holds the entry for `name`.
QString entryPath(const QString& name);

// The whole text of the entry that starts `programPath`.
QString desktopEntry(const QString& name, const QString& programPath);

// `argument` as one quoted argument of an Exec= value, as the Desktop Entry rules write it:
// in double quotes with ", `, $ and \ escaped, then "%" doubled and the string-value escapes
// (backslash, line breaks, tab) applied.
QString quoteExecArgument(const QString& argument);

} // namespace autostart
} // namespace platform
