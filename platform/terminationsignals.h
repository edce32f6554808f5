#pragma once

namespace platform {

// Makes SIGTERM, SIGINT and SIGHUP (log-out, shutdown, a terminal closing) end the program the
// way its own quit does: the event loop is left and QCoreApplication::aboutToQuit runs, so that
// what the program still holds for its files reaches them. Call once, after the application
// object exists. Returns false when the signals could not be taken over.
bool quitOnTerminationSignals();

} // namespace platform
