/*
 * Works out a dry run's picture from its header alone. cellsOf builds the same GridPlan a cut
 * builds, from the rows and columns given as text, and lists its cells row by row. qualityOf picks
 * the quality in the cut's order: fixed, then the source's own tables, then the estimate, then 85.
 * describe pairs each cell with its tile path in the result's manifest entry and adds one summary
 * line.
 */
#include "cli/dryrun.h"

#include "engine/picture/jpegfacts.h"
#include "engine/picture/pictureholder.h"
#include "engine/picture/qualityestimator.h"
#include "engine/run/gridplan.h"
#include "services/failure.h"
#include "services/pathhelpers.h"

#include <QFileInfo>

namespace tessarine {

namespace {

constexpr int kFallbackQuality = 85;

// "200" when every length is 200, "192-208" when they range.
QString lengths(const QList<int>& all) {
    // Called only with at least one length, because describe returns before the summary when there
    // are no tiles.
    const auto [low, high] = std::minmax_element(all.begin(), all.end());
    return *low == *high ? QString::number(*low)
                         : QString::number(*low) + QLatin1Char('-') + QString::number(*high);
}

QString tileSizes(const QList<QRect>& cells) {
    QList<int> widths;
    QList<int> heights;
    for (const QRect& cell : cells) {
        widths << cell.width();
        heights << cell.height();
    }
    return lengths(widths) + QStringLiteral(" x ") + lengths(heights);
}

} // namespace

QList<QRect> DryRun::cellsOf(const SplitArguments& arguments, const PictureHolder& picture,
                             QString& refusal) {
    GridPlan::Options options;
    // The plan takes rows and columns as text, as the window's fields give them.
    options.rowsText = QString::number(arguments.rows);
    options.colsText = QString::number(arguments.cols);
    const bool slow = arguments.method == SplitArguments::Method::Slow;
    options.fastMethod = !slow;
    options.slowMethod = slow;
    options.shape = arguments.shape();
    const GridPlan plan(picture.path(), picture.width(), picture.height(), options);
    refusal = plan.refusalDetail();
    QList<QRect> cells;
    for (int row = 0; row < plan.rows(); ++row)
        for (int col = 0; col < plan.columns(); ++col)
            cells << plan.cellRect(row, col);
    return cells;
}

QJsonValue DryRun::qualityOf(const SplitArguments& arguments, const PictureHolder& picture) {
    if (arguments.quality == SplitArguments::Quality::Fixed)
        return arguments.fixedQuality;
    // The source's tables count only for a picture held as JPEG that yields a quality; any other
    // picture falls through to the estimate.
    if (arguments.quality == SplitArguments::Quality::Source && picture.kind() == PictureHolder::Kind::Jpeg)
        if (const std::optional<int> fromTables = SavedJpegQuality(picture.path()))
            return *fromTables;
    try {
        return EstimateJPGQuality(picture, picture.path());
    } catch (const Failure&) {
        // An estimate that fails gives 85, as it does in a real cut.
        return kFallbackQuality;
    }
}

void DryRun::describe(const SplitArguments& arguments, const PicturePlan& plan, const QList<QRect>& cells,
                      PictureResult& result) {
    const QStringList paths = PictureJob::tilePaths(arguments, plan);
    const bool slow = arguments.method == SplitArguments::Method::Slow;
    // Only as many tiles are listed as both lists allow, so a grid with fewer cells than rows x
    // cols names only that many tiles.
    const int count = int(std::min(paths.size(), cells.size()));
    QStringList replaced;
    const int rows = result.entry.rows;
    const int cols = result.entry.cols;
    for (int k = 0; k < count; ++k) {
        result.entry.tiles.append(
            {paths[k], slow ? k : k + 1, k / cols + 1, k % cols + 1, cells[k], false, std::nullopt});
        // A link whose target is gone reports that it does not exist, yet writing the tile would
        // still replace the link, so it is checked for separately.
        if (QFileInfo(paths[k]).exists() || QFileInfo(paths[k]).isSymLink())
            replaced << GetFileName(paths[k]);
    }
    if (count == 0)
        return;
    const GridShape shape = arguments.shape();
    QString overlap;
    if (!shape.overlap.isNull())
        overlap = QStringLiteral(" overlapping by %1 x %2")
                      .arg(result.entry.overlap.width())
                      .arg(result.entry.overlap.height());
    if (shape.partial == PartialTiles::Pad && shape.sized())
        overlap += QStringLiteral(", padded to %1 x %2").arg(shape.tile.width()).arg(shape.tile.height());
    // For example "a.jpg: 2 x 3 tiles of 200 x 192-208 pixels, a_0001.jpg to a_0006.jpg; replaces
    // no file". Only the last tile is cut down to its file name.
    result.notes << plan.shown +
                        QStringLiteral(": %1 x %2 tiles of %3 pixels%4, %5 to %6; ")
                            .arg(rows)
                            .arg(cols)
                            .arg(tileSizes(cells), overlap, paths.first(), GetFileName(paths[count - 1])) +
                        (replaced.isEmpty()
                             ? QStringLiteral("replaces no file")
                             : QStringLiteral("replaces ") + replaced.join(QStringLiteral(", ")));
    result.tiles = count;
    // Marked as a success although nothing is written, so a dry run counts as a cut would.
    result.ok = true;
}

} // namespace tessarine
