#include "cli/splitarguments.h"

#include "engine/output/tilenametemplate.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <optional>
#include <tuple>
#include <unistd.h>

namespace tessarine {

namespace {

constexpr int kMaxCount = 32767;
constexpr int kMaxJobs = 256;

// A whole decimal number within low..high, or nothing.
std::optional<int> wholeNumberIn(const QString& text, int low, int high)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

// "" when folder exists and can be written; otherwise what is wrong, naming it as `what`.
QString folderProblem(const QString& folder, const QString& what)
{
    const QFileInfo info(folder);
    if (!info.exists())
        return what + QStringLiteral(" ") + folder + QStringLiteral(" does not exist");
    if (!info.isDir())
        return what + QStringLiteral(" ") + folder + QStringLiteral(" is not a folder");
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return what + QStringLiteral(" ") + folder + QStringLiteral(" cannot be written");
    return QString();
}

// Qt's parser says "Unknown option 'x'."; a tessarine-split line says it in lower case without the full stop.
QString asLine(QString text)
{
    text = text.trimmed();
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    return text;
}

SplitArguments bad(const QString& error)
{
    SplitArguments a;
    a.action = SplitArguments::Action::Bad;
    a.error = error;
    return a;
}

} // namespace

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
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption rows({QStringLiteral("r"), QStringLiteral("rows")},
                                  QStringLiteral("Bands from top to bottom, 1..32767 (default 2)."), QStringLiteral("N"));
    const QCommandLineOption cols({QStringLiteral("c"), QStringLiteral("cols")},
                                  QStringLiteral("Columns from left to right, 1..32767 (default 3)."),
                                  QStringLiteral("N"));
    const QCommandLineOption out({QStringLiteral("o"), QStringLiteral("out")},
                                 QStringLiteral("Write the tiles into DIR, an existing folder (default: the current "
                                                "folder)."),
                                 QStringLiteral("DIR"));
    const QCommandLineOption beside(QStringLiteral("beside"),
                                    QStringLiteral("Write the tiles into each picture's own folder."));
    const QCommandLineOption quiet({QStringLiteral("q"), QStringLiteral("quiet")},
                                   QStringLiteral("No progress, no notes and no summary; failures still go to "
                                                  "standard error."));
    const QCommandLineOption name(QStringLiteral("name"),
                                  QStringLiteral("Tile names: {base} (name up to its first dot), {stem} (name "
                                                 "without its last extension), {n} (tile number, four digits at "
                                                 "least), {row}, {col} (from 1), {rows}, {cols}; .jpg is added "
                                                 "(default {base}_{n})."),
                                  QStringLiteral("TEMPLATE"));
    const QCommandLineOption noClobber({QStringLiteral("n"), QStringLiteral("no-clobber")},
                                       QStringLiteral("Refuse every picture whose tiles would replace an existing "
                                                      "file (default: replace them)."));
    const QCommandLineOption quality(QStringLiteral("quality"),
                                     QStringLiteral("JPEG quality of the tiles: a number 1..100; source, the "
                                                    "quality the picture was saved at (default); or estimate, "
                                                    "guessed from its size and length as the window does."),
                                     QStringLiteral("N|source|estimate"));
    const QCommandLineOption lossless(QStringLiteral("lossless"),
                                      QStringLiteral("Cut in the compressed domain: no decoding, no re-encoding, no "
                                                     "loss. Cut lines fall on the picture's 8- or 16-pixel block "
                                                     "grid; not with --quality."));
    const QCommandLineOption manifest(QStringLiteral("manifest"),
                                      QStringLiteral("Write a JSON manifest of the run (pictures, tiles and their "
                                                     "rectangles) to FILE; - for standard output."),
                                      QStringLiteral("FILE"));
    const QCommandLineOption jobs({QStringLiteral("j"), QStringLiteral("jobs")},
                                  QStringLiteral("Cut up to N pictures at the same time (default: the number of "
                                                 "processors, %1 here).")
                                      .arg(std::max(1, QThread::idealThreadCount())),
                                  QStringLiteral("N"));
    const QCommandLineOption samples(QStringLiteral("samples"), QStringLiteral("Cut the bundled sample pictures."));
    const QCommandLineOption method(QStringLiteral("method"),
                                    QStringLiteral("fast (in-process, default) or slow (the installed ImageMagick; "
                                                   "its tiles are numbered from _0000.jpg)."),
                                    QStringLiteral("fast|slow"));
    for (const QCommandLineOption& option :
         {rows, cols, out, beside, quiet, name, noClobber, quality, lossless, manifest, jobs, samples, method})
        parser.addOption(option);
    parser.addPositionalArgument(QStringLiteral("PATH"),
                                 QStringLiteral("A JPEG picture, or a folder: every .jpg and .jpeg below it, level "
                                                "by level."),
                                 QStringLiteral("PATH..."));

