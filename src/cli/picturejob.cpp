/*
 * Turns one planned picture into a PictureResult with one of five outcomes chosen in run: a
 * refusal already in the plan, a dry run, the converter (slow), the lossless cutter, or the
 * re-encoding cutter (fast). Each route fills the manifest entry's size, quality, grid and tiles,
 * and words any failure as a short phrase for a line that already names the picture. m_rows and
 * m_cols start from the plan and are replaced by the cutter's grid once it is known. tilePath
 * names tiles through them, so takeGrid must come before tiles are written. The shared m_tilesDone
 * counts tiles as their paths are asked for, or all at once after the converter.
 */
#include "cli/picturejob.h"

#include "cli/dryrun.h"
#include "engine/base/cutfailure.h"
#include "engine/base/exiforientation.h"
#include "engine/base/tilegrid.h"
#include "engine/converter/converter.h"
#include "engine/lossless/losslesscutter.h"
#include "engine/output/tilenametemplate.h"
#include "engine/picture/jpegfacts.h"
#include "engine/picture/pictureloader.h"
#include "engine/picture/qualityestimator.h"
#include "engine/reencode/reencodecutter.h"
#include "services/failure.h"
#include "services/fileops.h"
#include "services/pathhelpers.h"

#include <QFileInfo>

#include <cmath>
#include <cstring>

