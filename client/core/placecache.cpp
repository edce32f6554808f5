/*
 * Builds the per-place cache key and converts a cache map to and from its stored list of items
 * joined by a separator.
 */
#include "placecache.h"

namespace {

const QString separator = QStringLiteral("<SPER>");

} // namespace

QString placeKey(const QString& areaid, double lat, double lng)
{
    return QStringLiteral("%1_%2_%3").arg(areaid, QString::number(lat, 'f', 8), QString::number(lng, 'f', 8));
}

QStringList mapToList(const QMap<QString, QString>& map)
{
    QStringList list;
    list.reserve(map.size());
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        list << it.key() + separator + it.value();
    return list;
}

QMap<QString, QString> listToMap(const QStringList& list)
{
    QMap<QString, QString> map;
    for (const QString& item : list) {
        const int at = item.indexOf(separator);
        if (at < 0)
            continue;
        // mid skips the whole separator, so "k<SPER>a<SPER>b" gives key "k" and text "a<SPER>b"; a
        // later duplicate key overwrites an earlier one.
        map.insert(item.left(at), item.mid(at + separator.size()));
    }
    return map;
}
