#pragma once
// One picture of a tessarine-split run, cut on its own (by the in-process cutter, losslessly, or by the slow
// method's converter) with everything needed to report it: the failure reason, the notes to print, the tiles
// written and the picture's manifest entry. Pictures of one run may be cut on several threads at once, each
// PictureJob with its own cutter.

#include "cli/splitarguments.h"
#include "engine/base/cutfailure.h"
#include "engine/output/manifest.h"
#include "engine/output/tilenametemplate.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace tessarine {

class LosslessCutter;

class Converter;

struct PicturePlan {
    QString shown;        // the picture as the user typed it (or its folder as typed, then the rest of the path)
    QString path;         // absolute
    QString outputFolder; // where its tiles go
    QString refusal;      // why it is not cut at all (tiles that would collide), "" to cut it
};

struct PictureResult {
    bool ok = false;
    QString reason;   // why it failed
    QStringList notes; // lines for standard output (the lossless grid)
    int tiles = 0;    // tiles written
    Manifest::Picture entry;
};

class PictureJob {
public:
    // tilesDone counts tiles as they are started (for the progress line); pulse runs on this thread between
    // chunks of work and must not throw; converter is used only by the slow method.
    PictureJob(const SplitArguments& arguments, std::atomic<int>& tilesDone, std::function<void()> pulse,
               Converter* converter);

    // Threads that encode the in-process cut's tiles beside this one (see ReencodeCutter::setHelpers).
    void setEncodeHelpers(int helpers) { m_encodeHelpers = helpers; }

    PictureResult run(const PicturePlan& plan);

    // The paths of the tiles the picture would get (before it is read: the names depend on the grid only).
    static QStringList tilePaths(const SplitArguments& arguments, const PicturePlan& plan);

private:
    void cutFast(const PicturePlan& plan, PictureResult& result);
    void cutLossless(const PicturePlan& plan, PictureResult& result);
    void cutSlow(const PicturePlan& plan, PictureResult& result);
    // --dry-run: the picture read as its cut reads it before any tile is made, nothing written (see DryRun).
    void inspect(const PicturePlan& plan, PictureResult& result);
    QString tilePath(const PicturePlan& plan, int cell) const;
    // Why a tile could not be written: "cannot write <tile>: <what the system said>".
    QString tileReason(const CutFailure& failure, const PicturePlan& plan) const;
    // Opens the picture for a lossless cut and works out its grid (its size and "lossless" go into the entry);
    // false with the reason in result when it cannot be cut.
    bool openLossless(LosslessCutter& cutter, const PicturePlan& plan, PictureResult& result,
                      QList<QRect>& cells) const;

    const SplitArguments& m_arguments;
    std::atomic<int>& m_tilesDone;
    std::function<void()> m_pulse;
    Converter* m_converter;
    TileNameTemplate m_names;
    int m_encodeHelpers = 1;
};

} // namespace tessarine
