#include "processedalarms.h"

#include "dealtwith.h"
#include "settings.h"

namespace processedalarms {

bool isDealtWith(const QString& aid, const std::function<int()>& levelNow)
{
    Settings& settings = Settings::instance();
    util::DealtWith dealt{settings.getProcessedAlarms(), {}};
    if (!dealt.ids.contains(aid))
        return false;
    dealt.levels = settings.getProcessedAlarmLevels();
    return util::isDealtWith(dealt, aid, levelNow());
}

void record(const QString& aid, int level)
{
    Settings& settings = Settings::instance();
    util::DealtWith dealt{settings.getProcessedAlarms(), settings.getProcessedAlarmLevels()};
    if (!util::recordDealtWith(dealt, aid, level))
        return;
    // The levels first: an id stored without its level would hold the warning back at any level.
    settings.setProcessedAlarmLevels(dealt.levels);
    settings.setProcessedAlarms(dealt.ids);
}

} // namespace processedalarms
