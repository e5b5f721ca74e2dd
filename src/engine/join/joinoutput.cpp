/*
 * Wraps one staged output file. The constructor opens it in the staging area. commit() closes it,
 * runs the optional check on each staged file, and only then renames everything into place. Any
 * staging failure is rethrown as OutputFailure for the output path.
 */
#include "engine/join/joinoutput.h"

#include "engine/join/joinfailures.h"

#include <QFile>

#include <cstring>

namespace tessarine {

JoinOutput::JoinOutput(const QString& path) : m_path(path) {
    try {
        m_file = m_staging.open(path);
    } catch (const CutFailure& cause) {
        throw failure(cause);
    }
}

void JoinOutput::commit(const std::function<void(const QString& staged)>& check) {
    try {
        // Cleared before closing, so file() never returns a closed stream even if close throws.
        m_file = nullptr;
        m_staging.close();
    } catch (const CutFailure& cause) {
        throw failure(cause);
    }
    // A check that throws stops here, before commitAll, so nothing is renamed.
    if (check)
        for (const TileBatch::File& staged : m_staging.closed().files())
            check(QFile::decodeName(staged.staged));
    try {
        m_staging.commitAll();
    } catch (const CutFailure& cause) {
        throw failure(cause);
    }
}

CutFailure JoinOutput::failure(const CutFailure& cause) const {
    const int err = cause.systemError();
    // A system error's text is preferred over the cause's own detail.
    return OutputFailure(m_path, err != 0 ? QString::fromLocal8Bit(std::strerror(err)) : cause.detail(), err);
}

} // namespace tessarine
