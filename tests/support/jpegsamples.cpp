#include "support/jpegsamples.h"

#include "engine/exiforientation.h"

#include <QFile>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <jpeglib.h>

namespace tessarine::test {

namespace {

struct SamplesError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void samplesErrorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<SamplesError*>(cinfo->err)->jump, 1);
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// Plain data only across the setjmp.
bool decode(FILE* in, JpegSamples* out)
{
    jpeg_decompress_struct cinfo;
    SamplesError err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = samplesErrorExit;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, in);
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && ExifOrientation(m->data, m->data_length) != 1)
            out->orientation = ExifOrientation(m->data, m->data_length);
    JOCTET* icc = nullptr;
    unsigned int iccLength = 0;
    if (jpeg_read_icc_profile(&cinfo, &icc, &iccLength)) {
        out->icc = QByteArray(reinterpret_cast<const char*>(icc), int(iccLength));
        std::free(icc);
    }
    out->progressive = cinfo.progressive_mode;
    cinfo.do_fancy_upsampling = FALSE;
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&cinfo);
    out->width = int(cinfo.output_width);
    out->height = int(cinfo.output_height);
    out->components = cinfo.output_components;
    const std::size_t stride = std::size_t(out->width) * std::size_t(out->components);
    out->samples.resize(qsizetype(stride * std::size_t(out->height)));
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(out->samples.data()) + cinfo.output_scanline * stride;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

} // namespace

int JpegSamples::displayedWidth() const
{
    return OrientationSwapsAxes(orientation) ? height : width;
}

int JpegSamples::displayedHeight() const
{
    return OrientationSwapsAxes(orientation) ? width : height;
}

const char* JpegSamples::displayedPixel(int x, int y) const
{
    int sx = 0;
    int sy = 0;
    StoredPixelOf(orientation, x, y, width, height, sx, sy);
    return samples.constData() + (std::size_t(sy) * std::size_t(width) + std::size_t(sx)) * std::size_t(components);
}

JpegSamples decodeJpegSamples(const QString& path)
{
    JpegSamples samples;
    std::unique_ptr<FILE, FileCloser> in(std::fopen(QFile::encodeName(path).constData(), "rb"));
    samples.valid = in && decode(in.get(), &samples);
    return samples;
}

QString compareDisplayed(const JpegSamples& source, const QRect& rect, const JpegSamples& tile)
{
    if (!source.valid || !tile.valid)
        return QStringLiteral("cannot be decoded");
    if (tile.displayedWidth() != rect.width() || tile.displayedHeight() != rect.height())
        return QStringLiteral("shows %1 x %2, not %3 x %4")
            .arg(tile.displayedWidth()).arg(tile.displayedHeight()).arg(rect.width()).arg(rect.height());
    if (tile.components != source.components)
        return QStringLiteral("has %1 samples per pixel, not %2").arg(tile.components).arg(source.components);
    for (int y = 0; y < rect.height(); ++y)
        for (int x = 0; x < rect.width(); ++x)
            if (std::memcmp(tile.displayedPixel(x, y), source.displayedPixel(rect.x() + x, rect.y() + y),
                            std::size_t(source.components)) != 0)
                return QStringLiteral("differs at (%1, %2) of the picture").arg(rect.x() + x).arg(rect.y() + y);
    return QString();
}

} // namespace tessarine::test
