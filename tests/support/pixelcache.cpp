/*
 * Sets ImageMagick resource limits in a child's environment so its pixel cache goes to disk, and
 * checks afterwards whether cache files appeared.
 */
#include "support/pixelcache.h"

#include <QDir>

namespace tessarine::test {

namespace {

const char* const kAreaLimit = "MAGICK_AREA_LIMIT";

} // namespace

void forcePixelCacheOnDisk(QProcessEnvironment& environment)
{
    environment.insert(QStringLiteral("MAGICK_MEMORY_LIMIT"), QStringLiteral("1MiB"));
    environment.insert(QStringLiteral("MAGICK_MAP_LIMIT"), QStringLiteral("1MiB"));
    environment.insert(QString::fromLatin1(kAreaLimit), QStringLiteral("1MP"));
}

bool pixelCacheForced()
{
    // Only the area limit is checked, since forcePixelCacheOnDisk always sets it together with the
    // other two.
    return qEnvironmentVariableIsSet(kAreaLimit);
}

bool pixelCacheOnDisk(const QString& temporaryFolder)
{
    const QDir temp(temporaryFolder);
    // Looks one level deep: files named magick-* directly inside a tessarine-converter-* folder.
    for (const QString& folder : temp.entryList({QStringLiteral("tessarine-converter-*")}, QDir::Dirs))
        if (!QDir(temp.filePath(folder)).entryList({QStringLiteral("magick-*")}, QDir::Files).isEmpty())
            return true;
    return false;
}

} // namespace tessarine::test
