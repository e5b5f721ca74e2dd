/*
 * Runs one join from parsed arguments: it reads the manifest, picks the picture, checks the
 * options against it, builds a JoinJob and hands it to the lossless or pixel joiner. Failures go
 * to standard error as one line, and the return value becomes the exit status. run must store the
 * arguments before choose is called, because choose reads them through m_arguments.
 */
#include "join/joincommand.h"

#include "engine/base/cutfailure.h"
#include "engine/join/joinjob.h"
#include "engine/join/losslessjoiner.h"
#include "engine/join/pixeljoiner.h"
#include "services/pathhelpers.h"
#include "services/stopsignals.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace tessarine {

namespace {

// A quality for re-encoded tiles whose manifest gives none, as tessarine-split falls back to.
constexpr int kFallbackQuality = 85;

void printTo(std::FILE* stream, const QString& line)
{
    // Each line is flushed at once, so output written to standard output and standard error keeps
    // its order when both go to one place.
    std::fputs((line + QLatin1Char('\n')).toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// Returns 1 so callers can print a failure and return the exit status in one statement.
int failed(const QString& line)
{
    printTo(stderr, QStringLiteral("tessarine-join: ") + line);
    return 1;
}

// Lets different spellings of one path compare equal, e.g. "./a.jpg" and "a.jpg" from the same
// current folder.
QString fileKey(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString sizeText(QSize size)
{
    return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
}

} // namespace

void JoinCommand::usageError(const QString& error)
{
    printTo(stderr, QStringLiteral("tessarine-join: ") + error + QLatin1Char('\n') + JoinArguments::hint());
}

const JoinManifest::Picture* JoinCommand::choose(const JoinManifest& manifest, int& status) const
{
    QStringList cut;
    for (const JoinManifest::Picture& p : manifest.pictures)
        if (p.ok)
            cut << p.path;
    // An explicit --picture wins over the automatic choice. The first manifest entry matching by
    // text or by file key decides the outcome, and a match that was not cut fails with status 1
    // rather than trying later entries.
    const QString& wanted = m_arguments->picture;
    if (!wanted.isEmpty()) {
        for (const JoinManifest::Picture& p : manifest.pictures) {
            if (p.path != wanted && fileKey(p.path) != fileKey(wanted))
                continue;
            if (p.ok)
                return &p;
            status = failed(p.path + QStringLiteral(" was not cut (") + p.status + QStringLiteral("): no tile to join"));
            return nullptr;
        }
        // A name that matches no entry counts as a usage error (status 2), and the message lists
        // the pictures that can be chosen.
        usageError(QStringLiteral("--picture ") + wanted + QStringLiteral(" is not in the manifest; it lists: ") +
                   cut.join(QStringLiteral(", ")));
        status = 2;
        return nullptr;
    }
    // Without --picture, the choice is automatic only when exactly one picture was cut. No cut
    // picture is a failure (1); several are a usage error (2).
    if (cut.size() == 1) {
        for (const JoinManifest::Picture& p : manifest.pictures)
            if (p.ok)
                return &p;
    }
    if (cut.isEmpty()) {
        status = failed(QStringLiteral("the manifest lists no picture that was cut"));
    } else {
        usageError(QStringLiteral("the manifest lists %1 pictures; choose one with --picture: ").arg(cut.size()) +
                   cut.join(QStringLiteral(", ")));
        status = 2;
    }
    return nullptr;
}

int JoinCommand::run(const JoinArguments& arguments)
{
    m_arguments = &arguments;
    JoinManifest manifest;
    try {
        // The manifest must be readable before anything else is checked. A read failure ends the
        // run with status 1.
        manifest = JoinManifest::read(arguments.manifest);
    } catch (const CutFailure& failure) {
        return failed(failure.description());
    }
    if (manifest.dryRun)
        return failed(arguments.manifest + QStringLiteral(" is the manifest of a dry run: no tile was written"));
    int status = 0;
    const JoinManifest::Picture* picture = choose(manifest, status);
    if (!picture)
        return status;
    // Any quality given as a number is refused for lossless tiles. "source" yields 0, so it
    // passes.
    if (picture->lossless && arguments.quality > 0) {
        usageError(QStringLiteral("--quality cannot be used with lossless tiles (they are joined without "
                                  "re-encoding)"));
        return 2;
    }
    JoinJob job;
    job.picture = picture->path;
    job.pictureSize = picture->size;
    job.paddedTile = picture->paddedTile;
    job.tiles = picture->tiles; // each inside the picture (JoinManifest checks)
    if (job.tiles.isEmpty())
        return failed(picture->path + QStringLiteral(" has no tile to join"));
    // The default name is relative, so it lands in the current folder, e.g. "shots/cat.jpg" gives
    // "cat_joined.jpg".
    job.output = !arguments.output.isEmpty() ? arguments.output
                                              : BaseNameOf(picture->path) + QStringLiteral("_joined.jpg");
    // Writing over one of the tiles being joined is refused before any output is made.
    for (const JoinManifest::Tile& tile : job.tiles) {
        if (fileKey(tile.file) == fileKey(job.output)) {
            usageError(QStringLiteral("the output ") + job.output + QStringLiteral(" is one of the tiles"));
            return 2;
        }
    }
    // Quality comes from the argument first, then the manifest's value, then 85. For example,
    // "source" (0) with a manifest quality of 0 gives 85.
    job.quality = arguments.quality > 0 ? arguments.quality
                  : picture->quality > 0 ? picture->quality
                                         : kFallbackQuality;
    // The join's size comes from the tiles' area, not from the picture's size. It is taken now for
    // the summary and for the note below.
    const QSize joined = job.area().size();
    // A stop signal ends the join between bands, through the exit clean-up: no staged file is left.
    StopSignals::install();
    job.pulse = [] { StopSignals::exitIfReceived(); };
    try {
        if (picture->lossless)
            LosslessJoiner(job).run();
        else
            PixelJoiner(job).run();
    } catch (const Failure& failure) {
        return failed(failure.description());
    }
    if (arguments.quiet)
        return 0;
    // The summary names the method: "lossless", or the quality actually used, e.g. "quality 85".
    const QString how = picture->lossless ? QStringLiteral("lossless") : QStringLiteral("quality %1").arg(job.quality);
    printTo(stdout, QStringLiteral("joined %1 tiles of %2 into %3: %4, %5")
                        .arg(job.tiles.size())
                        .arg(picture->path, job.output, sizeText(joined), how));
    // When the tiles cover less than the picture, a note follows the summary. It is only printed
    // when --quiet is not given.
    if (joined != picture->size)
        printTo(stdout, QStringLiteral("note: %1 is %2, smaller than %3 (%4): the tiles leave out what the grid "
                                       "dropped at the picture's edges")
                            .arg(job.output, sizeText(joined), picture->path, sizeText(picture->size)));
    return 0;
}

} // namespace tessarine
