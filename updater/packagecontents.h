#pragma once

#include <QString>

namespace update {

// Why an archive entry of this name may not be unpacked (an absolute path, a drive letter, a
// backslash, a ".." step, a control character such as NUL, no name at all), or an empty text
// when it may.
QString unsafeEntryReason(const QString& name);

// Unpacks the package archive into the folder `dir`. Before anything is written, every entry is
// checked: a package with an unsafe name, a symbolic link or no file at all is refused, and so is
// one whose entries say they unpack to more than `maxBytes` in all. While unpacking, the bytes
// actually written count too: an entry that gives more than it said, or a package that writes
// more than `maxBytes`, fails at that byte. Folders are made private to the user; files are
// readable by all and writable by the user alone, executable when the archive says so. On
// failure the reason goes to `reason`, and what was unpacked stays for the caller to remove.
bool unpackPackage(const QString& archive, const QString& dir, qint64 maxBytes, QString* reason);

} // namespace update
