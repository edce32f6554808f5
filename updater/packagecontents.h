#pragma once

#include <QString>

namespace update {

// Why an archive entry of this name may not be unpacked (an absolute path, a drive letter, a
// backslash, a ".." step, no name at all), or an empty text when it may.
QString unsafeEntryReason(const QString& name);

// Unpacks the package archive into the folder `dir`. Before anything is written, every entry is
// checked: a package with an unsafe name, a symbolic link or no file at all is refused. A package
// that unpacks to nothing or only partly fails too (QuaZip removes what it had unpacked). On
// failure the reason goes to `reason`.
bool unpackPackage(const QString& archive, const QString& dir, QString* reason);

} // namespace update
