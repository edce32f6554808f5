/*
 * Picks the packages a run fetches. Entries are split by util::compareVersions of each entry with
 * itself, and the first group is sorted by that comparison with greater ones first. Both groups
 * then fill one list capped at most, the first group before the second; whatever is not placed
 * goes to left.
 */
#include "versionselection.h"

#include "versionorder.h"

#include <QSet>

#include <algorithm>

namespace update {

QStringList versionsToTry(const QStringList& given, int most, QStringList* left)
{
    QStringList versions;
    QStringList others;
    for (const QString& entry : given)
        (util::compareVersions(entry, entry) ? versions : others).append(entry);
    std::stable_sort(versions.begin(), versions.end(),
        [](const QString& a, const QString& b) { return util::compareVersions(a, b) > 0; });

    QStringList tried;
    QStringList rest;
    // The same version twice ("1.2" and "1.2.0" too) is tried once; so is the same other entry.
    for (const QString& version : versions) {
        // The sort puts equal versions side by side, so comparing with the last tried one drops
        // repeats. For example, sorted 1.3, 1.2, 1.2.0 with most 2 gives 1.3 and 1.2, and 1.2.0
        // goes to rest.
        const bool again = !tried.isEmpty() && util::compareVersions(tried.last(), version) == 0;
        (again || tried.size() >= most ? rest : tried).append(version);
    }
    QSet<QString> seen;
    for (const QString& entry : others) {
        const bool again = seen.contains(entry);
        seen.insert(entry);
        (again || tried.size() >= most ? rest : tried).append(entry);
    }
    if (left)
        *left = rest;
    return tried;
}

} // namespace update
