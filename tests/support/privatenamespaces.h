#pragma once

#include <QString>

// Moves the calling process, and every process it starts from then on, into a network of its own
// with nothing but an open loopback device. There the built-in ports on 127.0.0.1 belong to this
// process alone, so end-to-end tests of the real programs can run side by side. Call it first
// thing in main(), while the process still has a single thread. False, with the reason in `error`,
// when the system allows neither a network namespace nor a user namespace to hold one.
bool enterPrivateNetwork(QString* error);