namespace tessarine {

namespace {

// The quality used when no fixed value, source tables or estimate provides one.
constexpr int kFallbackQuality = 85;

// Why a picture that could not be loaded failed, as one short phrase.
QString loadFailure(const QString& path, const CutFailure& failure) {
    // Size comes first whatever the file is. Next, a path that is missing; then one that exists
    // but fails CheckFileExists ("cannot be read"). Anything else is taken to be not a picture.
    if (failure.cause() == CutFailure::Cause::TooBig)
        return QStringLiteral("too big to split");
    if (!QFileInfo::exists(path))
        return QStringLiteral("no such file");
    if (!CheckFileExists(path))
        return QStringLiteral("cannot be read");
    return QStringLiteral("not a picture, or a damaged one");
}

// A text as the rest of a line that already names the picture: the picture's path written as its file name,
// from a small letter.
QString restOfLine(QString text, const QString& path) {
    // For example "Cannot open /in/a.jpg" becomes "cannot open a.jpg".
    text.replace(path, GetFileName(path));
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    return text;
}

// Why the re-encoding cut failed at the picture itself (not at a tile), from the failure's cause and detail.
QString pictureReason(const CutFailure& failure, const QString& path) {
    if (failure.cause() == CutFailure::Cause::TooBig)
        return QStringLiteral("too big to split");
    if (failure.cause() == CutFailure::Cause::Source)
        return restOfLine(QStringLiteral("cannot be read: ") + failure.detail(), path);
    return restOfLine(failure.detail(), path);
}

// Why the lossless cut failed at the picture itself: its own sentence.
QString losslessReason(const CutFailure& failure, const QString& path) {
    if (failure.cause() == CutFailure::Cause::TooBig)
        return QStringLiteral("too big to split");
    return restOfLine(failure.description(), path);
}

// Why a picture cannot be opened for a lossless cut, as the lossless cut words it.
QString losslessFailure(const CutFailure& failure, const QString& path) {
    // A missing file is checked before a picture that is too big, and both skip the "cannot be cut
    // losslessly" prefix.
    if (failure.number() == FailureNumber::FileNotFound)
        return QStringLiteral("no such file");
    if (failure.cause() == CutFailure::Cause::TooBig)
        return losslessReason(failure, path);
    return QStringLiteral("cannot be cut losslessly: ") + losslessReason(failure, path);
}

QString positions(const QList<Span>& spans) {
    QStringList parts;
    for (const Span& span : spans)
        parts << QString::number(span.start);
    return parts.join(QStringLiteral(", "));
}

QString sizes(const QList<Span>& spans) {
    QStringList parts;
    for (const Span& span : spans)
        parts << QString::number(span.length);
    return parts.join(QStringLiteral(", "));
}

// The stored size of a JPEG tile the converter wrote; (-1, -1) when it cannot be read.
QSize storedSize(const QString& path) {
    const std::optional<JpegLayout> layout = ReadJpegLayout(path);
    // The invalid size lets cutSlow go on; it counts the width as 0 when it advances x.
    return layout ? layout->stored : QSize(-1, -1);
}

} // namespace

PictureJob::PictureJob(const SplitArguments& arguments, std::atomic<int>& tilesDone,
                       std::function<void()> pulse, Converter* converter)
    : m_arguments(arguments), m_tilesDone(tilesDone), m_pulse(std::move(pulse)), m_converter(converter),
      m_names(arguments.nameTemplate) {}

QStringList PictureJob::tilePaths(const SplitArguments& arguments, const PicturePlan& plan) {
    QStringList paths;
    const int rows = plan.rows;
    const int cols = plan.cols;
    const int count = rows * cols;
    paths.reserve(count);
    // Slow names ignore the name template, because the converter chooses its own.
    if (arguments.method == SplitArguments::Method::Slow) {
        // The converter numbers from 0000 under the window's base name.
        for (int k = 0; k < count; ++k)
            paths << CollapseBackslashes(plan.outputFolder + kSeparator + BaseNameOf(plan.path) +
                                         QStringLiteral("_%1.jpg").arg(k, 4, 10, QLatin1Char('0')));
        return paths;
    }
    const TileNameTemplate names(arguments.nameTemplate);
    for (int k = 0; k < count; ++k)
        paths << names.tilePath(plan.outputFolder, plan.path, k + 1, k / cols + 1, k % cols + 1, rows, cols);
    return paths;
}

std::pair<int, int> PictureJob::plannedGrid(const SplitArguments& arguments, const QString& path) {
    const GridShape shape = arguments.shape();
    // A rows x cols grid needs no file at all; only a sized grid reads the header.
    if (!shape.sized())
        return {arguments.rows, arguments.cols};
    TileGrid grid;
    if (arguments.lossless) {
        // The header tells the displayed size and block grid the lossless cut lays its tiles on.
        const std::optional<JpegLayout> layout = ReadJpegLayout(path);
        // {0, 0} stands for a header that cannot be read or a grid with no cells.
        if (!layout)
            return {0, 0};
        // When the orientation turns the picture, the stored size and block unit are transposed,
        // so the grid is laid on the displayed axes.
        const bool turned = OrientationSwapsAxes(layout->orientation);
        grid = TileGrid::onBlocks(shape, turned ? layout->stored.transposed() : layout->stored,
                                  turned ? layout->unit.transposed() : layout->unit, layout->orientation);
    } else {
        // The size is enough: a picture of another format is decoded once, when it is cut.
        const QSize size = ReadDisplayedSize(path);
        if (!size.isValid())
            return {0, 0};
        grid = TileGrid::of(shape, size);
    }
    if (grid.isEmpty())
        return {0, 0};
    return {grid.rows(), grid.cols()};
}

void PictureJob::describeGrid(Manifest::Picture& entry, const GridShape& used, bool lossless) {
    entry.grid = used.sized() ? QStringLiteral("size") : QStringLiteral("rows-cols");
    entry.tileSize = used.sized() ? used.tile : QSize(0, 0);
    entry.overlap = used.overlap;
    // A rows x cols grid re-encoded leaves its leftover strips out; a lossless one reaches the edges.
    if (!used.sized())
        entry.partial = lossless ? QStringLiteral("keep") : QStringLiteral("drop");
    else if (used.partial == PartialTiles::Keep)
        entry.partial = QStringLiteral("keep");
    else if (used.partial == PartialTiles::Drop)
        entry.partial = QStringLiteral("drop");
    else
        entry.partial = QStringLiteral("pad");
}

void PictureJob::takeGrid(const TileGrid& grid, PictureResult& result) {
    // An empty grid leaves the plan's rows and columns in place.
    if (grid.isEmpty())
        return;
    m_rows = grid.rows();
    m_cols = grid.cols();
    result.entry.rows = m_rows;
    result.entry.cols = m_cols;
}

void PictureJob::listTiles(const PicturePlan& plan, const QList<QRect>& cells, PictureResult& result) const {
    for (int k = 0; k < int(cells.size()); ++k)
        result.entry.tiles.append(
            {tilePath(plan, k), k + 1, k / m_cols + 1, k % m_cols + 1, cells[k], false, std::nullopt});
    result.tiles = int(cells.size());
    result.ok = true;
}

QString PictureJob::tileReason(const CutFailure& failure, const PicturePlan& plan) const {
    // What the system said, when it said something; otherwise the failure's own words.
    const QString why = failure.systemError() != 0
                            ? QString::fromLocal8Bit(std::strerror(failure.systemError()))
                            : failure.description();
    // A failure tied to no tile is worded from its description, and the system text is not used.
    if (failure.cell() < 0)
        return restOfLine(failure.description(), plan.path);
    return QStringLiteral("cannot write ") + tilePath(plan, failure.cell()) + QStringLiteral(": ") + why;
}

QString PictureJob::tilePath(const PicturePlan& plan, int cell) const {
    return m_names.tilePath(plan.outputFolder, plan.path, cell + 1, cell / m_cols + 1, cell % m_cols + 1,
                            m_rows, m_cols);
}

PictureResult PictureJob::run(const PicturePlan& plan) {
    PictureResult result;
    result.entry.path = plan.shown;
    m_rows = plan.rows;
    m_cols = plan.cols;
    result.entry.rows = m_rows;
    result.entry.cols = m_cols;
    // Lossless and slow cuts reach the edges, so their rows x cols grid keeps partial tiles.
    describeGrid(result.entry, m_arguments.shape(),
                 m_arguments.lossless || m_arguments.method == SplitArguments::Method::Slow);
    if (!plan.refusal.isEmpty()) {
        result.reason = plan.refusal;
    } else if (m_arguments.dryRun) {
        inspect(plan, result);
    } else if (m_arguments.method == SplitArguments::Method::Slow) {
        cutSlow(plan, result);
    } else if (m_arguments.lossless) {
        cutLossless(plan, result);
    } else {
        cutFast(plan, result);
    }
    result.entry.ok = result.ok;
    result.entry.error = result.reason;
    // A failed picture lists no tiles in the manifest, though its size and quality may stay
    // filled.
    if (!result.ok)
        result.entry.tiles.clear();
    return result;
}

void PictureJob::cutFast(const PicturePlan& plan, PictureResult& result) {
    ReencodeCutter cutter;
    cutter.setShape(m_arguments.shape());
    cutter.setVerify(m_arguments.verify);
    cutter.setHelpers(m_encodeHelpers);
    try {
        // Only a CutFailure is caught here; loadFailure turns it into one phrase.
        LoadPicture(cutter, plan.path);
    } catch (const CutFailure& failure) {
        result.reason = loadFailure(plan.path, failure);
        return;
    }
    result.entry.width = cutter.width();
    result.entry.height = cutter.height();
    int quality = kFallbackQuality;
    std::optional<int> fromTables;
    // Tables are read only from a JPEG; any other source is estimated.
    if (m_arguments.quality == SplitArguments::Quality::Source && cutter.kind() == PictureHolder::Kind::Jpeg)
        fromTables = SavedJpegQuality(plan.path);
    if (m_arguments.quality == SplitArguments::Quality::Fixed) {
        quality = m_arguments.fixedQuality;
    } else if (fromTables) {
        quality = *fromTables;
    } else {
        // The window's estimate: for --quality estimate, and for a source that has no tables of its own.
        try {
            quality = EstimateJPGQuality(cutter, plan.path);
        } catch (const Failure&) {
            quality = kFallbackQuality;
        }
    }
    result.entry.quality = quality;

    const TileGrid grid = cutter.grid();
    // Must precede writeTiles, because the callback names each tile through m_rows and m_cols.
    takeGrid(grid, result);
    try {
        cutter.writeTiles(
            [&](int cell) {
                // The shared counter ticks when a tile's path is asked for, before that tile is
                // written.
                ++m_tilesDone;
                return tilePath(plan, cell);
            },
            quality, m_pulse);
    } catch (const CutFailure& failure) {
        // A picture is written whole or not at all: after a tile that failed, none of its tiles is there.
        result.reason = failure.cause() == CutFailure::Cause::Tile ? tileReason(failure, plan)
                                                                   : pictureReason(failure, plan.path);
        return;
    }
    listTiles(plan, grid.cells(), result);
    // differences is read only when verification was on.
    if (m_arguments.verify)
        noteVerified(plan, cutter.differences(), result);
}

void PictureJob::noteVerified(const PicturePlan& plan, const QList<TileVerifier::Difference>& differences,
                              PictureResult& result) const {
    // The PSNR in the manifest to a thousandth of a decibel; an identical tile's is infinite (null there).
    int lowest = -1;
    for (qsizetype k = 0; k < differences.size() && k < result.entry.tiles.size(); ++k) {
        const double psnr = differences[k].psnrDb();
        // For example 38.12345 dB is stored as 38.123; an infinite PSNR passes through unrounded.
        result.entry.tiles[k].psnrDb = std::isfinite(psnr) ? std::round(psnr * 1000) / 1000 : psnr;
        // Identical tiles are skipped, so lowest stays -1 only when every compared tile is
        // identical.
        if (!differences[k].identical() && (lowest < 0 || psnr < differences[lowest].psnrDb()))
            lowest = int(k);
    }
    // For example "a.jpg: verified 6 tiles: lowest PSNR 41.27 dB (" followed by the worst tile's
    // file name.
    QString line = plan.shown + QStringLiteral(": verified ") + QString::number(differences.size()) +
                   (differences.size() == 1 ? QStringLiteral(" tile: ") : QStringLiteral(" tiles: "));
    if (lowest < 0)
        line += QStringLiteral("identical to the picture");
    else
        line += QStringLiteral("lowest PSNR %1 dB (%2)")
                    .arg(differences[lowest].psnrDb(), 0, 'f', 2)
                    .arg(GetFileName(result.entry.tiles[lowest].file));
    result.notes << line;
}

bool PictureJob::openLossless(LosslessCutter& cutter, const PicturePlan& plan, PictureResult& result,
                              QList<QRect>& cells, TileGrid& grid) {
    // Set before opening, so the entry keeps "lossless" even when the open fails.
    result.entry.quality = QStringLiteral("lossless");
    try {
        cutter.open(plan.path);
        result.entry.width = cutter.displayedSize().width();
        result.entry.height = cutter.displayedSize().height();
        // The manifest describes the shape as the block grid lays it, not as it was asked.
        const GridShape snapped = TileGrid::snappedToBlocks(m_arguments.shape(), cutter.blockSize());
        describeGrid(result.entry, snapped, true);
        // The cutter returns the cells and fills grid, which takeGrid then uses for naming.
        cells = cutter.grid(m_arguments.shape(), &grid);
        takeGrid(grid, result);
        return true;
    } catch (const CutFailure& failure) {
        result.reason = losslessFailure(failure, plan.path);
        return false;
    }
}

void PictureJob::cutLossless(const PicturePlan& plan, PictureResult& result) {
    LosslessCutter cutter;
    cutter.setVerify(m_arguments.verify);
    cutter.setHelpers(m_encodeHelpers);
    QList<QRect> cells;
    TileGrid grid;
    if (!openLossless(cutter, plan, result, cells, grid))
        return;
    // Added before writing, so the grid line stays in the notes even if a tile fails.
    result.notes << plan.shown + QStringLiteral(": ") + losslessGridLine(cutter, grid);
    try {
        cutter.writeTiles(
            cells,
            [&](int cell) {
                ++m_tilesDone;
                return tilePath(plan, cell);
            },
            m_pulse);
    } catch (const CutFailure& failure) {
        result.reason = failure.cause() == CutFailure::Cause::Tile ? tileReason(failure, plan)
                                                                   : losslessReason(failure, plan.path);
        return;
    }
    listTiles(plan, cells, result);
    if (m_arguments.verify) {
        // Every tile was found identical, or the picture failed.
        for (Manifest::Tile& tile : result.entry.tiles)
            tile.exact = true;
        result.notes << plan.shown +
                            QStringLiteral(": verified %1 %2: identical to the picture")
                                .arg(cells.size())
                                .arg(cells.size() == 1 ? QStringLiteral("tile") : QStringLiteral("tiles"));
    }
}

QString PictureJob::losslessGridLine(const LosslessCutter& cutter, const TileGrid& grid) const {
    const QSize block = cutter.blockSize();
    const GridShape asked = m_arguments.shape();
    QString line = QStringLiteral("lossless grid on %1 x %2 blocks: ").arg(block.width()).arg(block.height());
    // A plain shape gives only the column and band positions.
    if (!asked.plain()) {
        // The shape as laid, and as asked when the block grid changed it.
        const GridShape used = TileGrid::snappedToBlocks(asked, block);
        line += ShapeText(used);
        if (used != asked)
            line += QStringLiteral(" (asked: ") + ShapeText(asked) + QLatin1Char(')');
        line += QStringLiteral("; ");
    }
    return line + QStringLiteral("columns at x = %1 (widths %2); rows at y = %3 (heights %4)")
                      .arg(positions(grid.columns()), sizes(grid.columns()), positions(grid.bands()),
                           sizes(grid.bands()));
}

void PictureJob::cutSlow(const PicturePlan& plan, PictureResult& result) {
    // A missing or unreadable file is caught here, before the converter is started.
    if (!CheckFileExists(plan.path)) {
        result.reason =
            QFileInfo::exists(plan.path) ? QStringLiteral("cannot be read") : QStringLiteral("no such file");
        return;
    }
    ConverterJob job;
    job.jobPath = plan.path;
    job.outputFolder = plan.outputFolder;
    job.baseName = BaseNameOf(plan.path);
    job.rowsText = QString::number(m_arguments.rows);
    job.colsText = QString::number(m_arguments.cols);
    PictureHolder picture;
    // The picture is loaded only to choose the quality; if loading fails, the cut still runs at 85
    // or a fixed quality.
    const bool loaded = LoadPictureInto(picture, plan.path);
    job.quality = kFallbackQuality;
    std::optional<int> fromTables;
    if (m_arguments.quality == SplitArguments::Quality::Source && loaded &&
        picture.kind() == PictureHolder::Kind::Jpeg)
        fromTables = SavedJpegQuality(plan.path);
    if (m_arguments.quality == SplitArguments::Quality::Fixed) {
        job.quality = m_arguments.fixedQuality;
    } else if (fromTables) {
        job.quality = *fromTables;
    } else if (loaded) {
        try {
            // A failed estimate leaves the quality at 85.
            job.quality = EstimateJPGQuality(picture, plan.path);
        } catch (const Failure&) {
        }
    }
    result.entry.quality = job.quality;
    // A missing converter is reported as the same failure as a refused job.
    if (!m_converter || !m_converter->convertJob(job, nullptr, QString(), 0, 1)) {
        result.reason = QStringLiteral("the converter could not split it");
        return;
    }
    // The converter cuts the displayed picture into tiles of its own sizes (turned as displayed, with no
    // orientation left to apply): their rectangles, and the picture's size, follow from the tiles read back,
    // left to right along each band.
    const QStringList paths = tilePaths(m_arguments, plan);
    // For example, a first band of tiles 300x200 and 301x200 gives width 601. A second band whose
    // tallest tile is 199 then gives height 399.
    int y = 0;
    for (int row = 0; row < m_arguments.rows; ++row) {
        int x = 0;
        int bandHeight = 0;
        for (int col = 0; col < m_arguments.cols; ++col) {
            const int k = row * m_arguments.cols + col;
            const QSize size = storedSize(paths[k]);
            result.entry.tiles.append(
                {paths[k], k, row + 1, col + 1, QRect(QPoint(x, y), size), false, std::nullopt});
            x += std::max(0, size.width());
            bandHeight = std::max(bandHeight, size.height());
            if (row == 0)
                result.entry.width = x;
        }
        y += bandHeight;
    }
    result.entry.height = y;
    result.tiles = m_arguments.rows * m_arguments.cols;
    // All of the tiles are counted at once, only after the converter has finished.
    m_tilesDone += result.tiles;
    result.ok = true;
}

void PictureJob::inspect(const PicturePlan& plan, PictureResult& result) {
    QList<QRect> cells;
    if (m_arguments.lossless) {
        LosslessCutter cutter;
        TileGrid grid;
        // A lossless dry run stops after opening: the header gives the grid and cells, and the
        // quality is "lossless".
        if (!openLossless(cutter, plan, result, cells, grid))
            return;
    } else {
        PictureHolder picture;
        try {
            LoadPicture(picture, plan.path);
        } catch (const CutFailure& failure) {
            result.reason = loadFailure(plan.path, failure);
            return;
        }
        result.entry.width = picture.width();
        result.entry.height = picture.height();
        result.entry.quality = DryRun::qualityOf(m_arguments, picture);
        QString refusal;
        cells = DryRun::cellsOf(m_arguments, picture, refusal);
        // The refusal is worded the way a real cut words the same failure.
        if (!refusal.isEmpty()) {
            // Worded as the cut words the same failure.
            result.reason = restOfLine(refusal, plan.path);
            return;
        }
    }
    DryRun::describe(m_arguments, plan, cells, result);
}

} // namespace tessarine
