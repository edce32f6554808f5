/*
 * Builds the version-check URL, reads a reply body into version entries and filters them into
 * updater arguments. parseVersionList feeds updaterArguments, which keeps only the entries that
 * pass isPlainVersion and are newer by util::isNewerVersion.
 */
#include "versioncheck.h"

#include "textescape.h"
#include "versionorder.h"

namespace versioncheck {

QString defaultUrlTemplate(const QString& host, int port)
{
    return QStringLiteral("http://") + host + QLatin1Char(':') + QString::number(port)
        + QStringLiteral("/%1?version=%2");
}

QString checkUrl(const QString& urlTemplate, const QString& version)
{
    // With the default template ".../%1?version=%2" this gives ".../checkversion?version="
    // followed by the encoded version.
    return urlTemplate.arg(QStringLiteral("checkversion"), util::percentEncodeQueryValue(version));
}

QStringList parseVersionList(const QByteArray& body)
{
    const int nul = body.indexOf('\0');
    // Anything from the first NUL on is ignored, so "1.2,1.3\0junk" gives "1.2" and "1.3".
    QByteArray bytes = nul < 0 ? body : body.left(nul);
    if (bytes.endsWith("\r\n"))
        bytes.chop(2);
    else if (bytes.endsWith('\n'))
        bytes.chop(1);
    const QString text = QString::fromUtf8(bytes);
    if (text.isEmpty())
        return QStringList();
    return text.split(QLatin1Char(','), Qt::KeepEmptyParts, Qt::CaseSensitive);
}

bool isPlainVersion(const QString& version)
{
    if (version.isEmpty() || version.startsWith(QLatin1Char('-')))
        return false;
    for (const QChar c : version) {
        // Only ASCII ranges count, so accented or other non-ASCII letters make a version not
        // plain.
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.'
            || c == u'_' || c == u'-';
        if (!plain)
            return false;
    }
    return true;
}

QStringList updaterArguments(
    const QStringList& updateList, const QString& installed, QStringList* refused, QStringList* notNewer)
{
    QStringList arguments;
    for (const QString& entry : updateList) {
        // Empty parts, from ",," or a trailing comma, are dropped without being reported as
        // refused.
        if (entry.isEmpty())
            continue;
        if (!isPlainVersion(entry)) {
            if (refused)
                refused->append(entry);
        } else if (!util::isNewerVersion(entry, installed)) {
            if (notNewer)
                notNewer->append(entry);
        } else {
            arguments.append(entry);
        }
    }
    return arguments;
}

} // namespace versioncheck
