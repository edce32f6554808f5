#include "startprogram.h"

#include <QFileInfo>
#include <QProcess>

namespace platform {

namespace {

// Why `program` cannot be started, as far as the file tells; QProcess gives no reason itself.
QString reasonNotStarted(const QString& program)
{
    const QFileInfo info(program);
    if (!info.exists())
        return QStringLiteral("%1 does not exist").arg(program);
    if (!info.isFile())
        return QStringLiteral("%1 is not a file").arg(program);
    if (!info.isExecutable())
        return QStringLiteral("%1 may not be run (permission denied)").arg(program);
    return QStringLiteral("%1 could not be started").arg(program);
}

} // namespace

bool startDetached(const QString& program, const QStringList& arguments, QString* error)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    if (process.startDetached())
        return true;
    if (error)
        *error = reasonNotStarted(program);
    return false;
}

} // namespace platform
