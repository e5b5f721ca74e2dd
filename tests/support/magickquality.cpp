/*
 * Runs ImageMagick's identify to read back a JPEG's estimated quality, and finds the converter the
 * program would pick with no override.
 */
#include "support/magickquality.h"

#include "engine/converter/converter.h"
#include "support/environmentguard.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace tessarine::test {

int magickJpegQuality(const QString& path)
{
    // ImageMagick reads some names as patterns ("%d" with "[n]"): it is shown a copy under a plain name.
    QTemporaryDir dir;
    // The copy and its folder are removed when dir is destroyed on return.
    const QString copy = dir.filePath(QStringLiteral("tile.jpg"));
    if (!QFile::copy(path, copy))
        return 0;
    const QStringList arguments{QStringLiteral("-format"), QStringLiteral("%Q"), copy};
    QProcess identify;
    const QString magick = QStandardPaths::findExecutable(QStringLiteral("magick"));
    // The single magick program takes identify as its first argument; without it, the standalone
    // identify runs.
    if (!magick.isEmpty())
        identify.start(magick, QStringList{QStringLiteral("identify")} + arguments);
    else
        identify.start(QStringLiteral("identify"), arguments);
    identify.waitForFinished();
    // A program that fails to start or prints nothing gives empty output, which toInt turns into
    // 0.
    return QString::fromLatin1(identify.readAllStandardOutput()).trimmed().toInt();
}

QString installedImageMagick()
{
    const EnvironmentGuard guard("TESSARINE_CONVERTER");
    // Unset so findInstalledConverter cannot take a converter named there.
    qunsetenv("TESSARINE_CONVERTER");
    return Converter::findInstalledConverter();
}

} // namespace tessarine::test
