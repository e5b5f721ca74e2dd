#include "cli/splitcommand.h"

#include "cli/batchrunner.h"
#include "cli/picturelist.h"
#include "cli/terminalprogress.h"
#include "engine/converter/converter.h"
#include "engine/output/manifest.h"
#include "services/failure.h"
#include "services/pathhelpers.h"
#include "services/programfolder.h"
#include "services/stopsignals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <atomic>
#include <cstdio>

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

} // namespace

QList<PicturePlan> SplitCommand::findPictures(const QStringList& paths) const
{
    QList<PicturePlan> plans;
    for (const QString& typed : paths) {
        QStringList missing;
        const QStringList found = CollectPictures({typed}, missing);
        const QFileInfo info(typed);
        if (!missing.isEmpty()) {
            // Listed where it was typed, so that its line and its manifest entry keep the input's order.
            plans.append({typed, info.absoluteFilePath(), QString(), QStringLiteral("no such file or folder")});
            continue;
        }
        const QString root = QDir::cleanPath(info.absoluteFilePath());
        for (const QString& picture : found) {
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

void SplitCommand::planTiles(QList<PicturePlan>& plans) const
{
    const SplitArguments& a = *m_arguments;
    QHash<QString, qsizetype> claimed; // tile file -> the picture that gets it
    for (qsizetype i = 0; i < plans.size(); ++i) {
        PicturePlan& plan = plans[i];
        if (!plan.refusal.isEmpty())
            continue;
        plan.outputFolder = a.beside ? GetFolderPath(plan.path) : a.outputFolder;
        const QStringList tiles = PictureJob::tilePaths(a, plan);
        for (const QString& tile : tiles) {
            const auto earlier = claimed.constFind(fileKey(tile));
            if (earlier != claimed.constEnd()) {
                plan.refusal = QStringLiteral("not cut: its tiles would take the names of the tiles of ") +
                               plans[*earlier].shown + QStringLiteral(" (") + GetFileName(tile) +
                               QStringLiteral("); choose other names with --name, e.g. {stem}_{n}");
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

int SplitCommand::run(const SplitArguments& arguments)
{
    m_arguments = &arguments;
    const bool quiet = arguments.quiet;
    // With the manifest on standard output, everything else that would go there goes to standard error.
    std::FILE* notes = arguments.manifest == QLatin1String("-") ? stderr : stdout;
    TerminalProgress progress(!quiet);

    QStringList paths = arguments.paths;
    if (arguments.samples)
        paths << programFolder() + QStringLiteral("/Samples");
    QList<PicturePlan> plans = findPictures(paths);
    // Until here a stop signal simply ends the program: nothing temporary exists yet. From here on the signal is
    // recorded and the split ends at its next check, with the exit clean-up.
    StopSignals::install();
    Manifest manifest(QStringLiteral("tessarine-split"), QCoreApplication::applicationVersion());
    int failed = 0;
    planTiles(plans);

    const bool slow = arguments.method == SplitArguments::Method::Slow;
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

    std::atomic<int> tilesStarted{0};
    int picturesDone = 0;
    int picturesSplit = 0;
    qint64 tilesWritten = 0;
    const int count = int(plans.size());
    // The converter runs one picture at a time; the in-process ways each get a cutter of their own per picture.
    const int jobs = slow ? 1 : arguments.jobs;
    BatchRunner::run(
        count, jobs,
        [&](int index) {
            PictureJob job(arguments, tilesStarted, [] { StopSignals::exitIfReceived(); }, slow ? &converter : nullptr);
            return job.run(plans[index]);
        },
        [&](int index, PictureResult& result) {
            ++picturesDone;
            if (!quiet)
                for (const QString& note : std::as_const(result.notes))
                    progress.printLineTo(notes, note);
            if (result.ok) {
                ++picturesSplit;
            } else {
                ++failed;
                progress.printLine(QStringLiteral("tessarine-split: ") + plans[index].shown + QStringLiteral(": ") +
                                   result.reason);
            }
            tilesWritten += result.tiles;
            manifest.add(std::move(result.entry));
        },
        [&] {
            StopSignals::exitIfReceived();
            const int shown = std::min(picturesDone, count - 1);
            progress.show(picturesDone, count, tilesStarted.load(),
                                count > 0 ? GetFileName(plans[std::max(shown, 0)].shown) : QString());
        });
    StopSignals::exitIfReceived();
    progress.finish();
    converter.remove();

    if (!arguments.manifest.isEmpty()) {
        try {
            manifest.write(arguments.manifest);
        } catch (const Failure& failure) {
            progress.printLine(QStringLiteral("tessarine-split: --manifest ") + arguments.manifest +
                               QStringLiteral(": ") + failure.description());
            ++failed;
        }
    }
    if (!quiet)
        printTo(notes, QStringLiteral("%1 of %2 split, %3 written.")
                           .arg(picturesSplit)
                           .arg(counted(count, "picture", "pictures"),
                                counted(tilesWritten, "tile", "tiles")));
    if (plans.isEmpty()) {
        progress.printLine(QStringLiteral("tessarine-split: no .jpg or .jpeg pictures found"));
        return 1;
    }
    return failed > 0 ? 1 : 0;
}

} // namespace tessarine
