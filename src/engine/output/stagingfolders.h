#pragma once
// The private folders in which the tiles of one picture are written before they are renamed into place: one
// hidden folder (".tessarine-tiles-XXXXXX") inside each output folder the picture's tiles go to, made when the
// first of those tiles starts. Renaming a tile out of it is atomic (the same file system), and a picture that
// fails can always remove its unfinished tiles, even when its output folder has meanwhile become read-only: they
// lie in a folder of Tessarine's own. Each folder is registered with ExitCleanup while it exists, so an early end
// of the program removes it with everything in it.

#include <QByteArray>

#include <mutex>
#include <utility>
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

private:
    std::mutex m_mutex;
    std::vector<std::pair<QByteArray, QByteArray>> m_folders; // output folder, its staging folder
};

} // namespace tessarine
