#include "dealtwith.h"

namespace util {

namespace {

constexpr int mostSevere = 4;

QString levelEntry(const QString& id, int level)
{
    return QString::number(level) + QLatin1Char(':') + id;
}

// The level of an entry "<level>:<id>" for `id`; 0 when the entry is for another id or unreadable.
int entryLevel(const QString& entry, const QString& id)
{
    if (entry.size() != id.size() + 2 || entry.at(1) != QLatin1Char(':') || !entry.endsWith(id))
        return 0;
    const int level = entry.at(0).digitValue();
    return level >= 1 && level <= mostSevere ? level : 0;
}

// The position of the level entry for `id`; -1 when there is none.
int findLevelEntry(const QStringList& levels, const QString& id)
{
    for (int i = 0; i < levels.size(); ++i) {
        if (entryLevel(levels[i], id) > 0)
            return i;
    }
    return -1;
}

} // namespace

int dealtWithLevel(const DealtWith& record, const QString& id)
{
    if (!record.ids.contains(id))
        return 0;
    const int entry = findLevelEntry(record.levels, id);
    return entry < 0 ? mostSevere : entryLevel(record.levels[entry], id);
}

bool isDealtWith(const DealtWith& record, const QString& id, int levelNow)
{
    const int dealt = dealtWithLevel(record, id);
    return dealt > 0 && levelNow <= dealt;
}

bool recordDealtWith(DealtWith& record, const QString& id, int level)
{
    level = level >= 1 && level <= mostSevere ? level : mostSevere;
    const int entry = findLevelEntry(record.levels, id);
    if (!record.ids.contains(id)) {
        // A level left without its id (the id's write failed) says nothing: it is replaced.
        record.ids.append(id);
        if (entry < 0)
            record.levels.append(levelEntry(id, level));
        else
            record.levels[entry] = levelEntry(id, level);
        return true;
    }
    if (entry < 0 || entryLevel(record.levels[entry], id) >= level)
        return false;
    record.levels[entry] = levelEntry(id, level);
    return true;
}

} // namespace util
