#pragma once
// The finished files of one picture, put in place all or none: the one place where Tessarine renames what it
// wrote under staged names to the names the user sees (the re-encoded tiles, the lossless tiles and the manifest
// through TileStaging, the converter's tiles).
//
// Each file is complete under its staged name, in a staging folder beside its target (see StagingFolders), so a
// rename is atomic and replaces a file of the target's name (a regular file there is swapped out, then removed).
// commit() renames them in the order they were added, with an early end of the program held back meanwhile
// (ExitCleanup::withEndHeld), so the program never ends with a picture half renamed. At the first rename that
// fails, the files already renamed are removed again and the others discarded: the picture leaves none of its
// files. Destroying a batch that was not committed removes its staged files.

#include <QByteArray>
#include <QList>

namespace tessarine {

class TileBatch {
public:
    // How a failed rename reads (always a CutFailure with Cause::Tile, the file's cell and the errno).
    enum class Wording {
        Status, // "Cannot save the image. GDI+ Error:<n>" (CutFailure::tileWrite), as the window's tiles fail
        Path,   // "Cannot write <target>: <reason>" (fileWriteFailure), as lossless tiles and the manifest fail
    };

    explicit TileBatch(Wording wording) : m_wording(wording) {}
    ~TileBatch(); // discard()
    TileBatch(const TileBatch&) = delete;
    TileBatch& operator=(const TileBatch&) = delete;

    // A complete file (native paths): staged is renamed to target by commit(). cell: the tile's number from 0,
    // -1 when the file is no tile or its cell is not known here.
    void add(int cell, QByteArray staged, QByteArray target);
    // Takes over the files of other (another writer of the same picture), to be renamed after this batch's own.
    void adopt(TileBatch& other);
    // Renames every file to its target, all or none (see above). Throws CutFailure at the first rename that fails,
    // after the files of the batch are removed. The batch is empty afterwards either way.
    void commit();
    // Removes every staged file.
    void discard();

    int count() const { return int(m_files.size()); }
    struct File {
        int cell = -1;
        QByteArray staged;
        QByteArray target;
    };
    // The files not yet renamed (to read them back before the commit).
    const QList<File>& files() const { return m_files; }

private:
    // Renames the files; the index of the one that failed, with errno set, or -1.
    qsizetype renameAll();

    Wording m_wording;
    QList<File> m_files;
};

} // namespace tessarine
