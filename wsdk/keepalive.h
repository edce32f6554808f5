#pragma once

class QAbstractSocket;

namespace wsdk {

// TCP keep-alive settings: the idle time before the first probe, the time between probes and
// the number of unanswered probes after which the system drops the connection.
struct KeepAlive
{
    int idleSecs = 0;
    int intervalSecs = 0;
    int probes = 0;
};

// Turns TCP keep-alive on for a connected socket and, on Linux, sets its timing on the
// descriptor. Returns false when an option could not be set.
bool enableKeepAlive(QAbstractSocket& socket, const KeepAlive& settings);

} // namespace wsdk
