#pragma once

#include <functional>

// Waiting while the event loop runs, for code that has no QtTest (the fake servers serve the demo
// server too). The same rules as QTest::qWaitFor and QTest::qWait.
namespace fakeservers {

// Runs the event loop until `done` holds or `timeoutMs` have passed; returns `done` at the end.
bool waitFor(const std::function<bool()>& done, int timeoutMs);

// Runs the event loop for `ms`.
void runEventsFor(int ms);

} // namespace fakeservers
