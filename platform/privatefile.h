#pragma once

#include <QString>

namespace platform {

// Makes a folder private to the user (0700), creating it and its parents when missing.
bool makePrivateDirectory(const QString& path);

// Makes an existing file private to the user (0600).
bool makePrivateFile(const QString& path);

} // namespace platform
