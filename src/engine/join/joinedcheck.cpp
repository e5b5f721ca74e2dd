/*
 * Decodes a staged joined picture with libjpeg into raw component samples and discards them. Only
 * the failure or any warning matters. The file is read through a JpegSource in fixed chunks. A
 * libjpeg error becomes OutputFailure carrying libjpeg's message. A clean decode that still raised
 * warnings is refused as well.
 */
#include "engine/join/joinedcheck.h"

#include "engine/join/joinfailures.h"
#include "engine/jpeg/decompressor.h"
#include "engine/jpeg/jpegsource.h"
#include "engine/jpeg/libjpegcalls.h"
#include "services/fileops.h"

#include <cerrno>
#include <vector>

namespace tessarine {

namespace {

// 64 KiB per read from the file.
constexpr std::size_t kChunkBytes = std::size_t(64) << 10;

// Every row of every component, one band of rows (an iMCU row) at a time. Throws CutFailure when libjpeg
// fails.
void readAll(jpeg_decompress_struct* cinfo) {
    const int components = cinfo->num_components;
    const auto count = std::size_t(components);
    std::vector<std::vector<JSAMPLE>> samples(count);
    std::vector<std::vector<JSAMPROW>> rows(count);
    std::vector<JSAMPARRAY> planes(count);
    for (int c = 0; c < components; ++c) {
        const jpeg_component_info& comp = cinfo->comp_info[c];
        // The width counts whole blocks, padding included, because raw output writes full DCT
        // blocks.
        const std::size_t width = std::size_t(comp.width_in_blocks) * DCTSIZE;
        // Each call fills v_samp_factor blocks of rows for this component. With max factor 2 and
        // this factor 1, that is 8 rows while the band is 16.
        const std::size_t height = std::size_t(comp.v_samp_factor) * DCTSIZE;
        samples[c].resize(width * height);
        for (std::size_t y = 0; y < height; ++y)
            rows[c].push_back(samples[c].data() + y * width);
        planes[c] = rows[c].data();
    }
    // jpeg_read_raw_data needs room for exactly max_v_samp_factor*DCTSIZE lines per call. Each
    // pass advances output_scanline by one band.
    const int band = cinfo->max_v_samp_factor * DCTSIZE;
    while (cinfo->output_scanline < cinfo->output_height)
        ReadRawData(cinfo, planes.data(), band);
}

// Decodes the whole picture as raw data. Throws CutFailure when libjpeg fails.
void decodeAll(jpeg_decompress_struct* cinfo) {
    ReadHeader(cinfo);
    // Raw output skips upsampling and colour conversion. The slow integer DCT gives exact results.
    cinfo->raw_data_out = TRUE;
    cinfo->dct_method = JDCT_ISLOW;
    StartDecompress(cinfo);
    readAll(cinfo);
    FinishDecompress(cinfo);
}

} // namespace

void CheckJoinedPicture(const QString& staged, const QString& output) {
    // Cleared so that a stale errno is never reported when the open fails.
    errno = 0;
    const FileHandle file = OpenRegularStream(staged);
    if (!file)
        throw OutputFailure(output, QStringLiteral("cannot read it back"), errno);
    Decompressor decompressor;
    JpegSource source(file.get(), kChunkBytes);
    source.attachTo(decompressor.get());
    jpeg_decompress_struct* cinfo = decompressor.get();
    JpegErrorManager* err = decompressor.errors();
    try {
        decodeAll(cinfo);
    } catch (const CutFailure&) {
        throw OutputFailure(output, QStringLiteral("libjpeg cannot decode the joined picture: ") +
                                        QString::fromLocal8Bit(err->message));
    }
    // Warnings cover problems libjpeg works around, such as corrupt data it skips, so such a file
    // is refused too.
    if (err->pub.num_warnings > 0)
        throw OutputFailure(output, QStringLiteral("libjpeg warns about the joined picture"));
}

} // namespace tessarine
