#pragma once

#include <QString>

namespace platform {

// Makes a folder private to the user, creating it and its parents when missing: takes every right
// of group and others away and never gives the owner a right the owner lacks (a read-only 0555
// folder becomes 0500, never 0700).
bool makePrivateDirectory(const QString& path);

// Makes an existing file private to the user in the same way (0644 becomes 0600, 0444 becomes 0400).
bool makePrivateFile(const QString& path);

// While it lives, files and folders the process creates are private to the user (a file-creation
// mask of 077); the mask before it is restored when it goes. The mask belongs to the process, so
// a file another thread creates meanwhile is made private too, never less private.
class PrivateCreationMask
{
public:
    PrivateCreationMask();
    ~PrivateCreationMask();
    PrivateCreationMask(const PrivateCreationMask&) = delete;
    PrivateCreationMask& operator=(const PrivateCreationMask&) = delete;

private:
    unsigned previous = 0;
};

} // namespace platform
