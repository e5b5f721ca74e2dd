#pragma once
// tessarine-split's work: every picture named on the command line cut into rows x cols tiles (by the in-process
// cutter, losslessly, or by the slow method's converter), up to --jobs pictures at a time, with one line per
// picture that fails or is refused and on with the next. Lines, notes and the manifest keep the order of the
// input whatever the order in which the pictures finish.
//
// Each file is cut once, however often it is named (the same device and inode is the same file). A folder walk
// leaves out the files that are tiles of another picture of their folder (see TilesOfOthers) unless
// --include-tiles is given. Before anything is cut, the tile names of the whole run are worked out: a picture
// whose tiles would get the names of an earlier picture's tiles is refused (naming both, and how to tell them
// apart), and with --no-clobber so is a picture whose tiles would replace existing files. A dry run reads the
// pictures' headers only and says what would be cut (see DryRun).
//
// A stop signal (SIGINT, SIGTERM, SIGHUP) received once the pictures are found ends the split between pictures,
// between chunks of rows of the pictures being cut and during the converter's wait, with the exit clean-up and
// status 128 + the signal number: the tiles of pictures finished before stay, nothing temporary does, and the
// manifest asked for is still written (see RunLedger), the pictures not finished listed as stopped.

#include "cli/picturejob.h"
#include "cli/splitarguments.h"

#include <QList>

#include <cstdio>

namespace tessarine {

class Converter;
class RunLedger;
class TerminalProgress;

class SplitCommand {
public:
    // Exit status: 0 when every picture was cut, 1 when any failed or was refused (or there was nothing to cut).
    // Installs the stop-signal handlers for the process.
    int run(const SplitArguments& arguments);

private:
    struct Totals {
        int split = 0;
        int failed = 0;
        qint64 tiles = 0;
    };

    // The pictures the paths name, in their order, each file once, each with the name the user typed; a path
    // that names nothing is listed as refused ("no such file or folder"). skippedTiles counts the files that
    // folder walks left out as tiles of other pictures.
    QList<PicturePlan> findPictures(const QStringList& paths, qsizetype& skippedTiles) const;
    // Output folders and refusals (collisions, --no-clobber) of every picture.
    void planTiles(QList<PicturePlan>& plans) const;
    // The end of the refusal of `plan`, whose tiles would take the names of `earlier`'s: how to keep them apart.
    QString separationHint(const PicturePlan& plan, const PicturePlan& earlier) const;
    // Cuts (or in a dry run inspects) every picture, records each in the ledger and prints its lines; the
    // converter is used by the slow method only.
    Totals cutAll(const QList<PicturePlan>& plans, RunLedger& ledger, Converter* converter,
                  TerminalProgress& progress, std::FILE* notes) const;

    const SplitArguments* m_arguments = nullptr;
};

} // namespace tessarine
