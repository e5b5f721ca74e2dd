#pragma once
// tessarine-join's work: the manifest read, its picture chosen (the only one that was cut, or the one --picture
// names), its tiles joined by the lossless joiner (lossless tiles) or the pixel joiner (any other), and one line
// said: the summary on standard output (unless --quiet), with a note when the join is smaller than the picture
// (the strips a grid left out stay out), or the failure on standard error. A stop signal (SIGINT, SIGTERM,
// SIGHUP) ends the join between bands of the picture with status 128 + the signal number, leaving nothing.

#include "engine/output/joinmanifest.h"
#include "join/joinarguments.h"

namespace tessarine {

class JoinCommand {
public:
    // Exit status: 0 when the picture was joined, 1 when the join failed, 2 for a usage error.
    int run(const JoinArguments& arguments);
    // Prints a usage error and the hint to standard error.
    static void usageError(const QString& error);

private:
    // The picture to join, or nullptr with `status` set (and its line printed).
    const JoinManifest::Picture* choose(const JoinManifest& manifest, int& status) const;

    const JoinArguments* m_arguments = nullptr;
};

} // namespace tessarine
