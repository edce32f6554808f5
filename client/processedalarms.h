#pragma once

#include <QString>

#include <functional>

// The warnings the user has dealt with, as the settings keep them ("ProcessedAlarms" and the
// levels beside it, util/dealtwith.h): toasts and alarm-centre windows share the record.
namespace processedalarms {

// Whether the user has dealt with warning `aid` at its level of now or a more severe one.
// `levelNow` is asked only for an id the user has dealt with at some level: most requests are
// for warnings never dealt with, and reading a level means parsing the warning's text.
bool isDealtWith(const QString& aid, const std::function<int()>& levelNow);

// Records and stores that the user dealt with warning `aid` at `level`; nothing changes when
// the record holds it at that level or a more severe one already.
void record(const QString& aid, int level);

} // namespace processedalarms
