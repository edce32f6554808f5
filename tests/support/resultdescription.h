#pragma once

#include "result.h"

#include <QString>

// One line for a message the push client received, for comparing logs of messages in tests:
// "type/status/length/data in hex".
QString describeResult(const wsdk::result& r);
