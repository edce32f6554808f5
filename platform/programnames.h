#pragma once

#include <QString>

namespace platform {

// The file name of one of the two programs in the application directory: "nimbra" or
// "updater" here, with ".exe" on Windows.
QString programFileName(const QString& baseName);

inline QString mainProgramFileName()
{
    return programFileName(QStringLiteral("nimbra"));
}

inline QString updaterFileName()
{
    return programFileName(QStringLiteral("updater"));
}

} // namespace platform
