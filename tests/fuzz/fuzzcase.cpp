/*
 * Splits a fuzzer input into a grid and a JPEG, sets up the files for one run, and checks the
 * promises both targets make about their output. FuzzCase::of finds where the picture starts and
 * takes the grid from the bytes before it. FuzzRun reads only the picture's header to leave out
 * oversized pictures, then writes the picture and an empty tiles folder into a scratch folder that
 * lives as long as the run. decodeTile and checkAllOrNothing report a broken promise through
 * broken, which prints it and aborts so that libFuzzer keeps the input.
 */
#include "fuzzcase.h"

#include "scratchfolder.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

namespace tessarine::fuzz {

FuzzCase FuzzCase::of(const unsigned char* data, std::size_t size)
{
    FuzzCase c;
    // With no start marker among positions 0 to 2, the first two bytes are taken as the grid. A
    // marker at position 0 keeps the default 2 x 3 grid.
    std::size_t start = 2;
    for (std::size_t i = 0; i < 3 && i + 1 < size; ++i) {
        if (data[i] == 0xFF && data[i + 1] == 0xD8) {
            start = i;
            break;
        }
    }
    if (start == 1) {
        // One grid byte holds both counts: a byte of 37 gives 1 + 2 = 3 rows and 1 + 5 = 6
        // columns.
        c.rows = 1 + data[0] / 16;
        c.cols = 1 + data[0] % 16;
    } else if (start == 2 && size >= 2) {
        c.rows = 1 + data[0] % 16;
        c.cols = 1 + data[1] % 16;
    }
    // Inputs shorter than two bytes keep start at 2, so the clamp stops the size below from
    // wrapping. A one-byte input gives a 2 x 3 grid and an empty picture.
    start = std::min(start, size);
    c.picture = data + start;
    c.size = size - start;
    return c;
}

FuzzRun::FuzzRun(const unsigned char* data, std::size_t size) : m_input(FuzzCase::of(data, size))
{
    // Only TooLarge leaves a run out. A header that fails to decode still gets a folder, because
    // Tessarine has to refuse that picture. Returning here leaves m_scratch null, so leftOut() is
    // true.
    if (RawPicture::decode(m_input.picture, m_input.size, kMaxFuzzPixels, true).outcome ==
        RawPicture::Outcome::TooLarge)
        return;
    m_scratch = std::make_unique<ScratchFolder>();
    m_picture = m_scratch->file(QStringLiteral("picture.jpg"), m_input.picture, m_input.size);
    m_tiles = m_scratch->subfolder(QStringLiteral("tiles"));
}

FuzzRun::~FuzzRun() = default;

void broken(const QString& promise, const QStringList& entries)
{
    std::fprintf(stderr, "promise broken: %s; output folder holds: %s\n", qPrintable(promise),
                 qPrintable(entries.join(QLatin1Char(' '))));
    // The program aborts instead of exiting so that libFuzzer treats the broken promise as a crash
    // and keeps the input.
    std::abort();
}

RawPicture decodeTile(const QString& name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        broken(QStringLiteral("a tile that cannot be read: ") + name);
    const QByteArray bytes = file.readAll();
    RawPicture tile = RawPicture::decode(reinterpret_cast<const unsigned char*>(bytes.constData()),
                                         std::size_t(bytes.size()), std::size_t(-1), false);
    if (tile.outcome != RawPicture::Outcome::Decoded || tile.warned)
        broken(QStringLiteral("a tile libjpeg cannot decode cleanly: %1: %2")
                   .arg(name, QString::fromStdString(tile.message)));
    return tile;
}

void checkAllOrNothing(const QString& folder, const QStringList& tiles, bool cut)
{
    // The listing includes hidden entries and subfolders, so any stray file or folder breaks the
    // promise in both cases.
    const QStringList entries = ScratchFolder::entries(folder);
    if (!cut) {
        if (!entries.isEmpty())
            broken(QStringLiteral("something left after a refused picture"), entries);
        return;
    }
    QStringList expected;
    for (const QString& tile : tiles)
        expected << QFileInfo(tile).fileName();
    expected.sort();
    if (entries != expected)
        broken(QStringLiteral("the folder does not hold exactly the %1 tiles").arg(tiles.size()), entries);
}

} // namespace tessarine::fuzz
