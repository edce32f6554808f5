#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// Qt's plug-in search path for a program in `applicationDir`, given Qt's own paths `qtPaths`.
// The application directory comes first, so plug-ins shipped beside the program win. On Linux
// Qt's own paths stay behind it, since the platform and image plug-ins live in the system's Qt
// folder; on Windows the application directory stands alone, as the programs ship their plug-ins.
QStringList pluginPaths(const QString& applicationDir, const QStringList& qtPaths);

// Applies pluginPaths() to the running application.
void setPluginPaths();

} // namespace platform
