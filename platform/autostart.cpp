/*
 * Reads and writes the XDG autostart entry. entryPath places it under the user's config folder,
 * desktopEntry builds its text with the name and program path escaped, and setEnabled either
 * writes it through QSaveFile or removes it, turning each failure into a reason text.
 */
#include "autostart.h"

#include "programnames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace platform {
namespace autostart {

namespace {

// The escapes of a Desktop Entry string value, applied to a whole value.
QString escapeStringValue(const QString& value)
{
    QString out;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

QString entryPath(const QString& name)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/")
        + name + QStringLiteral(".desktop");
}

// Quoting comes first and string-value escaping last, so a backslash added here is doubled again:
// /a b$c becomes "/a b\$c" and then, in the file, "/a b\\$c".
QString quoteExecArgument(const QString& argument)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        // A percent sign starts a field code in Exec, so a literal one is doubled: 50% becomes
        // 50%%.
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    quoted += u'"';
    return escapeStringValue(quoted);
}

QString desktopEntry(const QString& name, const QString& programPath)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=%1\n"
                          "Icon=%2\n"
                          "Exec=%3\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(escapeStringValue(name), applicationIconName(), quoteExecArgument(programPath));
}

bool isEnabled(const QString& name)
{
    return QFileInfo::exists(entryPath(name));
}

namespace {

bool failed(QString* reason, const QString& text)
{
    if (reason)
        *reason = text;
    return false;
}

// Why the folder `folder` could not be made.
QString folderProblem(const QString& folder)
{
    QFileInfo info(folder);
    // Walks up to the nearest ancestor that exists, stopping at the root, where absolutePath
    // equals absoluteFilePath, so a file standing where a folder should be is named in the reason.
    while (!info.exists() && info.absolutePath() != info.absoluteFilePath())
        info = QFileInfo(info.absolutePath());
    if (!info.isDir())
        return QStringLiteral("%1 is not a folder").arg(info.absoluteFilePath());
    // When the nearest existing ancestor is a folder, the failure is reported as access denied.
    return QStringLiteral("cannot create the folder %1: access denied").arg(folder);
}

} // namespace

bool setEnabled(const QString& name, const QString& programPath, bool on, QString* reason)
{
    const QString path = entryPath(name);
    if (!on) {
        QFile file(path);
        // A missing entry already means off, so there is nothing to remove and it counts as
        // success.
        if (!QFileInfo::exists(path) || file.remove())
            return true;
        return failed(reason, QStringLiteral("cannot remove %1: %2").arg(path, file.errorString()));
    }

    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return failed(reason, folderProblem(folder));
    // QSaveFile writes to a temporary file and replaces the entry only on commit, so a failed
    // write leaves any old entry as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failed(reason, QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    file.write(desktopEntry(name, programPath).toUtf8());
    // A write error is reported here: commit fails and discards the temporary file.
    if (!file.commit())
        return failed(reason, QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    return true;
}

} // namespace autostart
} // namespace platform
