#pragma once
// tessarine-split's work: every picture named on the command line cut into rows x cols tiles (by the in-process
// cutter, losslessly, or by the slow method's converter), up to --jobs pictures at a time, with one line per
// picture that fails or is refused and on with the next. Lines, notes and the manifest keep the order of the
// input whatever the order in which the pictures finish.
//
// Before anything is cut, the tile names of the whole run are worked out: a picture whose tiles would get the
// names of an earlier picture's tiles is refused (naming both), and with --no-clobber so is a picture whose tiles
// would replace existing files.
//
// A stop signal (SIGINT, SIGTERM, SIGHUP) received once the pictures are found ends the split between pictures,
// between chunks of rows of the pictures being cut and during the converter's wait, with the exit clean-up and
// status 128 + the signal number: the tiles of pictures finished before stay, nothing temporary does.

#include "cli/picturejob.h"
#include "cli/splitarguments.h"

#include <QList>

namespace tessarine {

class SplitCommand {
public:
    // Exit status: 0 when every picture was cut, 1 when any failed or was refused (or there was nothing to cut).
    // Installs the stop-signal handlers for the process.
    int run(const SplitArguments& arguments);

private:
    // The pictures the paths name, in their order, each with the name the user typed; a path that names nothing
    // is listed as refused ("no such file or folder").
    QList<PicturePlan> findPictures(const QStringList& paths) const;
    // Output folders and refusals (collisions, --no-clobber) of every picture.
    void planTiles(QList<PicturePlan>& plans) const;

    const SplitArguments* m_arguments = nullptr;
};

} // namespace tessarine
