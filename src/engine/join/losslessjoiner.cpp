#include "engine/join/losslessjoiner.h"

#include "engine/base/exiforientation.h"
#include "engine/join/coefficientblocks.h"
#include "engine/join/heldblocks.h"
#include "engine/join/joinedcheck.h"
#include "engine/join/joinfailures.h"
#include "engine/join/joinoutput.h"
#include "engine/join/scanblocks.h"
#include "engine/join/tilereader.h"
#include "engine/jpeg/huffmanblockencoder.h"
#include "engine/jpeg/libjpegcalls.h"
#include "engine/jpeg/stuffedbitwriter.h"
#include "engine/jpeg/tileheader.h"

#include <algorithm>
#include <cstdlib>

namespace tessarine {

namespace {

constexpr int kSos = 0xDA;
constexpr std::size_t kDrainBytes = std::size_t(4) << 20; // coded bytes held before they are written

QByteArray signatureOf(const jpeg_decompress_struct& cinfo)
{
    const ScanComponents components = ScanComponents::of(cinfo);
    const TileHeader header(cinfo, components);
    return header.frame(0, 0) + header.quantisation() + char(cinfo.jpeg_color_space) + char(cinfo.data_precision);
}

// Whether every Huffman table the tile's first scan names has a number libjpeg keeps tables under. A tile that names
// another goes to libjpeg's own reader, which refuses it as it refuses such a picture.
bool tableNumbersInRange(const jpeg_decompress_struct& cinfo)
{
    for (int i = 0; i < cinfo.comps_in_scan; ++i)
        if (cinfo.cur_comp_info[i]->dc_tbl_no >= NUM_HUFF_TBLS || cinfo.cur_comp_info[i]->ac_tbl_no >= NUM_HUFF_TBLS)
            return false;
    return true;
}

// libjpeg's own checks at the start of a tile's one scan (every table it names defined, its parameters those of a
// sequential scan): what libjpeg refuses there, the join refuses, as the split refuses such a picture. libjpeg
// reads no coded data for them when the scan holds every component of a sequential tile.
void startScan(TileReader& reader)
{
    reader.cinfo().raw_data_out = TRUE;
    reader.read([&] { StartDecompress(&reader.cinfo()); });
}

// The stored rectangle under a displayed one.
QRect storedRect(int orientation, const QRect& shown, const QSize& stored)
{
    int ax = 0, ay = 0, bx = 0, by = 0;
    StoredPixelOf(orientation, shown.left(), shown.top(), stored.width(), stored.height(), ax, ay);
    StoredPixelOf(orientation, shown.right(), shown.bottom(), stored.width(), stored.height(), bx, by);
    return QRect(QPoint(std::min(ax, bx), std::min(ay, by)), QPoint(std::max(ax, bx), std::max(ay, by)));
}

} // namespace

struct LosslessJoiner::Placed {
    QString file;
    QRect rect; // stored, from the joined picture's top-left corner
    int unitX = 0; // its first unit in the joined picture
    int unitY = 0;
    int unitsAcross = 0;
    int unitsDown = 0;
    std::unique_ptr<TileReader> reader; // while the rows pass it, unless its blocks are held
    std::unique_ptr<TileBlocks> blocks;
    std::vector<std::int16_t> row;

