#pragma once

#include <QString>

namespace logging {

// Writes one diagnostic line (the text and a line feed, UTF-8) on standard output and flushes it
// at once, so lines keep their order with anything else the process prints.
void diagnosticLine(const QString& line);

} // namespace logging
