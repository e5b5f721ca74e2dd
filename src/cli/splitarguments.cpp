/*
 * Turns tessarine-split's command line into a SplitArguments: its action (help, version, split or
 * bad) and, for a split, every setting. parse registers the options, answers --help and --version
 * at once, then runs seven readers in a fixed order over one SplitArguments. Later readers depend
 * on fields earlier ones filled (size before overlap and partial, verify and partial before the
 * method checks, method before names), so the order cannot be changed freely. The first reader to
 * return text stops the parse, and that text becomes the Bad result's error.
 */
#include "cli/splitarguments.h"

#include "cli/pathlistfile.h"
#include "engine/output/tilenametemplate.h"
#include "services/argumenttext.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <optional>
#include <tuple>

namespace tessarine {

namespace {

// Upper bounds of --rows/--cols, --jobs, and each side of --size and --overlap; the help texts
// repeat 32767 and 65535 as literals.
constexpr int kMaxCount = 32767;
constexpr int kMaxJobs = 256;
constexpr int kMaxSide = 65535;

// "N" (N x N) or "NxM" (also "NXM"), each a whole number within low..kMaxSide; nothing otherwise.
std::optional<QSize> pairIn(const QString& text, int low)
{
    // "512x384" gives two parts and "512" one; "1x2x3" gives three and is refused below.
    const QStringList parts = text.split(QRegularExpression(QStringLiteral("[xX]")));
    if (parts.size() > 2)
        return std::nullopt;
    const auto first = WholeNumberIn(parts.first(), low, kMaxSide);
    // One number stands for both sides: "512" becomes 512 x 512, and "--overlap 8" becomes 8 x 8.
    const auto second = parts.size() == 2 ? WholeNumberIn(parts.last(), low, kMaxSide) : first;
    if (!first || !second)
        return std::nullopt;
    return QSize(*first, *second);
}

SplitArguments bad(const QString& error)
{
    // A fresh value, so nothing a reader had already filled survives into the Bad result.
    SplitArguments a;
    a.action = SplitArguments::Action::Bad;
    a.error = error;
    return a;
}

// The options of tessarine-split, in the order --help lists them.
struct Options {
    // Built anew on each parse; the --jobs text takes this machine's processor count when it is
    // built.
    QCommandLineOption rows{{QStringLiteral("r"), QStringLiteral("rows")},
                            QStringLiteral("Bands from top to bottom, 1..32767 (default 2)."), QStringLiteral("N")};
    QCommandLineOption cols{{QStringLiteral("c"), QStringLiteral("cols")},
                            QStringLiteral("Columns from left to right, 1..32767 (default 3)."), QStringLiteral("N")};
    QCommandLineOption size{{QStringLiteral("s"), QStringLiteral("size")},
                            QStringLiteral("Tiles of a fixed size instead of rows and columns: WxH pixels, or one "
                                           "number for square tiles (-s 512), each 1..65535; they step right and "
                                           "down from the top-left corner."),
                            QStringLiteral("WxH")};
    QCommandLineOption partial{QStringLiteral("partial"),
                               QStringLiteral("With --size, the tiles that reach past the right and bottom edges: "
                                              "keep them narrower or shorter (default), drop them, or pad them to "
                                              "the full size with black (not with --lossless)."),
                               QStringLiteral("keep|drop|pad")};
    QCommandLineOption overlap{QStringLiteral("overlap"),
                               QStringLiteral("Neighbouring tiles share N columns and M rows (one number: the same "
                                              "both ways). With rows and columns the tiles stay equal: width (W + "
                                              "(C-1)N) div C."),
                               QStringLiteral("N|NxM")};
    QCommandLineOption verify{QStringLiteral("verify"),
                              QStringLiteral("Decode every tile after it is written and compare it with its part of "
                                             "the source: lossless tiles must be identical, re-encoded tiles get "
                                             "their PSNR (in the manifest; the lowest on the picture's line).")};
    QCommandLineOption out{{QStringLiteral("o"), QStringLiteral("out")},
                           QStringLiteral("Write the tiles into DIR, an existing folder (default: the current "
                                          "folder)."),
                           QStringLiteral("DIR")};
    QCommandLineOption beside{QStringLiteral("beside"),
                              QStringLiteral("Write the tiles into each picture's own folder.")};
    QCommandLineOption quiet{{QStringLiteral("q"), QStringLiteral("quiet")},
                             QStringLiteral("No progress, no notes and no summary; failures still go to standard "
                                            "error.")};
    QCommandLineOption name{QStringLiteral("name"),
                            QStringLiteral("Tile names: {base} (name up to its first dot), {stem} (name without its "
                                           "last extension), {n} (tile number, four digits at least), {row}, {col} "
                                           "(from 1), {rows}, {cols}. .jpg is added unless TEMPLATE ends in .jpg or "
                                           ".jpeg (any case); it may not begin with a dot or hold a control "
                                           "character (default {base}_{n})."),
                            QStringLiteral("TEMPLATE")};
    QCommandLineOption noClobber{{QStringLiteral("n"), QStringLiteral("no-clobber")},
                                 QStringLiteral("Refuse every picture whose tiles would replace an existing file "
                                                "(default: replace them).")};
    QCommandLineOption quality{QStringLiteral("quality"),
                               QStringLiteral("JPEG quality of the tiles: a number 1..100; source, the quality the "
                                              "picture was saved at (default); or estimate, guessed from its size "
                                              "and length as the window does."),
                               QStringLiteral("N|source|estimate")};
    QCommandLineOption lossless{QStringLiteral("lossless"),
                                QStringLiteral("Cut in the compressed domain: no decoding, no re-encoding, no loss. "
                                               "Cut lines fall on the picture's 8- or 16-pixel block grid; not with "
                                               "--quality.")};
    QCommandLineOption manifest{QStringLiteral("manifest"),
                                QStringLiteral("Write a JSON manifest of the run (pictures, tiles and their "
                                               "rectangles) to FILE; - for standard output."),
                                QStringLiteral("FILE")};
    QCommandLineOption jobs{{QStringLiteral("j"), QStringLiteral("jobs")},
                            QStringLiteral("Cut up to N pictures at the same time (default: the number of "
                                           "processors, %1 here).")
                                .arg(std::max(1, QThread::idealThreadCount())),
                            QStringLiteral("N")};
    QCommandLineOption samples{QStringLiteral("samples"), QStringLiteral("Cut the bundled sample pictures.")};
    QCommandLineOption method{QStringLiteral("method"),
                              QStringLiteral("fast (in-process, default) or slow (the installed ImageMagick; its "
                                             "tiles are numbered from _0000.jpg)."),
                              QStringLiteral("fast|slow")};
    QCommandLineOption from{QStringLiteral("from"),
                            QStringLiteral("Read more PATHs from FILE (- for standard input), one a line, after those "
                                           "given here."),
                            QStringLiteral("FILE")};
    QCommandLineOption null{QStringLiteral("null"),
                            QStringLiteral("The --from list is separated by NUL characters, not lines (find "
                                           "-print0).")};
    QCommandLineOption includeTiles{QStringLiteral("include-tiles"),
                                    QStringLiteral("Folder walks cut files that are tiles of another picture of "
                                                   "their folder too (by default they are skipped).")};
    QCommandLineOption dryRun{QStringLiteral("dry-run"),
                              QStringLiteral("Cut nothing: work out each picture's grid from its header and print "
                                             "it, the first and last tile and the files the tiles would replace; "
                                             "write nothing but the manifest.")};

