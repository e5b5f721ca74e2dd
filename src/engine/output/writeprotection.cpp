/*
 * Checks write access with access(2) on an existing path and turns a protected tile into the
 * AccessDenied tile failure.
 */
#include "engine/output/writeprotection.h"

#include "engine/base/cutfailure.h"
#include "engine/output/writestatus.h"

#include <QFile>

#include <cerrno>
#include <unistd.h>

namespace tessarine {

bool isWriteProtected(const QByteArray& path)
{
    // A missing file is not protected: the first check fails, so a new tile may be created.
    return ::access(path.constData(), F_OK) == 0 && ::access(path.constData(), W_OK) != 0;
}

void refuseWriteProtected(const QString& tilePath, int cell)
{
    if (isWriteProtected(QFile::encodeName(tilePath)))
        throw CutFailure::tileWrite(cell, WriteStatus::AccessDenied, EACCES);
}

} // namespace tessarine