    if (!parser.parse(arguments))
        return bad(asLine(parser.errorText()));
    // Qt adds --help-all (its own options too); tessarine-split has none of those to show.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        SplitArguments a;
        a.action = Action::Help;
        // Qt's first line names the program as it was started (a whole path, perhaps); the usage names it plainly.
        QString text = parser.helpText();
        text = QStringLiteral("Usage: tessarine-split [options] PATH...") + text.mid(text.indexOf(QLatin1Char('\n')));
        a.helpText = text +
                     QStringLiteral("\nExit status: 0 every picture was cut; 1 a picture failed or was refused; 2 bad "
                                    "arguments (nothing written).\n");
        return a;
    }
    if (parser.isSet(version)) {
        SplitArguments a;
        a.action = Action::Version;
        return a;
    }

    SplitArguments a;
    a.action = Action::Split;
    a.jobs = std::max(1, QThread::idealThreadCount());
    for (const auto& [option, target, label] :
         {std::tuple{&rows, &a.rows, "--rows"}, std::tuple{&cols, &a.cols, "--cols"}}) {
        if (!parser.isSet(*option))
            continue;
        const QString value = parser.value(*option);
        const auto n = wholeNumberIn(value, 1, kMaxCount);
        if (!n)
            return bad(QString::fromLatin1(label) + QStringLiteral(" must be a whole number from 1 to 32767, not \"") +
                       value + QStringLiteral("\""));
        *target = *n;
    }
    if (parser.isSet(jobs)) {
        const QString value = parser.value(jobs);
        const auto n = wholeNumberIn(value, 1, kMaxJobs);
        if (!n)
            return bad(QStringLiteral("--jobs must be a whole number from 1 to %1, not \"").arg(kMaxJobs) + value +
                       QStringLiteral("\""));
        a.jobs = *n;
    }
    a.lossless = parser.isSet(lossless);
    if (parser.isSet(quality)) {
        if (a.lossless)
            return bad(QStringLiteral("--lossless and --quality cannot be used together (lossless tiles keep the "
                                      "picture's own coding)"));
        const QString value = parser.value(quality);
        if (value == QLatin1String("source")) {
            a.quality = Quality::Source;
        } else if (value == QLatin1String("estimate")) {
            a.quality = Quality::Estimate;
        } else if (const auto n = wholeNumberIn(value, 1, 100)) {
            a.quality = Quality::Fixed;
            a.fixedQuality = *n;
        } else {
            return bad(QStringLiteral("--quality must be a whole number from 1 to 100, source or estimate, not \"") +
                       value + QStringLiteral("\""));
        }
    }
    if (parser.isSet(method)) {
        const QString value = parser.value(method);
        if (value == QLatin1String("fast"))
            a.method = Method::Fast;
        else if (value == QLatin1String("slow"))
            a.method = Method::Slow;
        else
            return bad(QStringLiteral("--method must be fast or slow, not \"") + value + QStringLiteral("\""));
    }
    if (a.lossless && a.method == Method::Slow)
        return bad(QStringLiteral("--lossless and --method slow cannot be used together"));
    a.nameTemplate = parser.isSet(name) ? parser.value(name) : TileNameTemplate::defaultText();
    if (a.method == Method::Slow && a.nameTemplate != TileNameTemplate::defaultText())
        return bad(QStringLiteral("--name cannot be used with --method slow (the converter names its own tiles)"));
    const QString nameError = TileNameTemplate(a.nameTemplate).gridError(a.rows, a.cols);
    if (!nameError.isEmpty())
        return bad(nameError);
    a.quiet = parser.isSet(quiet);
    a.noClobber = parser.isSet(noClobber);
    a.samples = parser.isSet(samples);
    a.beside = parser.isSet(beside);
    if (parser.isSet(out)) {
        if (a.beside)
            return bad(QStringLiteral("--out and --beside cannot be used together"));
        a.outputFolder = parser.value(out);
        if (a.outputFolder.isEmpty())
            return bad(QStringLiteral("--out needs a folder"));
    } else if (!a.beside) {
        a.outputFolder = QDir::currentPath();
    }
    if (!a.beside) {
        const QString problem = folderProblem(a.outputFolder, QStringLiteral("the output folder"));
        if (!problem.isEmpty())
            return bad(problem);
    }
    if (parser.isSet(manifest)) {
        a.manifest = parser.value(manifest);
        if (a.manifest.isEmpty())
            return bad(QStringLiteral("--manifest needs a file name, or - for standard output"));
        if (a.manifest != QLatin1String("-")) {
            if (QFileInfo(a.manifest).isDir())
                return bad(QStringLiteral("--manifest names the folder ") + a.manifest + QStringLiteral(", not a file"));
            const QString folder = QFileInfo(a.manifest).absolutePath();
            const QString problem = folderProblem(folder, QStringLiteral("the manifest's folder"));
            if (!problem.isEmpty())
                return bad(problem);
        }
    }
    a.paths = parser.positionalArguments();
    if (a.paths.isEmpty() && !a.samples)
        return bad(QStringLiteral("no picture given: name pictures or folders, or use --samples for the bundled "
                                  "sample pictures"));
    return a;
}

} // namespace tessarine
