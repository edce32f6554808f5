#include "windowqueue.h"

#include <algorithm>

namespace util {

Admission admission(const QStringList& open, const QStringList& waiting, const QString& id, int room)
{
    if (open.contains(id) || waiting.contains(id))
        return Admission::AlreadyThere;
    if (!waiting.isEmpty() || open.size() >= room)
        return Admission::Wait;
    return Admission::OpenNow;
}

QStringList admitted(int openCount, const QStringList& waiting, int room)
{
    return waiting.mid(0, std::max(0, room - openCount));
}

} // namespace util
