#include "engine/output/tilebatch.h"

#include "engine/output/writestatus.h"
#include "services/exitcleanup.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessarine {

TileBatch::~TileBatch()
{
    discard();
}

void TileBatch::add(int cell, QByteArray staged, QByteArray target)
{
    m_files.append({cell, std::move(staged), std::move(target)});
}

void TileBatch::adopt(TileBatch& other)
{
    m_files.append(other.m_files);
    other.m_files.clear();
}

void TileBatch::commit()
{
    qsizetype failed = -1;
    int err = 0;
    File failedFile;
    // Whole or not at all, also when the program is ended from another thread meanwhile.
    ExitCleanup::withEndHeld([&] {
        failed = renameAll();
        if (failed < 0)
            return;
        err = errno;
        failedFile = m_files[failed];
        // None of the picture's files stays: those already renamed are removed again, the others discarded.
        for (qsizetype i = 0; i < failed; ++i)
            ::unlink(m_files[i].target.constData());
        m_files.remove(0, failed);
        discard();
    });
    m_files.clear();
    if (failed < 0)
        return;
    if (m_wording == Wording::Path)
        throw fileWriteFailure(failedFile.cell, QFile::decodeName(failedFile.target), err);
    throw CutFailure::tileWrite(failedFile.cell, writeStatusForErrno(err), err);
}

namespace {

// Puts the staged file in place of target, atomically, as rename() does. A regular file already at target is
// swapped with the staged one, then removed: renaming over a file makes ext4 write the renamed file's data out
// first, about a millisecond per tile, which the swap does not. Returns false with errno set.
bool PutInPlace(const QByteArray& staged, const QByteArray& target)
{
    struct stat st {};
    if (::lstat(target.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::renameat2(AT_FDCWD, staged.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) == 0) {
        if (::unlink(staged.constData()) == 0)
            return true;
        // What was swapped out is no file (target was replaced meanwhile): swap it back and fail as rename would.
        const int err = errno;
        if (::renameat2(AT_FDCWD, staged.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) != 0)
            return false;
        errno = err;
        return false;
    }
    return std::rename(staged.constData(), target.constData()) == 0;
}

} // namespace

qsizetype TileBatch::renameAll()
{
    for (qsizetype i = 0; i < m_files.size(); ++i)
        if (!PutInPlace(m_files[i].staged, m_files[i].target))
            return i;
    return -1;
}

void TileBatch::discard()
{
    for (const File& file : std::as_const(m_files))
        ::unlink(file.staged.constData());
    m_files.clear();
}

} // namespace tessarine
