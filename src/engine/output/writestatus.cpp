#include "engine/output/writestatus.h"

#include <cerrno>

namespace tessarine {

Failure writeFailure(int status)
{
    return Failure(FailureNumber::InvalidCall,
                   QStringLiteral("Cannot save the image. GDI+ Error:") + QString::number(status));
}

int writeStatusForErrno(int err)
{
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return WriteStatus::FileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return WriteStatus::AccessDenied;
    case ENOMEM:
        return WriteStatus::OutOfMemory;
    default:
        return WriteStatus::Win32Error;
    }
}

} // namespace tessarine