    ZigzagBlock* block(int index) { return reinterpret_cast<ZigzagBlock*>(row.data()) + std::size_t(index); }
    bool crosses(int unitRow) const { return unitRow >= unitY && unitRow < unitY + unitsDown; }
    // Opens the tile for reading from its first row; held, its blocks are read whole and its file closed.
    void open(const UnitShape& shape, bool held)
    {
        reader = std::make_unique<TileReader>(file);
        if (tableNumbersInRange(reader->cinfo()) && ScanBlocks::suits(reader->cinfo()))
            blocks = std::make_unique<ScanBlocks>(*reader, shape);
        else
            blocks = std::make_unique<CoefficientBlocks>(*reader, shape);
        const std::size_t rowBlocks = std::size_t(unitsAcross) * std::size_t(shape.blocks);
        if (held) {
            blocks = std::make_unique<HeldBlocks>(*blocks, unitsDown, rowBlocks);
            reader.reset();
        }
        row.assign(rowBlocks * 64, 0);
    }
    void close()
    {
        blocks.reset();
        reader.reset();
        row = std::vector<std::int16_t>();
    }
};

LosslessJoiner::LosslessJoiner(JoinJob job) : m_job(std::move(job)) {}
LosslessJoiner::~LosslessJoiner() = default;

void LosslessJoiner::inspect()
{
    QRect storedArea;
    for (int i = 0; i < int(m_job.tiles.size()); ++i) {
        const JoinManifest::Tile& tile = m_job.tiles[i];
        TileReader reader(tile.file);
        const jpeg_decompress_struct& cinfo = reader.cinfo();
        if (i == 0) {
            m_components = ScanComponents::of(cinfo);
            m_shape = UnitShape::of(m_components);
            m_header = std::make_unique<TileHeader>(cinfo, m_components);
            m_signature = signatureOf(cinfo);
            m_orientation = reader.header().orientation;
            m_icc = reader.header().icc;
            if (!m_header->valid())
                throw TileDamaged(tile.file, QStringLiteral("a component names a quantisation table the tile does "
                                                            "not define"));
        }
        place(i, QSize(int(cinfo.image_width), int(cinfo.image_height)));
        if (signatureOf(cinfo) != m_signature)
            throw TileUnlike(tile.file, QStringLiteral("is coded unlike the first tile (not cut losslessly from the "
                                                       "same picture)"));
        if (reader.header().orientation != m_orientation)
            throw TileUnlike(tile.file, QStringLiteral("has another EXIF orientation than the first tile"));
        if (cinfo.data_precision != 8)
            throw TileUnlike(tile.file, QStringLiteral("has samples of %1 bits; only 8-bit tiles are joined "
                                                       "losslessly").arg(cinfo.data_precision));
        const bool oneScan = !cinfo.progressive_mode && cinfo.comps_in_scan == cinfo.num_components;
        if (oneScan)
            startScan(reader);
        storedArea |= m_tiles.back().rect;
    }
    m_size = storedArea.size();
    for (Placed& placed : m_tiles) {
        placed.rect.translate(-storedArea.topLeft());
        placed.unitX = placed.rect.x() / m_shape.width;
        placed.unitY = placed.rect.y() / m_shape.height;
    }
}

void LosslessJoiner::place(int index, const QSize& stored)
{
    const JoinManifest::Tile& tile = m_job.tiles[index];
    const bool turned = OrientationSwapsAxes(m_orientation);
    const QSize found = turned ? stored.transposed() : stored;
    if (!QRect(QPoint(0, 0), m_job.pictureSize).contains(tile.rect))
        throw TileUnlike(tile.file, QStringLiteral("lies outside the picture the manifest gives"));
    if (found != tile.rect.size())
        throw TileOfWrongSize(tile.file, found, tile.rect.size());
    Placed placed;
    placed.file = tile.file;
    placed.rect = storedRect(m_orientation, tile.rect, turned ? m_job.pictureSize.transposed() : m_job.pictureSize);
    if (placed.rect.x() % m_shape.width != 0 || placed.rect.y() % m_shape.height != 0 || placed.rect.size() != stored)
        throw TileUnlike(tile.file, QStringLiteral("does not lie on the picture's %1 x %2 block grid, so it cannot "
                                                   "be joined losslessly")
                                        .arg(m_shape.width)
                                        .arg(m_shape.height));
    placed.unitsAcross = m_shape.unitsAcross(stored.width());
    placed.unitsDown = m_shape.unitsDown(stored.height());
    m_tiles.push_back(std::move(placed));
}

void LosslessJoiner::chooseOwners(int row, std::vector<int>& owners) const
{
    std::fill(owners.begin(), owners.end(), -1);
    const int top = row * m_shape.height;
    const int bottom = std::min(top + m_shape.height, m_size.height());
    // First the tiles that hold all of a unit, then those that hold its first pixel.
    for (const bool whole : {true, false}) {
        for (int t = 0; t < int(m_tiles.size()); ++t) {
            const Placed& p = m_tiles[t];
            if (row < p.unitY || row >= p.unitY + p.unitsDown || (whole && bottom > p.rect.bottom() + 1))
                continue;
            for (int u = p.unitX; u < p.unitX + p.unitsAcross && u < int(owners.size()); ++u) {
                const int right = std::min((u + 1) * m_shape.width, m_size.width());
                if (owners[u] < 0 && (!whole || right <= p.rect.right() + 1))
                    owners[u] = t;
            }
        }
    }
}

void LosslessJoiner::openTiles(int row, int& open)
{
    // The largest tiles that start on the row stay open while there is room, so that the held ones are small.
    std::vector<int> starting;
    for (int t = 0; t < int(m_tiles.size()); ++t)
        if (m_tiles[t].unitY == row)
            starting.push_back(t);
    const auto area = [&](int t) { return qint64(m_tiles[t].unitsAcross) * m_tiles[t].unitsDown; };
    std::stable_sort(starting.begin(), starting.end(), [&](int a, int b) { return area(a) > area(b); });
    for (const int t : starting) {
        const bool held = open >= kMaxOpenTiles;
        m_tiles[t].open(m_shape, held);
        open += held ? 0 : 1;
    }
}

void LosslessJoiner::forEachBlock(const std::function<bool(const std::int16_t*, int, int&)>& code)
{
    const int across = m_shape.unitsAcross(m_size.width());
    const int down = m_shape.unitsDown(m_size.height());
    std::vector<int> owners(std::size_t(across), -1);
    std::vector<std::int16_t> blank(std::size_t(m_shape.blocks) * 64, 0);
    int predictor[MAX_COMPONENTS] = {};
    int open = 0; // tiles whose files are open
    for (int row = 0; row < down; ++row) {
        if (m_job.pulse)
            m_job.pulse();
        openTiles(row, open);
        for (Placed& p : m_tiles)
            if (p.crosses(row))
                p.blocks->readRow(p.block(0));
        chooseOwners(row, owners);
        for (int u = 0; u < across; ++u) {
            const int t = owners[u];
            ZigzagBlock* unit = t < 0 ? reinterpret_cast<ZigzagBlock*>(blank.data())
                                      : m_tiles[t].block((u - m_tiles[t].unitX) * m_shape.blocks);
            for (int c = 0; c < m_shape.components; ++c)
                for (int b = m_shape.offset[c]; b < m_shape.offset[c] + m_shape.h[c] * m_shape.v[c]; ++b)
                    if (!code(unit[b], c, predictor[c]))
                        throw TileDamaged(m_tiles[t < 0 ? 0 : t].file,
                                          QStringLiteral("a coefficient is out of range for 8-bit samples"));
        }
        for (Placed& p : m_tiles) {
            if (p.blocks && row + 1 == p.unitY + p.unitsDown) {
                open -= p.reader ? 1 : 0;
                p.close();
            }
        }
    }
}

void LosslessJoiner::run()
{
    inspect();
    HuffmanBlockEncoder encoder;
    forEachBlock([&](const std::int16_t* block, int c, int& predictor) { return encoder.count(block, c, predictor); });
    encoder.optimise();
    m_header->makeHead(m_orientation != 1 ? OrientationExifBlock(m_orientation) : QByteArray(), m_icc);
    QByteArray scan;
    scan.append(char(m_components.count));
    for (int c = 0; c < m_components.count; ++c) {
        const int slot = HuffmanBlockEncoder::slotOf(c);
        scan.append(char(m_components.frame[c].id)).append(char(slot << 4 | slot));
    }
    scan.append(char(0)).append(char(63)).append(char(0));

    JoinOutput output(m_job.output);
    // The coded bytes gather in `pending` and go to the file a few megabytes at a time, so memory stays bounded
    // whatever the picture's size. Write errors stay in the stream's error state for commit() to find.
    PendingBytes pending;
    std::vector<unsigned char> scratch(StuffedBitWriter::kScratch);
    const auto drain = [&] {
        std::fwrite(pending.bytes.data(), 1, pending.bytes.size(), output.file());
        pending.bytes.clear();
    };
    {
        StuffedBitWriter sink(pending, scratch.data());
        sink.raw(m_header->head() + m_header->frame(m_size.width(), m_size.height()) +
                 encoder.tableMarkers(m_components.count) + TileHeader::marker(kSos, scan));
        forEachBlock([&](const std::int16_t* block, int c, int& predictor) {
            const bool encoded = encoder.encode(block, c, predictor, sink);
            if (pending.bytes.size() >= kDrainBytes)
                drain();
            return encoded;
        });
        sink.padToByte();
        sink.raw(QByteArray("\xFF\xD9", 2));
    }
    drain();
    output.commit([&](const QString& staged) { CheckJoinedPicture(staged, m_job.output); });
}

} // namespace tessarine
