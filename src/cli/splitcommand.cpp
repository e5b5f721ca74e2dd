#include "cli/splitcommand.h"

#include "cli/batchrunner.h"
#include "cli/picturelist.h"
#include "cli/runledger.h"
#include "cli/terminalprogress.h"
#include "cli/tilesofothers.h"
#include "engine/base/laneworkers.h"
#include "engine/converter/converter.h"
#include "services/failure.h"
#include "services/pathhelpers.h"
#include "services/programfolder.h"
#include "services/stopsignals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <tuple>
#include <optional>
#include <sys/stat.h>

namespace tessarine {

namespace {

QString counted(qint64 count, const char* one, const char* many)
{
    return QString::number(count) + QLatin1Char(' ') + QString::fromLatin1(count == 1 ? one : many);
}

void printTo(std::FILE* stream, const QString& line)
{
    std::fputs((line + QLatin1Char('\n')).toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// The key under which two tile paths are the same file.
QString fileKey(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The file a path leads to, as its device and inode: two paths with the same identity name one file. Nothing
// when the path leads nowhere.
std::optional<QPair<quint64, quint64>> fileIdentity(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return QPair<quint64, quint64>(quint64(st.st_dev), quint64(st.st_ino));
}

// The file name without its last extension, as {stem} names it.
QString stemOf(const QString& path)
{
    const QString name = GetFileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

} // namespace

QList<PicturePlan> SplitCommand::findPictures(const QStringList& paths, qsizetype& skippedTiles) const
{
    const TileNameTemplate names(m_arguments->nameTemplate);
    const TilesOfOthers tiles(names);
    QSet<QPair<quint64, quint64>> seen;
    QList<PicturePlan> plans;
    for (const QString& typed : paths) {
        QStringList missing;
        QStringList found = CollectPictures({typed}, missing);
        const QFileInfo info(typed);
        if (!missing.isEmpty()) {
            // Listed where it was typed, so that its line and its manifest entry keep the input's order.
            plans.append({typed, info.absoluteFilePath(), QString(), QStringLiteral("no such file or folder")});
            continue;
        }
        if (info.isDir() && !m_arguments->includeTiles)
            found = tiles.withoutTiles(found, skippedTiles);
        const QString root = QDir::cleanPath(info.absoluteFilePath());
        for (const QString& picture : std::as_const(found)) {
            // A file named twice (or named and found in a folder named too) is cut once, where it comes first.
            if (const auto identity = fileIdentity(picture)) {
                if (seen.contains(*identity))
                    continue;
                seen.insert(*identity);
            }
            PicturePlan plan;
            plan.path = picture;
            plan.shown = typed;
            if (info.isDir()) {
                // A picture found in a folder is named by the folder as typed and the rest of its path.
                const QString rest = QDir(root).relativeFilePath(picture);
                plan.shown = rest.startsWith(QLatin1String("../")) ? picture
                                                                    : QDir::cleanPath(typed + kSeparator + rest);
            }
            plans << plan;
        }
    }
    return plans;
}

QString SplitCommand::separationHint(const PicturePlan& plan, const PicturePlan& earlier) const
{
    const SplitArguments& a = *m_arguments;
    const QString stem = stemOf(plan.path);
    const bool sameStem = stem == stemOf(earlier.path);
    // {stem}_{n} keeps pictures of different stems apart: a name is the stem, "_", digits and ".jpg". The
    // converter names its own tiles, and no template tells pictures of one stem apart.
    if (!sameStem && a.method != SplitArguments::Method::Slow)
        return QStringLiteral("; choose other names with --name, e.g. {stem}_{n}");
    const QString named = sameStem ? QStringLiteral("both are called \"") + stem + QStringLiteral("\": ") : QString();
    if (!a.beside && GetFolderPath(plan.path) != GetFolderPath(earlier.path))
        return QStringLiteral("; ") + named + QStringLiteral("use --beside, or an output folder per picture");
    return QStringLiteral("; ") + named + QStringLiteral("use an output folder per picture (--out)");
}

void SplitCommand::planTiles(QList<PicturePlan>& plans) const
{
    const SplitArguments& a = *m_arguments;
    QHash<QString, qsizetype> claimed; // tile file -> the picture that gets it
    for (qsizetype i = 0; i < plans.size(); ++i) {
        PicturePlan& plan = plans[i];
        if (!plan.refusal.isEmpty())
            continue;
        plan.outputFolder = a.beside ? GetFolderPath(plan.path) : a.outputFolder;
        std::tie(plan.rows, plan.cols) = PictureJob::plannedGrid(a, plan.path);
        const QStringList tiles = PictureJob::tilePaths(a, plan);
        for (const QString& tile : tiles) {
            const qsizetype earlier = claimed.value(fileKey(tile), -1);
            if (earlier >= 0) {
                plan.refusal = QStringLiteral("not cut: its tiles would take the names of the tiles of ") +
                               plans[earlier].shown + QStringLiteral(" (") + GetFileName(tile) + QLatin1Char(')') +
                               separationHint(plan, plans[earlier]);
                break;
            }
        }
        if (!plan.refusal.isEmpty())
            continue;
        if (a.noClobber) {
            QStringList existing;
            for (const QString& tile : tiles)
                if (QFileInfo(tile).exists() || QFileInfo(tile).isSymLink())
                    existing << tile;
            if (!existing.isEmpty()) {
                plan.refusal = QStringLiteral("not cut: its tiles would replace ") + existing.first() +
                               (existing.size() > 1 ? QStringLiteral(" and %1 more").arg(existing.size() - 1)
                                                    : QString()) +
                               QStringLiteral(" (--no-clobber)");
                continue;
            }
        }
        for (const QString& tile : tiles)
            claimed.insert(fileKey(tile), i);
    }
}

SplitCommand::Totals SplitCommand::cutAll(const QList<PicturePlan>& plans, RunLedger& ledger, Converter* converter,
                                          TerminalProgress& progress, std::FILE* notes) const
{
    const SplitArguments& arguments = *m_arguments;
    std::atomic<int> tilesStarted{0};
    int picturesDone = 0;
    Totals totals;
    const int count = int(plans.size());
    // The converter runs one picture at a time; the in-process ways each get a cutter of their own per picture.
    const int jobs = converter ? 1 : arguments.jobs;
    // The pictures cut at once share the processors: each gets its share of threads to encode its tiles.
    const int helpers = LaneWorkers::helpersBeside(std::clamp(jobs, 1, std::max(count, 1)));
    BatchRunner::run(
        count, jobs,
        [&](int index) {
            PictureJob job(arguments, tilesStarted, [] { StopSignals::exitIfReceived(); }, converter);
            job.setEncodeHelpers(helpers);
            PictureResult result = job.run(plans[index]);
            ledger.record(index, result.entry);
            return result;
        },
        [&](int index, PictureResult& result) {
            ++picturesDone;
            if (!arguments.quiet)
                for (const QString& note : std::as_const(result.notes))
                    progress.printLineTo(notes, note);
            if (result.ok) {
                ++totals.split;
            } else {
                ++totals.failed;
                progress.printLine(QStringLiteral("tessarine-split: ") + plans[index].shown + QStringLiteral(": ") +
                                   result.reason);
            }
            totals.tiles += result.tiles;
        },
        [&] {
            StopSignals::exitIfReceived();
            const int shown = std::min(picturesDone, count - 1);
            progress.show(picturesDone, count, tilesStarted.load(),
                          count > 0 ? GetFileName(plans[std::max(shown, 0)].shown) : QString());
        });
    return totals;
}

int SplitCommand::run(const SplitArguments& arguments)
{
    m_arguments = &arguments;
    const bool quiet = arguments.quiet;
    // With the manifest on standard output, everything else that would go there goes to standard error.
    std::FILE* notes = arguments.manifest == QLatin1String("-") ? stderr : stdout;
    TerminalProgress progress(!quiet);

    // Private folders left in the temporary folder by a program killed outright go at the next start.
    Converter::removeStrandedFolders();
    QStringList paths = arguments.paths;
    if (arguments.samples)
        paths << programFolder() + QStringLiteral("/Samples");
    qsizetype skippedTiles = 0;
    QList<PicturePlan> plans = findPictures(paths, skippedTiles);
    // Until here a stop signal simply ends the program: nothing temporary exists yet. From here on the signal is
    // recorded and the split ends at its next check, with the exit clean-up.
    StopSignals::install();
    planTiles(plans);
    if (!quiet && skippedTiles > 0)
        printTo(notes, counted(skippedTiles, "file", "files") +
                           QStringLiteral(" left out: tiles of other pictures in the same folder (--include-tiles "
                                          "cuts them too)."));

    const bool slow = arguments.method == SplitArguments::Method::Slow && !arguments.dryRun;
    Converter converter;
    if (slow && !plans.isEmpty()) {
        try {
            converter.locateProgram();
            converter.writePolicy();
        } catch (const Failure& failure) {
            progress.printLine(QStringLiteral("tessarine-split: --method slow: ") + failure.description());
            return 1;
        }
    }

    RunLedger ledger(plans, arguments);
    if (!arguments.manifest.isEmpty())
        ledger.writeOnEarlyEnd();
    Totals totals = cutAll(plans, ledger, slow ? &converter : nullptr, progress, notes);
    StopSignals::exitIfReceived();
    progress.finish();
    converter.remove();

    if (!arguments.manifest.isEmpty()) {
        try {
            ledger.manifest().write(arguments.manifest);
        } catch (const Failure& failure) {
            progress.printLine(QStringLiteral("tessarine-split: --manifest ") + arguments.manifest +
                               QStringLiteral(": ") + failure.description());
            ++totals.failed;
        }
    }
    if (!quiet && arguments.dryRun)
        printTo(notes, QStringLiteral("%1 of %2 would be split, %3 would be written; nothing was written "
                                      "(--dry-run).")
                           .arg(totals.split)
                           .arg(counted(plans.size(), "picture", "pictures"),
                                counted(totals.tiles, "tile", "tiles")));
    else if (!quiet)
        printTo(notes, QStringLiteral("%1 of %2 split, %3 written.")
                           .arg(totals.split)
                           .arg(counted(plans.size(), "picture", "pictures"),
                                counted(totals.tiles, "tile", "tiles")));
    if (plans.isEmpty()) {
        progress.printLine(QStringLiteral("tessarine-split: no .jpg or .jpeg pictures found"));
        return 1;
    }
    return totals.failed > 0 ? 1 : 0;
}

} // namespace tessarine
