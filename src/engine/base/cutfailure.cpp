/*
 * Builds the usual CutFailures, each pairing the description shown to the user with a cause and a
 * bare detail, so the command line can word its own line.
 */
#include "engine/base/cutfailure.h"

#include <cstring>

namespace tessarine {

CutFailure CutFailure::unreadable(const QString& path, const QString& detail, int systemError)
{
    return CutFailure(FailureNumber::InvalidCall,
                      QStringLiteral("Cannot read the picture ") + path + QStringLiteral(": ") + detail, Cause::Source,
                      detail, -1, systemError);
}

CutFailure CutFailure::tooBig(const QString& path, const QString& detail)
{
    return CutFailure(FailureNumber::OutOfMemory, QStringLiteral("Picture ") + path + QStringLiteral(" is too big."),
                      Cause::TooBig, detail);
}

CutFailure CutFailure::tileWrite(int cell, int status, int systemError)
{
    // The detail is the system's text for systemError, or empty when it is 0, since the status
    // number alone has no wording here.
    return CutFailure(FailureNumber::InvalidCall, QStringLiteral("Cannot save the image. GDI+ Error:") +
                                                      QString::number(status),
                      Cause::Tile, systemError != 0 ? QString::fromLocal8Bit(std::strerror(systemError)) : QString(),
                      cell, systemError);
}

} // namespace tessarine
