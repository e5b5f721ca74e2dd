#pragma once
// tessarine-split's work: every picture named on the command line cut into rows x cols tiles, one failure line
// per picture that fails, and on with the next. The slow method hands each picture to the installed ImageMagick
// (its tiles are numbered from 0000, as the converter numbers them).
//
// A stop signal (SIGINT, SIGTERM, SIGHUP) received once the pictures are found ends the split between pictures,
// between chunks of rows of the picture being cut and during the converter's wait, with the exit clean-up and
// status 128 + the signal number: the tiles of pictures finished before stay, nothing temporary does.

#include "cli/commandline.h"
#include "cli/terminalprogress.h"

#include <QString>

namespace tessarine {

class Converter;
class Cutter;
class PictureHolder;

class SplitCommand {
public:
    // Exit status: 0 when every picture split, 1 when any failed (or there was nothing to split). Installs the
    // stop-signal handlers for the process.
    int run(const CommandLine& commandLine);

private:
    // Splits one picture; "" when it worked, else the reason.
    QString splitFast(Cutter& cutter, const QString& picture, const QString& outputFolder, int& tilesWritten);
    QString splitSlow(Converter& converter, const QString& picture, const QString& outputFolder, int& tilesWritten);
    QString checkOutputFolder(const QString& folder) const;
    // The quality given on the command line, else the estimate from the loaded picture (85 when there is none).
    int chooseQuality(const PictureHolder* loaded, const QString& picture) const;

    const CommandLine* m_commandLine = nullptr;
    TerminalProgress m_progress;
};

} // namespace tessarine
