/*
 * Decodes every tile to pixels and encodes one joined picture from them, row by row. run() takes
 * the area and checks each tile's size and colour components (inspect), then starts the compressor
 * and has writeRows() build each output row. writeRows() opens tiles as the rows reach their top
 * edges, each as an Open that either decodes a scanline at a time or holds its decoded rows. It
 * copies their rows into place and finishes tiles once the rows pass their bottom edges. Every
 * libjpeg call on the compressor goes through encode(), so a failure there is reported against the
 * output file.
 */
#include "engine/join/pixeljoiner.h"

#include "engine/jpeg/compressor.h"
#include "engine/join/joinfailures.h"
#include "engine/join/joinoutput.h"
#include "engine/join/tilereader.h"
#include "engine/jpeg/libjpegcalls.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace tessarine {

namespace {

struct EncodeSettings {
    int width = 0;
    int height = 0;
    int components = 3;
    J_COLOR_SPACE space = JCS_RGB;
    int quality = 85;
    // PixelJoiner always passes its m_hSampling/m_vSampling here, which stay at their 2,1,1
    // defaults unless the first tile is a three-component YCbCr one.
    const int* hSampling = nullptr; // of a YCbCr join, null to keep libjpeg's
    const int* vSampling = nullptr;
    const QByteArray* icc = nullptr;
};

// Throws CutFailure when libjpeg fails.
void startCompress(jpeg_compress_struct* cinfo, std::FILE* file, const EncodeSettings& s)
{
    // The destination, size and input colour space are set before SetDefaults, because libjpeg's
    // defaults are chosen from in_color_space.
    WriteToStdioFile(cinfo, file);
    cinfo->image_width = JDIMENSION(s.width);
    cinfo->image_height = JDIMENSION(s.height);
    cinfo->input_components = s.components;
    cinfo->in_color_space = s.space;
    SetDefaults(cinfo);
    SetQuality(cinfo, s.quality);
    // The sampling is only replaced when libjpeg chose YCbCr as the stored colour space (RGB
    // input); grey and CMYK joins keep libjpeg's own factors.
    if (s.hSampling && cinfo->jpeg_color_space == JCS_YCbCr) {
        for (int c = 0; c < 3; ++c) {
            cinfo->comp_info[c].h_samp_factor = s.hSampling[c];
            cinfo->comp_info[c].v_samp_factor = s.vSampling[c];
        }
    }
    StartCompress(cinfo);
    // The ICC profile is written as markers after StartCompress and before any scanline, where
    // libjpeg accepts extra markers.
    if (!s.icc->isEmpty())
        WriteIccProfile(cinfo, *s.icc);
}

// Makes call(), whose libjpeg calls on the joined picture's compressor go through engine/jpeg/libjpegcalls.h: a
// failure libjpeg reports there is thrown as the output's.
template <class Call>
void encode(const QString& output, const Compressor& compressor, Call&& call)
{
    try {
        // Only the compressor's calls go through here. Tile reads fail through TileReader instead,
        // so a tile's fault is never reported as the output's.
        call();
    } catch (const CutFailure&) {
        const JpegErrorManager& errors = compressor.errors();
        throw OutputFailure(output, QString::fromLocal8Bit(errors.message), errors.savedErrno);
    }
}

} // namespace

// A tile whose rows are being read: from its decoder, or held whole (its file closed).
struct PixelJoiner::Open {
    int index = 0;
    std::unique_ptr<TileReader> reader; // null once the tile is read to its end
    std::vector<JSAMPLE> line;
    std::vector<JSAMPLE> held; // the rows of its rectangle, when held
    std::size_t next = 0;      // in held

