#include "engine/join/pixeljoiner.h"

#include "engine/jpeg/compressor.h"
#include "engine/join/joinfailures.h"
#include "engine/join/joinoutput.h"
#include "engine/join/tilereader.h"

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
    const int* hSampling = nullptr; // of a YCbCr join, null to keep libjpeg's
    const int* vSampling = nullptr;
    const QByteArray* icc = nullptr;
};

bool startCompress(jpeg_compress_struct* cinfo, JpegErrorManager* err, std::FILE* file, const EncodeSettings& s)
{
    if (setjmp(err->jump))
        return false;
    jpeg_stdio_dest(cinfo, file);
    cinfo->image_width = JDIMENSION(s.width);
    cinfo->image_height = JDIMENSION(s.height);
    cinfo->input_components = s.components;
    cinfo->in_color_space = s.space;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, s.quality, TRUE);
    if (s.hSampling && cinfo->jpeg_color_space == JCS_YCbCr) {
        for (int c = 0; c < 3; ++c) {
            cinfo->comp_info[c].h_samp_factor = s.hSampling[c];
            cinfo->comp_info[c].v_samp_factor = s.vSampling[c];
        }
    }
    jpeg_start_compress(cinfo, TRUE);
    if (!s.icc->isEmpty())
        jpeg_write_icc_profile(cinfo, reinterpret_cast<const JOCTET*>(s.icc->constData()),
                               unsigned(s.icc->size()));
    return true;
}

bool writeRow(jpeg_compress_struct* cinfo, JpegErrorManager* err, JSAMPROW row)
{
    if (setjmp(err->jump))
        return false;
    jpeg_write_scanlines(cinfo, &row, 1);
    return true;
}

bool finishCompress(jpeg_compress_struct* cinfo, JpegErrorManager* err)
{
    if (setjmp(err->jump))
        return false;
    jpeg_finish_compress(cinfo);
    return true;
}

bool startDecompress(jpeg_decompress_struct* cinfo, JpegErrorManager* err, J_COLOR_SPACE space)
{
    if (setjmp(err->jump))
        return false;
    cinfo->out_color_space = space;
    jpeg_start_decompress(cinfo);
    return true;
}

bool readRow(jpeg_decompress_struct* cinfo, JpegErrorManager* err, JSAMPROW row)
{
    if (setjmp(err->jump))
        return false;
    jpeg_read_scanlines(cinfo, &row, 1);
    return true;
}

// The join's failure for what libjpeg's error manager caught while encoding.
CutFailure encodeFailure(const QString& output, const Compressor& compressor)
{
    const JpegErrorManager& errors = compressor.errors();
    return OutputFailure(output, QString::fromLocal8Bit(errors.message), errors.savedErrno);
}

} // namespace

// A tile whose rows are being read.
struct PixelJoiner::Open {
    int index = 0;
    std::unique_ptr<TileReader> reader;
    std::vector<JSAMPLE> line;
};

PixelJoiner::PixelJoiner(JoinJob job) : m_job(std::move(job)) {}
PixelJoiner::~PixelJoiner() = default;

void PixelJoiner::inspect()
{
    for (int i = 0; i < int(m_job.tiles.size()); ++i) {
        const JoinManifest::Tile& tile = m_job.tiles[i];
        const TileReader reader(tile.file);
        const jpeg_decompress_struct& cinfo = reader.cinfo();
        const QSize found(int(cinfo.image_width), int(cinfo.image_height));
        if (found != tile.rect.size() && (m_job.paddedTile.isEmpty() || found != m_job.paddedTile))
            throw TileOfWrongSize(tile.file, found, m_job.paddedTile.isEmpty() ? tile.rect.size() : m_job.paddedTile);
        const J_COLOR_SPACE space = cinfo.jpeg_color_space;
        const int components = cinfo.num_components == 1 ? 1 : (space == JCS_CMYK || space == JCS_YCCK) ? 4 : 3;
        if (i == 0) {
            m_components = components;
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

std::unique_ptr<PixelJoiner::Open> PixelJoiner::open(int index) const
{
    auto tile = std::make_unique<Open>();
    tile->index = index;
    tile->reader = std::make_unique<TileReader>(m_job.tiles[index].file);
    jpeg_decompress_struct& cinfo = tile->reader->cinfo();
    if (!startDecompress(&cinfo, tile->reader->errors(), J_COLOR_SPACE(m_colorSpace)))
        throw tile->reader->damaged();
    tile->line.resize(std::size_t(cinfo.output_width) * std::size_t(cinfo.output_components));
    return tile;
}

void PixelJoiner::writeRows(Compressor& compressor)
{
    std::vector<int> byTop(std::size_t(m_job.tiles.size()));
    std::iota(byTop.begin(), byTop.end(), 0);
    std::stable_sort(byTop.begin(), byTop.end(),
                     [&](int a, int b) { return m_job.tiles[a].rect.top() < m_job.tiles[b].rect.top(); });
    std::vector<std::unique_ptr<Open>> active; // in reading order
    std::vector<JSAMPLE> row(std::size_t(m_area.width()) * std::size_t(m_components));
    std::size_t next = 0;
    for (int y = m_area.top(); y <= m_area.bottom(); ++y) {
        if (m_job.pulse && (y - m_area.top()) % 16 == 0)
            m_job.pulse();
        for (; next < byTop.size() && m_job.tiles[byTop[next]].rect.top() <= y; ++next) {
            auto tile = open(byTop[next]);
            const auto at = std::find_if(active.begin(), active.end(),
                                         [&](const std::unique_ptr<Open>& o) { return o->index > tile->index; });
            active.insert(at, std::move(tile));
        }
        std::fill(row.begin(), row.end(), JSAMPLE(0));
        for (auto it = active.rbegin(); it != active.rend(); ++it) {
            Open& tile = **it;
            if (!readRow(&tile.reader->cinfo(), tile.reader->errors(), tile.line.data()))
                throw tile.reader->damaged();
            const QRect rect = m_job.tiles[tile.index].rect & m_area;
            const std::size_t skip = std::size_t(rect.left() - m_job.tiles[tile.index].rect.left());
            std::memcpy(row.data() + std::size_t(rect.left() - m_area.left()) * std::size_t(m_components),
                        tile.line.data() + skip * std::size_t(m_components),
                        std::size_t(rect.width()) * std::size_t(m_components));
        }
        if (!writeRow(compressor.get(), compressor.errors(), row.data()))
            throw encodeFailure(m_job.output, compressor);
        std::erase_if(active, [&](const std::unique_ptr<Open>& o) { return m_job.tiles[o->index].rect.bottom() <= y; });
    }
}

void PixelJoiner::run()
{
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
        if (!startCompress(compressor.get(), compressor.errors(), output.file(), settings))
            throw encodeFailure(m_job.output, compressor);
        writeRows(compressor);
        if (!finishCompress(compressor.get(), compressor.errors()))
            throw encodeFailure(m_job.output, compressor);
    }
    output.commit();
}

} // namespace tessarine
