#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// The key of a place in the per-place caches: the area id, "_", the latitude, "_", the longitude,
// each number in fixed notation with eight decimals (C locale), e.g. "A1_22.50000000_114.12500000".
QString placeKey(const QString& areaid, double lat, double lng);

// The stored form of a per-place cache: one "key<SPER>text" item per entry, in key order.
QStringList mapToList(const QMap<QString, QString>& map);

// Reads the stored form back. An item is split at its first "<SPER>" only, so a text that itself
// holds the separator comes back whole; an item without the separator is skipped.
QMap<QString, QString> listToMap(const QStringList& list);
