/*
 * Builds a Failure from an errno value: the switch picks the failure number, and strerror supplies
 * the text, prefixed by the action and ": " when an action is given.
 */
#include "services/failure.h"

#include <cerrno>
#include <cstring>

namespace tessarine {

Failure Failure::fromErrno(int err, const QString& action)
{
    // An errno not listed below, EINVAL among them, stays InvalidCall (5).
    int number = FailureNumber::InvalidCall;
    switch (err) {
    case ENOENT:
        number = FailureNumber::FileNotFound;
        break;
    case EACCES:
    case EPERM:
    case EROFS:
        number = FailureNumber::PermissionDenied;
        break;
    case ENOTDIR:
        number = FailureNumber::PathNotFound;
        break;
    case ENOMEM:
        number = FailureNumber::OutOfMemory;
        break;
    default:
        break;
    }
    const QString reason = QString::fromLocal8Bit(std::strerror(err));
    return Failure(number, action.isEmpty() ? reason : action + QStringLiteral(": ") + reason);
}

} // namespace tessarine
