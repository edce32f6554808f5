#pragma once

#include <QString>

// Reading desktop entries back the way a desktop environment does, for tests of the entries the
// program and its install write.
namespace desktopentry {

// The value of `key` (for example "Exec" or "Name[zh_CN]") in the entry's text, or a null string.
QString value(const QString& entryText, const QString& key);

// The one quoted argument of an Exec= value: first the string-value escapes, then the quoting
// rules, then "%%" as a literal "%". An unquoted value or an unescaped reserved character gives a
// text in angle brackets that names the fault.
QString parseExecArgument(const QString& execValue);

// Runs desktop-file-validate on the file at `path`. True when it accepts the entry; `output`
// receives what it said (or why it could not run).
bool validate(const QString& path, QString* output);

} // namespace desktopentry