    // The tile's next row.
    const JSAMPLE* nextRow()
    {
        // A held tile hands out its stored rows in order: next moves on one row and the row just
        // passed is returned.
        if (!reader) {
            next += line.size();
            return held.data() + next - line.size();
        }
        readRow();
        return line.data();
    }
    // Reads the rows left (a padded tile's padding) and the file up to its end, where libjpeg meets any damage
    // left; closes it.
    void finish()
    {
        jpeg_decompress_struct& cinfo = reader->cinfo();
        // For a padded tile, the rows below its rectangle are decoded and dropped here, so
        // FinishDecompress reaches the end of the data.
        while (cinfo.output_scanline < cinfo.output_height)
            readRow();
        reader->read([&] { FinishDecompress(&cinfo); });
        reader.reset();
    }
    // Reads the tile's next row into line.
    void readRow()
    {
        JSAMPROW row = line.data();
        reader->read([&] { ReadScanlines(&reader->cinfo(), &row, 1); });
    }
};

PixelJoiner::PixelJoiner(JoinJob job) : m_job(std::move(job)) {}
PixelJoiner::~PixelJoiner() = default;

void PixelJoiner::checkSize(int index, const jpeg_decompress_struct& cinfo) const
{
    const JoinManifest::Tile& tile = m_job.tiles[index];
    const QSize found(int(cinfo.image_width), int(cinfo.image_height));
    // A tile passes if it has its rectangle's size or, when the job pads tiles, the padded size.
    // The error reports the padded size whenever padding is set.
    if (found != tile.rect.size() && (m_job.paddedTile.isEmpty() || found != m_job.paddedTile))
        throw TileOfWrongSize(tile.file, found, m_job.paddedTile.isEmpty() ? tile.rect.size() : m_job.paddedTile);
}

void PixelJoiner::inspect()
{
    for (int i = 0; i < int(m_job.tiles.size()); ++i) {
        const JoinManifest::Tile& tile = m_job.tiles[i];
        const TileReader reader(tile.file);
        const jpeg_decompress_struct& cinfo = reader.cinfo();
        checkSize(i, cinfo);
        const J_COLOR_SPACE space = cinfo.jpeg_color_space;
        // Grey stays one component, CMYK and YCCK become four, and every other space is decoded as
        // three. Mixing these counts between tiles is what inspect refuses.
        const int components = cinfo.num_components == 1 ? 1 : (space == JCS_CMYK || space == JCS_YCCK) ? 4 : 3;
        if (i == 0) {
            m_components = components;
            // The decode target is derived from the first tile's count: grey, CMYK or RGB. open()
            // decodes every tile to this space.
            m_colorSpace = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
            m_icc = reader.header().icc;
            if (space == JCS_YCbCr && cinfo.num_components == 3) {
                for (int c = 0; c < 3; ++c) {
                    m_hSampling[c] = cinfo.comp_info[c].h_samp_factor;
                    m_vSampling[c] = cinfo.comp_info[c].v_samp_factor;
                }
            }
        } else if (components != m_components) {
            throw TileUnlike(tile.file, QStringLiteral("has %1 colour components, the first tile %2")
                                            .arg(components)
                                            .arg(m_components));
        }
    }
}

std::unique_ptr<PixelJoiner::Open> PixelJoiner::open(int index, bool held) const
{
    auto tile = std::make_unique<Open>();
    tile->index = index;
    tile->reader = std::make_unique<TileReader>(m_job.tiles[index].file);
    jpeg_decompress_struct& cinfo = tile->reader->cinfo();
    checkSize(index, cinfo);
    cinfo.out_color_space = J_COLOR_SPACE(m_colorSpace);
    tile->reader->read([&] { StartDecompress(&cinfo); });
    // line is one decoded row at the decoded width, which for a padded tile is wider than its
    // rectangle.
    tile->line.resize(std::size_t(cinfo.output_width) * std::size_t(cinfo.output_components));
    if (held) {
        const int rows = m_job.tiles[index].rect.height();
        tile->held.resize(std::size_t(rows) * tile->line.size());
        for (int y = 0; y < rows; ++y)
            std::memcpy(tile->held.data() + std::size_t(y) * tile->line.size(), tile->nextRow(), tile->line.size());
        tile->finish();
    }
    return tile;
}

