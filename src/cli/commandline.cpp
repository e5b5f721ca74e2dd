/*
 * Parses the argument list in one pass, stopping at the first unusable argument with m_error set
 * and the rest unread; anything not given keeps its default. An option takes its value after '='
 * or as the next argument. "--" ends option handling, so every later argument, even one starting
 * with '-', becomes a path. The clash between --out and --beside is checked only after all
 * arguments are read, in whatever order they came.
 */
#include "cli/commandline.h"

namespace tessarine {

namespace {

// A whole decimal number within low..high, or nothing.
std::optional<int> wholeNumberIn(const QString& text, int low, int high)
{
    bool ok = false;
    // Base 10 with the ok flag, so "12abc" or a number beyond int is refused rather than read in
    // part.
    const int value = text.toInt(&ok, 10);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace

QString CommandLine::usage()
{
    return QStringLiteral(
        "Usage: tessarine-split [--rows N] [--cols N] [--quality N] [--out DIR | --beside] [--method fast|slow] "
        "[PATH...]\n"
        "Cuts each JPEG picture into rows x cols equal tiles named <base name>_0001.jpg, _0002.jpg, ...\n"
        "  --rows N        bands from top to bottom (default 2)\n"
        "  --cols N        columns from left to right (default 3)\n"
        "  --quality N     JPEG quality of the tiles, 1..100 (default: estimated for each picture)\n"
        "  --out DIR       write the tiles into DIR (default: the current folder)\n"
        "  --beside        write the tiles into each picture's own folder\n"
        "  --method M      fast (in-process, default) or slow (the installed ImageMagick; its tiles are\n"
        "                  numbered from _0000.jpg)\n"
        "  PATH            a picture, or a folder: every .jpg and .jpeg below it, level by level\n"
        "                  (default: the bundled sample pictures)\n"
        "Exit status: 0 every picture split, 1 any picture failed, 2 bad arguments.\n");
}

CommandLine CommandLine::parse(const QStringList& arguments)
{
    CommandLine c;
    bool outGiven = false;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString arg = arguments[i];
        if (optionsEnded || !arg.startsWith(QLatin1String("--"))) {
            // A single-dash argument such as "-r" is refused as unknown. A lone "-" has size 1 and
            // is kept as a path.
            if (!optionsEnded && arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
                c.m_error = QStringLiteral("unknown option ") + arg;
                return c;
            }
            c.m_paths << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (arg == QLatin1String("--help")) {
            c.m_help = true;
            continue;
        }
        // --help and --beside take no value: "--beside=yes" splits at '=' below and fails as the
        // unknown option --beside.
        if (arg == QLatin1String("--beside")) {
            c.m_beside = true;
            continue;
        }
        QString name = arg;
        QString value;
        bool hasValue = false;
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        // Only an option carrying '=' goes this way. "--rows=" gives an empty value, which fails
        // the number check below, and "--out=" fails as needing a folder.
        if (eq > 0) {
            name = arg.left(eq);
            value = arg.mid(eq + 1);
            hasValue = true;
        }
        static const QStringList withValue = {QStringLiteral("--rows"), QStringLiteral("--cols"),
                                              QStringLiteral("--quality"), QStringLiteral("--out"),
                                              QStringLiteral("--method")};
        if (!withValue.contains(name)) {
            c.m_error = QStringLiteral("unknown option ") + name;
            return c;
        }
        if (!hasValue) {
            if (i + 1 >= arguments.size()) {
                c.m_error = name + QStringLiteral(" needs a value");
                return c;
            }
            // The next argument is taken whatever it looks like: "--out --beside" makes "--beside"
            // the output folder.
            value = arguments[++i];
        }
        if (name == QLatin1String("--rows") || name == QLatin1String("--cols")) {
            // A repeated --rows or --cols is allowed; the last one given wins.
            const auto n = wholeNumberIn(value, 1, 32767);
            if (!n) {
                c.m_error = name + QStringLiteral(" must be a whole number from 1 to 32767, not \"") + value +
                            QStringLiteral("\"");
                return c;
            }
            (name == QLatin1String("--rows") ? c.m_rows : c.m_cols) = *n;
        } else if (name == QLatin1String("--quality")) {
            // A bad value leaves m_quality empty, so the same field tells whether parsing failed.
            c.m_quality = wholeNumberIn(value, 1, 100);
            if (!c.m_quality) {
                c.m_error = QStringLiteral("--quality must be a whole number from 1 to 100, not \"") + value +
                            QStringLiteral("\"");
                return c;
            }
        } else if (name == QLatin1String("--out")) {
            if (value.isEmpty()) {
                c.m_error = QStringLiteral("--out needs a folder");
                return c;
            }
            c.m_outputFolder = value;
            outGiven = true;
        } else if (name == QLatin1String("--method")) {
            if (value == QLatin1String("fast")) {
                c.m_method = Method::Fast;
            } else if (value == QLatin1String("slow")) {
                c.m_method = Method::Slow;
            } else {
                c.m_error = QStringLiteral("--method must be fast or slow, not \"") + value + QStringLiteral("\"");
                return c;
            }
        }
    }
    // The parsed fields stay in c; only ok() turns false.
    if (outGiven && c.m_beside)
        c.m_error = QStringLiteral("--out and --beside cannot be used together");
    return c;
}

} // namespace tessarine
