#pragma once
// One picture of a tessarine-split run, cut on its own (by the in-process cutter, losslessly, or by the slow
// method's converter) with everything needed to report it: the failure reason, the notes to print, the tiles
// written and the picture's manifest entry. Pictures of one run may be cut on several threads at once, each
// PictureJob with its own cutter.

#include "cli/splitarguments.h"
#include "engine/base/cutfailure.h"
#include "engine/output/manifest.h"
#include "engine/output/tilenametemplate.h"
#include "engine/picture/tileverifier.h"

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
    // The grid's bands and columns, which the tiles' names follow: the arguments' rows and columns, or those of
    // a grid of fixed-size tiles on the picture as its header tells (0 when that cannot be read).
    int rows = 0;
    int cols = 0;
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

    // Threads that encode the in-process cut's tiles, or verify lossless tiles, beside this one (see
    // ReencodeCutter::setHelpers, LosslessCutter::setHelpers).
    void setEncodeHelpers(int helpers) { m_encodeHelpers = helpers; }

    PictureResult run(const PicturePlan& plan);

    // The paths of the tiles the picture would get (before it is cut: the names depend on the grid only, plan.rows
    // x plan.cols).
    static QStringList tilePaths(const SplitArguments& arguments, const PicturePlan& plan);
    // The bands and columns of the picture's grid as its cut would lay it, from the header: the arguments' own
    // counts for a rows x cols grid (nothing is read then); {0, 0} when the picture cannot be read or the grid
    // does not fit it.
    static std::pair<int, int> plannedGrid(const SplitArguments& arguments, const QString& path);
    // The manifest's words for the grid actually laid (`used`: snapped for a lossless cut).
    static void describeGrid(Manifest::Picture& entry, const GridShape& used, bool lossless);

private:
    void cutFast(const PicturePlan& plan, PictureResult& result);
    void cutLossless(const PicturePlan& plan, PictureResult& result);
    // --verify of a re-encoded cut: each tile's PSNR into the manifest entry, the lowest onto the picture's line.
    void noteVerified(const PicturePlan& plan, const QList<TileVerifier::Difference>& differences,
                      PictureResult& result) const;
    // The note of a lossless cut: the block grid, the shape laid (and as asked, when snapping changed it), where
    // the columns and rows start and how large they are.
    QString losslessGridLine(const LosslessCutter& cutter, const TileGrid& grid) const;
    void cutSlow(const PicturePlan& plan, PictureResult& result);
    // --dry-run: the picture read as its cut reads it before any tile is made, nothing written (see DryRun).
    void inspect(const PicturePlan& plan, PictureResult& result);
    QString tilePath(const PicturePlan& plan, int cell) const;
    // Why a tile could not be written: "cannot write <tile>: <what the system said>".
    QString tileReason(const CutFailure& failure, const PicturePlan& plan) const;
    // Opens the picture for a lossless cut and lays the grid asked for on its blocks: `cells` and `grid` get it,
    // its size and "lossless" go into the entry; false with the reason in result when it cannot be cut.
    bool openLossless(LosslessCutter& cutter, const PicturePlan& plan, PictureResult& result, QList<QRect>& cells,
                      TileGrid& grid);

    // Takes the grid laid on the picture: its counts name the tiles, its cells go into the manifest entry.
    void takeGrid(const TileGrid& grid, PictureResult& result);
    void listTiles(const PicturePlan& plan, const QList<QRect>& cells, PictureResult& result) const;

    const SplitArguments& m_arguments;
    int m_rows = 0; // the grid laid on the picture
    int m_cols = 0;
    std::atomic<int>& m_tilesDone;
    std::function<void()> m_pulse;
    Converter* m_converter;
    TileNameTemplate m_names;
    int m_encodeHelpers = 1;
};

} // namespace tessarine
