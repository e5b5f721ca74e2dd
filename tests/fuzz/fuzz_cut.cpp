// A fuzzing target: loads one picture file the way the Fast Method does, cuts it into a grid in a fresh
// temporary folder, and checks the all-or-nothing promise. Any mutation tool can drive it (see README.md).
//
//   fuzz_cut [--lossless] FILE [ROWS COLS]     (default grid: 2 x 3)
//
// With --lossless the picture is cut in the compressed domain (LosslessCutter, as `tessarine-split --lossless`),
// and two more promises are checked: a picture cut so is one that libjpeg decodes without damage, and every
// tile it gives is a JPEG that libjpeg decodes whole.
//
// Exit 0 when the promise holds: either every tile of the grid is there and no failure was reported, or the
// picture was refused (not loaded, or one failure) and the folder is empty. A broken promise (some tiles but not
// all, a tile despite a failure, a temporary file or folder left behind, a tile libjpeg cannot decode whole)
// aborts, so that mutation tools count it as a crash.
// Prints one line: "cut", "not loaded" or "refused: <message>".

#include "engine/reencode/reencodecutter.h"
#include "engine/jpeg/jpegdecoder.h"
#include "engine/lossless/losslesscutter.h"
#include "engine/base/padnumber.h"
#include "engine/picture/pictureloader.h"
#include "services/failure.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>


#include <cstdio>
#include <cstdlib>

using namespace tessarine;

namespace {

// Every entry of the folder, files and folders, hidden ones included.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// True when libjpeg decodes the whole file without a fault.
bool decodesWhole(const QString& path)
{
    try {
        JpegDecoder::checkWhole(path);
        return true;
    } catch (const Failure&) {
        return false;
    }
}

[[noreturn]] void broken(const QString& what, const QStringList& files)
{
    std::fprintf(stderr, "all-or-nothing broken: %s; folder holds: %s\n", qPrintable(what),
                 qPrintable(files.join(QLatin1Char(' '))));
    std::abort();
}

// The lossless cut of the picture: its promises, as main()'s for the Fast Method, and the two above.
int cutLosslessly(const QString& picture, const QString& folder, int rows, int cols)
{
    LosslessCutter cutter;
    QString failure;
    QStringList names;
    try {
        cutter.open(picture);
        const QList<QRect> cells = cutter.grid(rows, cols);
        for (int k = 1; k <= cells.size(); ++k)
            names << TileFileName(folder, QStringLiteral("tile"), k);
        cutter.writeTiles(cells, [&](int k) { return names[k]; }, nullptr);
    } catch (const Failure& f) {
        failure = f.description();
    }
    const QStringList files = entriesOf(folder);
    if (!failure.isEmpty()) {
        if (!files.isEmpty())
            broken(QStringLiteral("files left after a refused picture"), files);
        std::printf("refused: %s\n", qPrintable(failure));
        return 0;
    }
    QStringList expected;
    for (const QString& name : names)
        expected << QFileInfo(name).fileName();
    expected.sort();
    if (files != expected)
        broken(QStringLiteral("the folder does not hold exactly the %1 tiles").arg(names.size()), files);
    if (!decodesWhole(picture))
        broken(QStringLiteral("cut losslessly, but libjpeg finds the picture damaged"), files);
    for (const QString& name : names)
        if (!decodesWhole(name))
            broken(QStringLiteral("a tile libjpeg cannot decode: ") + name, files);
    std::printf("cut\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    const bool lossless = args.size() > 1 && args[1] == QLatin1String("--lossless");
    if (lossless)
        args.removeAt(1);
    if (args.size() != 2 && args.size() != 4) {
        std::fprintf(stderr, "usage: fuzz_cut [--lossless] FILE [ROWS COLS]\n");
        return 2;
    }
    const int rows = args.size() == 4 ? args[2].toInt() : 2;
    const int cols = args.size() == 4 ? args[3].toInt() : 3;
    if (rows < 1 || cols < 1) {
        std::fprintf(stderr, "ROWS and COLS must be at least 1\n");
        return 2;
    }
    QTemporaryDir out;
    if (!out.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 2;
    }

    if (lossless)
        return cutLosslessly(args[1], out.path(), rows, cols);

    ReencodeCutter cutter;
    cutter.setRows(rows);
    cutter.setCols(cols);
    QStringList failures;
    bool loaded = LoadPictureInto(cutter, args[1]);
    if (loaded) {
        try {
            cutter.writeTiles([&](int cell) { return TileFileName(out.path(), QStringLiteral("tile"), cell + 1); },
                              85, nullptr);
        } catch (const CutFailure& failure) {
            failures << QStringLiteral("cell %1: %2").arg(failure.cell()).arg(failure.description());
        }
    }

    const QStringList files = entriesOf(out.path());
    if (!loaded || !failures.isEmpty()) {
        if (!files.isEmpty())
            broken(QStringLiteral("files left after a refused picture"), files);
        std::printf("%s\n", loaded ? qPrintable(QStringLiteral("refused: ") + failures.join(QLatin1String("; ")))
                                   : "not loaded");
        return 0;
    }
    QStringList expected;
    for (int k = 1; k <= rows * cols; ++k)
        expected << QFileInfo(TileFileName(out.path(), QStringLiteral("tile"), k)).fileName();
    expected.sort();
    if (files != expected)
        broken(QStringLiteral("the folder does not hold exactly the %1 tiles").arg(rows * cols), files);
    for (int k = 1; k <= rows * cols; ++k)
        if (!decodesWhole(TileFileName(out.path(), QStringLiteral("tile"), k)))
            broken(QStringLiteral("a tile libjpeg cannot decode: %1").arg(k), files);
    std::printf("cut\n");
    return 0;
}
