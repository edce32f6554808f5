#pragma once

#include <QString>

// Namespaces of the calling process's own, for tests that need a network or file systems that no
// other process meets. Call them first thing in main(), while the process still has a single
// thread; what the process starts from then on shares them. Without the right to make such a
// namespace alone (an ordinary user), a user namespace gives it, with the caller's own user and
// group ids mapped to themselves so that files and processes keep their owner. False, with the
// reason in `error`, when the system allows neither.

// A network with nothing but an open loopback device: there the built-in ports on 127.0.0.1
// belong to this process alone, so end-to-end tests of the real programs can run side by side.
bool enterPrivateNetwork(QString* error);

// A mount table of its own, whose changes no other process sees (see mountSmallFileSystem).
bool enterPrivateMounts(QString* error);

// Mounts an empty file system of `bytes` bytes on the folder `path` (after enterPrivateMounts):
// a disk that fills up at once, for tests of a full disk.
bool mountSmallFileSystem(const QString& path, qint64 bytes, QString* error);
