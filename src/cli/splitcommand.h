#pragma once
// tessarine-split's work: every picture named on the command line cut into rows x cols tiles, one failure line
// per picture that fails, and on with the next.

#include "cli/commandline.h"
#include "cli/terminalprogress.h"

#include <QString>

namespace tessarine {

class Cutter;

class SplitCommand {
public:
    // Exit status: 0 when every picture split, 1 when any failed (or there was nothing to split).
    int run(const CommandLine& commandLine);

private:
    // Splits one picture; "" when it worked, else the reason.
    QString splitFast(Cutter& cutter, const QString& picture, const QString& outputFolder, int& tilesWritten);
    QString splitSlow(const QString& picture, const QString& outputFolder, int& tilesWritten);
    QString checkOutputFolder(const QString& folder) const;

    const CommandLine* m_commandLine = nullptr;
    TerminalProgress m_progress;
};

} // namespace tessarine
