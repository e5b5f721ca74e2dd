#pragma once
// The mark of a live folder of Tessarine's own (a staging folder in an output folder, a private folder in the
// temporary folder): an empty folder, ".owner", inside it, on which the program that made the folder holds an
// exclusive flock for as long as the object lives. The system releases the lock when the program ends in any
// way, also killed outright, so a later program that can take the lock knows the folder is stranded and may
// remove it (see StrandedFolders); one that cannot take it leaves the folder alone. The mark is a folder, not a
// file, so that a folder's files are still only those put into it.
//
// The mark appears under its name already locked (it is made and locked under a passing name, then renamed), so
// a mark that can be locked never belongs to a folder whose owner is just starting; a folder without one is one
// being made (or one stranded before it got its mark, which only its age tells). The descriptor is closed in
// child processes, so a converter that outlives its program does not keep the folder's owner alive.

#include "services/filedescriptor.h"

#include <QByteArray>

namespace tessarine {

class FolderOwner {
public:
    // The name of the mark inside an owned folder.
    static constexpr char kMarkName[] = ".owner";

    // Puts the mark into `folder` (native path) and holds its lock until the object goes. Returns 0, or the errno
    // of what failed; nothing is left in the folder then. On a file system without locks the mark is placed
    // unlocked: nobody can take its lock, so the folder is never taken for stranded.
    int claim(const QByteArray& folder);
    // Makes a fresh folder with mkdtemp(pattern) (pattern becomes its path), made and registered with the exit
    // clean-up in one step (ExitCleanup::createFolder), and claims it. Returns 0, or the errno of what failed;
    // nothing is left then.
    int makeAndClaim(QByteArray& pattern);
    bool isHeld() const { return m_lock.isValid(); }

private:
    FileDescriptor m_lock;
};

} // namespace tessarine
