#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// One push server. A list of them is in order of preference.
struct ServerInfo
{
    QString host;
    int port = 0;
};

// The stored form of a server list: one "host\nport" text per server, in list order.
QStringList encodeServerInfos(const QVector<ServerInfo>& servers);

// Reads the stored form back. Items that do not split into exactly two parts at the line feed
// are skipped; a port that is not a number reads as 0.
QVector<ServerInfo> decodeServerInfos(const QStringList& items);