void PixelJoiner::writeRows(Compressor& compressor)
{
    // Tile indices are sorted by top edge. The sort is stable, so tiles with the same top stay in
    // reading order, and next walks this list once across all rows.
    std::vector<int> byTop(std::size_t(m_job.tiles.size()));
    std::iota(byTop.begin(), byTop.end(), 0);
    std::stable_sort(byTop.begin(), byTop.end(),
                     [&](int a, int b) { return m_job.tiles[a].rect.top() < m_job.tiles[b].rect.top(); });
    std::vector<std::unique_ptr<Open>> active; // in reading order
    std::vector<JSAMPLE> row(std::size_t(m_area.width()) * std::size_t(m_components));
    std::size_t next = 0;
    int openCount = 0; // tiles whose files are open
    for (int y = m_area.top(); y <= m_area.bottom(); ++y) {
        // The progress pulse fires on the area's first row and every 16th after it: rows 0, 16, 32
        // from the top.
        if (m_job.pulse && (y - m_area.top()) % 16 == 0)
            m_job.pulse();
        // The largest tiles that start on the row stay open while there is room; the others are held.
        std::vector<int> starting;
        for (; next < byTop.size() && m_job.tiles[byTop[next]].rect.top() <= y; ++next)
            starting.push_back(byTop[next]);
        const auto area = [&](int t) { return qint64(m_job.tiles[t].rect.width()) * m_job.tiles[t].rect.height(); };
        // Larger tiles come first. Only the first ones, while openCount is under kMaxOpenTiles,
        // stay open as streams; the rest are decoded whole and held.
        std::stable_sort(starting.begin(), starting.end(), [&](int a, int b) { return area(a) > area(b); });
        for (const int index : starting) {
            auto tile = open(index, openCount >= kMaxOpenTiles);
            openCount += tile->reader ? 1 : 0;
            // active stays sorted by tile index, so reverse iteration below always goes from the
            // last tile in reading order to the first.
            const auto at = std::find_if(active.begin(), active.end(),
                                         [&](const std::unique_ptr<Open>& o) { return o->index > tile->index; });
            active.insert(at, std::move(tile));
        }
        // Columns that no tile covers stay zero.
        std::fill(row.begin(), row.end(), JSAMPLE(0));
        // Later tiles are copied first and earlier ones over them. For example, if tiles 0 and 2
        // both cover a column, tile 2 writes it and tile 0 then overwrites it, so the first tile
        // in reading order wins.
        for (auto it = active.rbegin(); it != active.rend(); ++it) {
            Open& tile = **it;
            const QRect& rect = m_job.tiles[tile.index].rect;
            std::memcpy(row.data() + std::size_t(rect.left() - m_area.left()) * std::size_t(m_components),
                        tile.nextRow(), std::size_t(rect.width()) * std::size_t(m_components));
        }
        JSAMPROW written = row.data();
        encode(m_job.output, compressor, [&] { WriteScanlines(compressor.get(), &written, 1); });
        for (const std::unique_ptr<Open>& tile : active) {
            // Only streaming tiles are finished and uncounted here; held ones were finished in
            // open(). Both kinds leave active on their bottom row.
            if (tile->reader && m_job.tiles[tile->index].rect.bottom() <= y) {
                tile->finish();
                --openCount;
            }
        }
        std::erase_if(active, [&](const std::unique_ptr<Open>& o) { return m_job.tiles[o->index].rect.bottom() <= y; });
    }
}

void PixelJoiner::run()
{
    // The area must be known before writeRows sizes its row buffer. inspect then fails on a bad
    // tile before the output is created.
    m_area = m_job.area();
    inspect();
    JoinOutput output(m_job.output);
    {
        Compressor compressor;
        EncodeSettings settings;
        settings.width = m_area.width();
        settings.height = m_area.height();
        settings.components = m_components;
        settings.space = J_COLOR_SPACE(m_colorSpace);
        settings.quality = m_job.quality;
        settings.hSampling = m_hSampling;
        settings.vSampling = m_vSampling;
        settings.icc = &m_icc;
        encode(m_job.output, compressor, [&] { startCompress(compressor.get(), output.file(), settings); });
        writeRows(compressor);
        encode(m_job.output, compressor, [&] { FinishCompress(compressor.get()); });
    }
    output.commit();
}

} // namespace tessarine
