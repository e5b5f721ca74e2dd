#include "engine/join/joinedcheck.h"

#include "engine/join/joinfailures.h"
#include "engine/jpeg/decompressor.h"
#include "engine/jpeg/jpegsource.h"
#include "services/fileops.h"

#include <cerrno>
#include <vector>

namespace tessarine {

namespace {

constexpr std::size_t kChunkBytes = std::size_t(64) << 10;

bool startRaw(jpeg_decompress_struct* cinfo, JpegErrorManager* err)
{
    if (setjmp(err->jump))
        return false;
    jpeg_read_header(cinfo, TRUE);
    cinfo->raw_data_out = TRUE;
    cinfo->dct_method = JDCT_ISLOW;
    jpeg_start_decompress(cinfo);
    return true;
}

bool readRaw(jpeg_decompress_struct* cinfo, JpegErrorManager* err, JSAMPIMAGE planes, JDIMENSION rows)
{
    if (setjmp(err->jump))
        return false;
    jpeg_read_raw_data(cinfo, planes, rows);
    return true;
}

bool finish(jpeg_decompress_struct* cinfo, JpegErrorManager* err)
{
    if (setjmp(err->jump))
        return false;
    jpeg_finish_decompress(cinfo);
    return true;
}

// Every row of every component, one band of rows (an iMCU row) at a time.
bool readAll(jpeg_decompress_struct* cinfo, JpegErrorManager* err)
{
    const int components = cinfo->num_components;
    const auto count = std::size_t(components);
    std::vector<std::vector<JSAMPLE>> samples(count);
    std::vector<std::vector<JSAMPROW>> rows(count);
    std::vector<JSAMPARRAY> planes(count);
    for (int c = 0; c < components; ++c) {
        const jpeg_component_info& comp = cinfo->comp_info[c];
        const std::size_t width = std::size_t(comp.width_in_blocks) * DCTSIZE;
        const std::size_t height = std::size_t(comp.v_samp_factor) * DCTSIZE;
        samples[c].resize(width * height);
        for (std::size_t y = 0; y < height; ++y)
            rows[c].push_back(samples[c].data() + y * width);
        planes[c] = rows[c].data();
    }
    const JDIMENSION band = JDIMENSION(cinfo->max_v_samp_factor * DCTSIZE);
    while (cinfo->output_scanline < cinfo->output_height)
        if (!readRaw(cinfo, err, planes.data(), band))
            return false;
    return true;
}

} // namespace

void CheckJoinedPicture(const QString& staged, const QString& output)
{
    errno = 0;
    const FileHandle file = OpenRegularStream(staged);
    if (!file)
        throw OutputFailure(output, QStringLiteral("cannot read it back"), errno);
    Decompressor decompressor;
    JpegSource source(file.get(), kChunkBytes);
    source.attachTo(decompressor.get());
    jpeg_decompress_struct* cinfo = decompressor.get();
    JpegErrorManager* err = decompressor.errors();
    if (!startRaw(cinfo, err) || !readAll(cinfo, err) || !finish(cinfo, err))
        throw OutputFailure(output, QStringLiteral("libjpeg cannot decode the joined picture: ") +
                                        QString::fromLocal8Bit(err->message));
    if (err->pub.num_warnings > 0)
        throw OutputFailure(output, QStringLiteral("libjpeg warns about the joined picture"));
}

} // namespace tessarine
