/*
 * Renders a push result as type/status/length/hex-data text, so tests can compare received
 * messages as strings.
 */
#include "resultdescription.h"

#include <QByteArray>

QString describeResult(const wsdk::result& r)
{
    return QStringLiteral("%1/%2/%3/%4")
        .arg(r.type)
        .arg(r.status)
        .arg(r.length)
        .arg(QString::fromLatin1(QByteArray(r.data.data(), int(r.data.size())).toHex()));
}
