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

// The name of the application icon in the desktop's icon theme, as the install lays it out
// (share/icons/hicolor/NxN/apps/nimbra.png) and as desktop entries name it.
inline QString applicationIconName()
{
    return QStringLiteral("nimbra");
}

} // namespace platform