    void addTo(QCommandLineParser& parser) const
    {
        // This list, not the order of the members above, sets the --help order (--verify shows
        // after --lossless).
        for (const QCommandLineOption& option :
             {rows, cols, size, partial, overlap, out, beside, quiet, name, noClobber, quality, lossless, verify,
              manifest, jobs, samples, method, from, null, includeTiles, dryRun})
            parser.addOption(option);
    }
};

// Each reader below takes its part of the parsed arguments into `a` and returns what is wrong with it ("" when
// nothing is); they run in this order, so the first problem found is the one reported.

QString readCounts(const QCommandLineParser& parser, const Options& o, SplitArguments& a)
{
    for (const auto& [option, target, label] :
         {std::tuple{&o.rows, &a.rows, "--rows"}, std::tuple{&o.cols, &a.cols, "--cols"}}) {
        // An option not given leaves the field at SplitArguments' own default.
        if (!parser.isSet(*option))
            continue;
        const QString value = parser.value(*option);
        const auto n = WholeNumberIn(value, 1, kMaxCount);
        if (!n)
            return QString::fromLatin1(label) + QStringLiteral(" must be a whole number from 1 to 32767, not \"") +
                   value + QStringLiteral("\"");
        *target = *n;
    }
    // At least one job, even when idealThreadCount reports fewer than one processor.
    a.jobs = std::max(1, QThread::idealThreadCount());
    if (parser.isSet(o.jobs)) {
        const QString value = parser.value(o.jobs);
        const auto n = WholeNumberIn(value, 1, kMaxJobs);
        if (!n)
            return QStringLiteral("--jobs must be a whole number from 1 to %1, not \"").arg(kMaxJobs) + value +
                   QStringLiteral("\"");
        a.jobs = *n;
    }
    return QString();
}

QString readGrid(const QCommandLineParser& parser, const Options& o, SplitArguments& a)
{
    if (parser.isSet(o.size)) {
        // Rows or columns given together with --size are refused even when they match its grid.
        if (parser.isSet(o.rows) || parser.isSet(o.cols))
            return QStringLiteral("--size and --rows/--cols cannot be used together (tiles of a fixed size, or a "
                                  "grid of rows x columns)");
        const QString value = parser.value(o.size);
        const auto size = pairIn(value, 1);
        if (!size)
            return QStringLiteral("--size must be WxH or one number, each a whole number from 1 to 65535, not \"") +
                   value + QStringLiteral("\"");
        a.size = *size;
    }
    if (parser.isSet(o.overlap)) {
        const QString value = parser.value(o.overlap);
        // Zero is a valid overlap, unlike a zero tile side.
        const auto overlap = pairIn(value, 0);
        if (!overlap)
            return QStringLiteral("--overlap must be N or NxM, each a whole number from 0 to 65535, not \"") +
                   value + QStringLiteral("\"");
        a.overlap = *overlap;
        // Only fixed-size tiles are checked here: --overlap 512 with --size 512 is refused, while
        // a rows x cols grid takes any overlap up to 65535. This works only because --size was
        // read just above.
        if (!a.size.isEmpty() && (a.overlap.width() >= a.size.width() || a.overlap.height() >= a.size.height()))
            return QStringLiteral("--overlap %1x%2 must be smaller than the tiles (--size %3x%4)")
                .arg(a.overlap.width())
                .arg(a.overlap.height())
                .arg(a.size.width())
                .arg(a.size.height());
    }
    if (parser.isSet(o.partial)) {
        const QString value = parser.value(o.partial);
        if (value == QLatin1String("keep"))
            a.partial = PartialTiles::Keep;
        else if (value == QLatin1String("drop"))
            a.partial = PartialTiles::Drop;
        else if (value == QLatin1String("pad"))
            a.partial = PartialTiles::Pad;
        else
            return QStringLiteral("--partial must be keep, drop or pad, not \"") + value + QStringLiteral("\"");
        // Tested after the value, so "--partial bogus" without --size reports the bad value first.
        if (a.size.isEmpty())
            return QStringLiteral("--partial needs --size (a grid of rows x columns has no partial tiles)");
    }
    // readCutting and readPlaces read this, so it must be set here before them.
    a.verify = parser.isSet(o.verify);
    return QString();
}

QString readCutting(const QCommandLineParser& parser, const Options& o, SplitArguments& a)
{
    a.lossless = parser.isSet(o.lossless);
    if (parser.isSet(o.quality)) {
        // --lossless is read first so this conflict is found whatever order the options were typed
        // in.
        if (a.lossless)
            return QStringLiteral("--lossless and --quality cannot be used together (lossless tiles keep the "
                                  "picture's own coding)");
        const QString value = parser.value(o.quality);
        if (value == QLatin1String("source")) {
            a.quality = SplitArguments::Quality::Source;
        } else if (value == QLatin1String("estimate")) {
            a.quality = SplitArguments::Quality::Estimate;
        } else if (const auto n = WholeNumberIn(value, 1, 100)) {
            a.quality = SplitArguments::Quality::Fixed;
            a.fixedQuality = *n;
        } else {
            return QStringLiteral("--quality must be a whole number from 1 to 100, source or estimate, not \"") +
                   value + QStringLiteral("\"");
        }
    }
    if (parser.isSet(o.method)) {
        const QString value = parser.value(o.method);
        if (value == QLatin1String("fast"))
            a.method = SplitArguments::Method::Fast;
        else if (value == QLatin1String("slow"))
            a.method = SplitArguments::Method::Slow;
        else
            return QStringLiteral("--method must be fast or slow, not \"") + value + QStringLiteral("\"");
    }
    // The method defaults to fast when --method is absent, so plain --lossless passes.
    if (a.lossless && a.method == SplitArguments::Method::Slow)
        return QStringLiteral("--lossless and --method slow cannot be used together");
    // `partial` was set by readGrid; pad is refused only together with --lossless.
    if (a.lossless && a.partial == PartialTiles::Pad)
        return QStringLiteral("--partial pad and --lossless cannot be used together (a lossless tile holds only "
                              "the picture's own blocks)");
    // Any shape the shape() method does not call plain is refused for the converter, which the
    // message puts as --size or --overlap.
    if (a.method == SplitArguments::Method::Slow && !a.shape().plain())
        return QStringLiteral("--size and --overlap cannot be used with --method slow (the converter cuts rows x "
                              "columns only)");
    if (a.method == SplitArguments::Method::Slow && a.verify)
        return QStringLiteral("--verify cannot be used with --method slow");
    return QString();
}

QString readNames(const QCommandLineParser& parser, const Options& o, SplitArguments& a)
{
    a.nameTemplate = parser.isSet(o.name) ? parser.value(o.name) : TileNameTemplate::defaultText();
    // Any text other than the default template is refused here, even one that would name the tiles
    // the same way.
    if (a.method == SplitArguments::Method::Slow && a.nameTemplate != TileNameTemplate::defaultText())
        return QStringLiteral("--name cannot be used with --method slow (the converter names its own tiles)");
    const TileNameTemplate names(a.nameTemplate);
    // Fixed-size tiles: the grid's size is known only per picture, so the template must tell any two tiles apart.
    if (!a.size.isEmpty() && names.error().isEmpty() && !names.gridError(kMaxCount, kMaxCount).isEmpty())
        return QStringLiteral("the name template gives two tiles of a grid of fixed-size tiles the same name; use "
                              "{n}, or {row} and {col}");
    // Also run with --size, then on the counts readCounts left, their defaults.
    return names.gridError(a.rows, a.cols);
}

QString readPlaces(const QCommandLineParser& parser, const Options& o, SplitArguments& a)
{
    a.quiet = parser.isSet(o.quiet);
    a.noClobber = parser.isSet(o.noClobber);
    a.samples = parser.isSet(o.samples);
    a.beside = parser.isSet(o.beside);
    a.includeTiles = parser.isSet(o.includeTiles);
    a.dryRun = parser.isSet(o.dryRun);
    // `verify` comes from readGrid, which ran earlier.
    if (a.dryRun && a.verify)
        return QStringLiteral("--verify and --dry-run cannot be used together (a dry run writes no tile to check)");
    if (parser.isSet(o.out)) {
        if (a.beside)
            return QStringLiteral("--out and --beside cannot be used together");
        a.outputFolder = parser.value(o.out);
        if (a.outputFolder.isEmpty())
            return QStringLiteral("--out needs a folder");
    } else if (!a.beside) {
        // Only without --beside; with it the output folder stays empty and each picture's own
        // folder is used.
        a.outputFolder = QDir::currentPath();
    }
    // The samples are the program's own files, read-only once installed; their tiles go where --out says.
    if (a.samples && a.beside)
        return QStringLiteral("--samples and --beside cannot be used together (the sample pictures' folder is "
                              "the program's own); use --out");
    // With --beside there is no single folder to check, so folders are not checked here.
    if (!a.beside)
        return FolderProblem(a.outputFolder, QStringLiteral("the output folder"));
    return QString();
}

QString readManifest(const QCommandLineParser& parser, const Options& o, SplitArguments& a)
{
    if (!parser.isSet(o.manifest))
        return QString();
    a.manifest = parser.value(o.manifest);
    if (a.manifest.isEmpty())
        return QStringLiteral("--manifest needs a file name, or - for standard output");
    // Standard output needs neither of the folder checks below.
    if (a.manifest == QLatin1String("-"))
        return QString();
    if (QFileInfo(a.manifest).isDir())
        return QStringLiteral("--manifest names the folder ") + a.manifest + QStringLiteral(", not a file");
    // The file need not exist yet; only the folder it would go into is checked.
    return FolderProblem(QFileInfo(a.manifest).absolutePath(), QStringLiteral("the manifest's folder"));
}

QString readPaths(const QCommandLineParser& parser, const Options& o, SplitArguments& a)
{
    // Paths typed on the command line come first, then each --from list in the order given.
    a.paths = parser.positionalArguments();
    if (parser.isSet(o.null) && !parser.isSet(o.from))
        return QStringLiteral("--null needs --from (it says how the list is separated)");
    // Several --from options are read one after another; the first list that fails stops the parse
    // with its error.
    for (const QString& source : parser.values(o.from)) {
        QString error;
        a.paths += PathListFile::read(source, parser.isSet(o.null), error);
        if (!error.isEmpty())
            return error;
    }
    // An empty list is no usage error: it may come from a search that found nothing.
    if (a.paths.isEmpty() && !a.samples && !parser.isSet(o.from))
        return QStringLiteral("no picture given: name pictures or folders, or use --samples for the bundled "
                              "sample pictures");
    return QString();
}

} // namespace

GridShape SplitArguments::shape() const
{
    // A straight copy of the five grid fields; SplitArguments::shape() is what the method checks
    // above and the manifest's stopped entries use.
    GridShape shape;
    shape.rows = rows;
    shape.cols = cols;
    shape.tile = size;
    shape.overlap = overlap;
    shape.partial = partial;
    return shape;
}

QString SplitArguments::hint()
{
    return QStringLiteral("Try 'tessarine-split --help' for more information.");
}

SplitArguments SplitArguments::parse(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Cuts JPEG pictures into rows x cols tiles, each written as its own JPEG file.\n"
        "Tiles are named <base>_0001.jpg, <base>_0002.jpg, ... (left to right, top band first), where <base> is\n"
        "the picture's file name up to its first dot, as the window names them."));
    // "-qn" is read as -q -n, so a single-dash word such as "-rows" is taken as short options, not
    // as --rows.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const Options options;
    options.addTo(parser);
    parser.addPositionalArgument(QStringLiteral("PATH"),
                                 QStringLiteral("A picture, or a folder: every .jpg and .jpeg below it, level by "
                                                "level. Named directly, PNG, BMP, GIF and other pictures are cut "
                                                "too."),
                                 QStringLiteral("PATH..."));

    // Qt's own message for an unknown option or a missing value, put in the form of an argument
    // line.
    if (!parser.parse(arguments))
        return bad(AsArgumentLine(parser.errorText()));
    // Qt adds --help-all (its own options too); tessarine-split has none of those to show.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        SplitArguments a;
        a.action = Action::Help;
        // Qt's first line names the program as it was started (a whole path, perhaps); the usage names it plainly.
        QString text = parser.helpText();
        // Everything from the first newline on is kept, so only Qt's usage line is replaced.
        text = QStringLiteral("Usage: tessarine-split [options] PATH...") + text.mid(text.indexOf(QLatin1Char('\n')));
        // The exit codes are appended to the help text.
        a.helpText = text +
                     QStringLiteral("\nExit status: 0 every picture was cut; 1 a picture failed or was refused; 2 bad "
                                    "arguments (nothing written).\n");
        return a;
    }
    if (parser.isSet(version)) {
        SplitArguments a;
        // Only the action is set; no other option is looked at when --version is given.
        a.action = Action::Version;
        return a;
    }

    SplitArguments a;
    a.action = Action::Split;
    // The readers run in the order of the list, so the first problem found is the one reported.
    for (const auto reader : {readCounts, readGrid, readCutting, readNames, readPlaces, readManifest, readPaths}) {
        const QString error = reader(parser, options, a);
        if (!error.isEmpty())
            return bad(error);
    }
    return a;
}

} // namespace tessarine
