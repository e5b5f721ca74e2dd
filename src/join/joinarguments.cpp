/*
 * Turns tessarine-join's argument list into one JoinArguments. Help, version and a bad argument
 * each end the reading with their own action. Otherwise readOptions fills the options and the
 * single positional argument becomes the manifest. Every problem found here is returned as a
 * one-line error, before any file is read.
 */
#include "join/joinarguments.h"

#include "services/argumenttext.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace tessarine {

namespace {

// Builds the Bad result that parse returns at each failure, so every early return carries only an
// action and its one-line error.
JoinArguments bad(const QString& error)
{
    JoinArguments a;
    a.action = JoinArguments::Action::Bad;
    a.error = error;
    return a;
}

// The tool's own options, kept together so that one object can both register them and be read back
// from the same parser.
struct Options {
    QCommandLineOption out{{QStringLiteral("o"), QStringLiteral("out")},
                           QStringLiteral("Write the joined picture to FILE (default: <base>_joined.jpg in the "
                                          "current folder, <base> the picture's file name up to its first dot)."),
                           QStringLiteral("FILE")};
    QCommandLineOption quality{QStringLiteral("quality"),
                               QStringLiteral("JPEG quality of a re-encoded join: a number 1..100, or source, the "
                                              "tiles' own quality as the manifest gives it (default). Lossless "
                                              "tiles are joined without re-encoding; not with a number."),
                               QStringLiteral("N|source")};
    QCommandLineOption picture{QStringLiteral("picture"),
                               QStringLiteral("The picture to join, as the manifest names it (needed when it lists "
                                              "more than one)."),
                               QStringLiteral("PATH")};
    QCommandLineOption quiet{{QStringLiteral("q"), QStringLiteral("quiet")},
                             QStringLiteral("No summary and no notes; failures still go to standard error.")};

    void addTo(QCommandLineParser& parser) const
    {
        // Registers the options in a fixed order, which is also the order in which --help lists
        // them.
        for (const QCommandLineOption& option : {out, quality, picture, quiet})
            parser.addOption(option);
    }
};

// Returns the first problem found, or an empty text when the options are usable; parse treats an
// empty text as success. Options are checked in a fixed order: picture, quality, then output.
QString readOptions(const QCommandLineParser& parser, const Options& o, JoinArguments& a)
{
    a.quiet = parser.isSet(o.quiet);
    a.picture = parser.value(o.picture);
    // An option that is given but has an empty value, such as --picture "", is an error. An option
    // that is not given at all keeps the empty default.
    if (parser.isSet(o.picture) && a.picture.isEmpty())
        return QStringLiteral("--picture needs a path");
    if (parser.isSet(o.quality)) {
        const QString value = parser.value(o.quality);
        const auto n = WholeNumberIn(value, 1, 100);
        // "source" is accepted without a number. "0" and "101" fall outside 1..100, so they are
        // rejected here, as is any other word.
        if (value != QLatin1String("source") && !n)
            return QStringLiteral("--quality must be a whole number from 1 to 100 or source, not \"") + value +
                   QStringLiteral("\"");
        // For "source" there is no number, so quality becomes 0. JoinCommand reads 0 as "use the
        // tiles' own quality".
        a.quality = n.value_or(0);
    }
    // Without --out the default name is chosen later, from the picture, so there is no folder to
    // check yet.
    if (!parser.isSet(o.out))
        return QString();
    a.output = parser.value(o.out);
    if (a.output.isEmpty())
        return QStringLiteral("--out needs a file name");
    if (QFileInfo(a.output).isDir())
        return QStringLiteral("--out names the folder ") + a.output + QStringLiteral(", not a file");
    // A relative output is resolved against the current folder, and the folder that would receive
    // the file is checked before any work starts.
    return FolderProblem(QFileInfo(a.output).absolutePath(), QStringLiteral("the output's folder"));
}

} // namespace

QString JoinArguments::hint()
{
    return QStringLiteral("Try 'tessarine-join --help' for more information.");
}

JoinArguments JoinArguments::parse(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Joins the tiles that a manifest of tessarine-split lists back into one JPEG picture.\n"
        "Lossless tiles (cut with --lossless) are joined without decoding: the joined picture holds the source's\n"
        "very pixels. Other tiles are decoded, put in place and encoded again. The picture covers the tiles'\n"
        "rectangles; where they overlap, the tile listed first gives the pixels."));
    // Single-dash words are read as clustered short options, so "-qo x" means -q -o x rather than
    // an unknown option "qo".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const Options options;
    options.addTo(parser);
    parser.addPositionalArgument(QStringLiteral("MANIFEST"),
                                 QStringLiteral("The JSON manifest tessarine-split wrote (--manifest)."));
    if (!parser.parse(arguments))
        return bad(AsArgumentLine(parser.errorText()));
    // Qt's help option can also be given as --help-all, which is tested by name because only the
    // help option itself is returned.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        JoinArguments a;
        a.action = Action::Help;
        QString text = parser.helpText();
        // Qt's first help line is swapped for a fixed usage line. Everything from the first line
        // break onward is kept.
        text = QStringLiteral("Usage: tessarine-join [options] MANIFEST") + text.mid(text.indexOf(QLatin1Char('\n')));
        a.helpText = text + QStringLiteral("\nExit status: 0 the picture was joined; 1 the join failed (nothing "
                                           "written); 2 bad arguments.\n");
        return a;
    }
    if (parser.isSet(version)) {
        JoinArguments a;
        a.action = Action::Version;
        return a;
    }
    JoinArguments a;
    a.action = Action::Join;
    // Options are read only after help and version are ruled out, so --help with a bad --quality
    // still shows the help.
    if (const QString error = readOptions(parser, options, a); !error.isEmpty())
        return bad(error);
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return bad(QStringLiteral("no manifest given: name the manifest tessarine-split wrote with --manifest"));
    // Several manifests are refused outright; the count is reported, e.g. "one manifest at a time,
    // not 2".
    if (positional.size() > 1)
        return bad(QStringLiteral("one manifest at a time, not %1").arg(positional.size()));
    a.manifest = positional.first();
    return a;
}

} // namespace tessarine
