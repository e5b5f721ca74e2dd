/*
 * Picks the data folder in order: TESSARINE_DATA_DIR when set, then the program's own folder when
 * it holds Samples, then ../share/tessarine beside it.
 */
#include "services/programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tessarine {

QString programFolder()
{
    const QString overridden = qEnvironmentVariable("TESSARINE_DATA_DIR");
    if (!overridden.isEmpty())
        return QDir::cleanPath(overridden);
    const QString exeDir = QCoreApplication::applicationDirPath();
    if (QFileInfo(exeDir + QStringLiteral("/Samples")).isDir())
        return exeDir;
    const QString installed = QDir::cleanPath(exeDir + QStringLiteral("/../share/tessarine"));
    // With neither folder present, the program's own folder is still returned.
    return QFileInfo(installed).isDir() ? installed : exeDir;
}

} // namespace tessarine
