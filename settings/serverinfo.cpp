/*
 * Converts server lists to and from their stored string-list form, one "host\nport" item per
 * server. Decoding keeps the item order and drops items that do not split into exactly two parts.
 */
#include "serverinfo.h"

QStringList encodeServerInfos(const QVector<ServerInfo>& servers)
{
    QStringList items;
    items.reserve(servers.size());
    for (const ServerInfo& server : servers)
        items << QStringLiteral("%1\n%2").arg(server.host, QString::number(server.port));
    return items;
}

QVector<ServerInfo> decodeServerInfos(const QStringList& items)
{
    QVector<ServerInfo> servers;
    for (const QString& item : items) {
        // KeepEmptyParts makes "\n443" two parts, an empty host with port 443, while "a\nb\nc"
        // gives three parts and is skipped.
        const QStringList parts = item.split(QLatin1Char('\n'), Qt::KeepEmptyParts, Qt::CaseSensitive);
        if (parts.size() != 2)
            continue;
        ServerInfo server;
        server.host = parts.at(0);
        // Base 10, so "080" reads as 80 and not as octal; text or an empty port gives 0.
        server.port = parts.at(1).toInt(nullptr, 10);
        servers << server;
    }
    return servers;
}
