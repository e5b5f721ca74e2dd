#pragma once
// The private folders in which the tiles of one picture are written before they are renamed into place: one
// hidden folder (".tessarine-tiles-XXXXXX") inside each output folder the picture's tiles go to, made when the
// first of those tiles starts. Renaming a tile out of it is atomic (the same file system), and a picture that
// fails can always remove its unfinished tiles, even when its output folder has meanwhile become read-only: they
// lie in a folder of Tessarine's own. Each folder is registered with ExitCleanup while it exists, so an early end
// of the program removes it with everything in it.
//
// Each folder also carries its owner (see FolderOwner) while it exists. Before the program makes its first
// staging folder in an output folder, it removes the staging folders there whose owner is gone (programs killed
// outright, see StrandedFolders); those of other programs still writing into the same folder stay.

#include "services/folderowner.h"

#include <QByteArray>

#include <mutex>
#include <vector>

namespace tessarine {

class StagingFolders {
public:
    StagingFolders() = default;
    ~StagingFolders(); // removeAll()
    StagingFolders(const StagingFolders&) = delete;
    StagingFolders& operator=(const StagingFolders&) = delete;

    // The staging folder (native path ending in '/') inside `folder` (native path ending in '/'), made on first
    // use. Returns a WriteStatus (0 when `staging` is set; otherwise errno tells why). Safe to call from several
    // threads writing the same picture's tiles.
    int folderFor(const QByteArray& folder, QByteArray& staging);
    // Removes every staging folder with whatever is still in it.
    void removeAll();

    // Stranded staging folders are looked for once per output folder and program; after this call, once more
    // (a new run of the window).
    static void lookForStrandedAgain();

private:
    struct Made {
        QByteArray output;  // the output folder
        QByteArray staging; // its staging folder, ending in '/'
        FolderOwner owner;
    };

    std::mutex m_mutex;
    std::vector<Made> m_folders;
};

} // namespace tessarine
