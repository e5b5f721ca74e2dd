#include "engine/preview/previewjpeg.h"

#include "engine/jpeg/jpegheader.h"
#include "engine/jpeg/libjpegcalls.h"

#include <cerrno>

namespace tessarine {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024; // bytes read from the file at a time

FileHandle openPicture(const QString& path)
{
    FileHandle file = OpenRegularStream(path);
    if (!file)
        throw CutFailure::unreadable(path, QString::fromUtf8(PreviewJpeg::kCannotRead), errno);
    return file;
}

// The preview needs neither the accurate inverse DCT nor smooth chroma upsampling: it is averaged down anyway.
// libjpeg gives B, G, R, X itself for YCbCr and RGB; grayscale and CMYK are turned into it by toBgrx.
void setScaledOutput(jpeg_decompress_struct* cinfo, int denominator)
{
    cinfo->scale_num = 1;
    cinfo->scale_denom = unsigned(denominator);
    cinfo->dct_method = JDCT_IFAST;
    cinfo->do_fancy_upsampling = FALSE;
    switch (cinfo->jpeg_color_space) {
    case JCS_GRAYSCALE:
        cinfo->out_color_space = JCS_GRAYSCALE;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        cinfo->out_color_space = JCS_CMYK;
        break;
    default:
        cinfo->out_color_space = cinfo->num_components == 4 ? JCS_CMYK : JCS_EXT_BGRX;
        break;
    }
}

// One decoded row turned into B, G, R, X bytes in place (the row is wide enough for 4 bytes per pixel).
void toBgrx(unsigned char* row, int width, J_COLOR_SPACE space)
{
    if (space == JCS_GRAYSCALE) {
        for (int x = width - 1; x >= 0; --x) {
            const unsigned char g = row[x];
            row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = g;
            row[4 * x + 3] = 0xFF;
        }
    } else if (space == JCS_CMYK) {
        // Adobe's inverted CMYK, as Photoshop writes it: each colour is C (M, Y) x K / 255.
        for (int x = 0; x < width; ++x) {
            unsigned char* p = row + 4 * x;
            const int k = p[3];
            const unsigned char r = static_cast<unsigned char>(p[0] * k / 255);
            const unsigned char g = static_cast<unsigned char>(p[1] * k / 255);
            const unsigned char b = static_cast<unsigned char>(p[2] * k / 255);
            p[0] = b;
            p[1] = g;
            p[2] = r;
            p[3] = 0xFF;
        }
    }
}

} // namespace

PreviewJpeg::PreviewJpeg(const QString& path, const std::atomic<bool>* cancel)
    : m_path(path), m_file(openPicture(path)), m_source(m_file.get(), kReadChunk)
{
    m_source.setCancelFlag(cancel);
    m_source.attachTo(m_decompressor.get());
}

void PreviewJpeg::throwUnlessCancelled() const
{
    if (!m_source.cancelled())
        throw m_decompressor.failure(m_path);
}

bool PreviewJpeg::start(int denominator)
{
    try {
        ReadJpegHeader(m_decompressor, m_path);
        setScaledOutput(m_decompressor.get(), denominator);
        StartDecompress(m_decompressor.get());
    } catch (const CutFailure&) {
        throwUnlessCancelled();
        return false;
    }
    return true;
}

int PreviewJpeg::width() const
{
    return int(m_decompressor.get()->output_width);
}

int PreviewJpeg::height() const
{
    return int(m_decompressor.get()->output_height);
}

bool PreviewJpeg::finished() const
{
    return m_decompressor.get()->output_scanline >= m_decompressor.get()->output_height;
}

int PreviewJpeg::readRows(unsigned char** rows, int count)
{
    jpeg_decompress_struct* cinfo = m_decompressor.get();
    int got = 0;
    try {
        while (got < count && cinfo->output_scanline < cinfo->output_height)
            got += ReadScanlines(cinfo, rows + got, count - got);
    } catch (const CutFailure&) {
        throwUnlessCancelled();
        return 0;
    }
    for (int i = 0; i < got; ++i)
        toBgrx(rows[i], int(cinfo->output_width), cinfo->out_color_space);
    return got;
}

} // namespace tessarine
