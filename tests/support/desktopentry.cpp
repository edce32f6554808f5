/*
 * Helpers that read desktop entry text the way a desktop would. They provide a plain key lookup, a
 * decoder for the single quoted argument of an Exec value, and a run of the external
 * desktop-file-validate tool with its output captured.
 */
#include "desktopentry.h"

#include <QProcess>
#include <QStringList>

namespace desktopentry {

namespace {

// Turns \n, \t and \r into their characters and any other escaped character into itself, so a
// doubled backslash gives one backslash. A lone trailing backslash is kept as written.
QString unescapeStringValue(const QString& value)
{
    QString unescaped;
    for (int i = 0; i < value.size(); ++i) {
        if (value.at(i) == u'\\' && i + 1 < value.size()) {
            const QChar next = value.at(++i);
            unescaped += next == u'n' ? QChar(u'\n') : next == u't' ? QChar(u'\t') : next == u'r' ? QChar(u'\r') : next;
        } else {
            unescaped += value.at(i);
        }
    }
    return unescaped;
}

} // namespace

QString value(const QString& entryText, const QString& key)
{
    const QString prefix = key + u'=';
    // The first line starting with key= wins. Nothing is trimmed, so "Name" does not match a
    // "Name[zh_CN]=" line or a line written as "Name =".
    for (const QString& line : entryText.split(u'\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    }
    return QString();
}

QString parseExecArgument(const QString& execValue)
{
    const QString unescaped = unescapeStringValue(execValue);
    if (unescaped.size() < 2 || !unescaped.startsWith(u'"') || !unescaped.endsWith(u'"'))
        return QStringLiteral("<not quoted>");
    const QString inner = unescaped.mid(1, unescaped.size() - 2);
    QString argument;
    for (int i = 0; i < inner.size(); ++i) {
        const QChar c = inner.at(i);
        if (c == u'\\' && i + 1 < inner.size()) {
            // A backslash inside the quotes takes the next character literally, so the inner text
            // a\"b gives a"b.
            argument += inner.at(++i);
        } else if (c == u'%' && i + 1 < inner.size() && inner.at(i + 1) == u'%') {
            argument += u'%';
            ++i;
        } else if (c == u'"' || c == u'`' || c == u'$' || c == u'%') {
            return QStringLiteral("<unescaped %1>").arg(c);
        } else {
            argument += c;
        }
    }
    return argument;
}

bool validate(const QString& path, QString* output)
{
    QProcess validator;
    validator.setProcessChannelMode(QProcess::MergedChannels);
    validator.start(QStringLiteral("desktop-file-validate"), {path});
    // -1 waits with no time limit.
    if (!validator.waitForFinished(-1) || validator.exitStatus() != QProcess::NormalExit) {
        *output = QStringLiteral("desktop-file-validate did not run (scripts/install-deps installs it): ")
            + validator.errorString();
        return false;
    }
    *output = QString::fromUtf8(validator.readAll());
    return validator.exitCode() == 0;
}

} // namespace desktopentry
