/*
 * Reads a JPEG's header once into a JpegHeader, taking the EXIF orientation and the ICC profile
 * from the markers kept along the way. Each libjpeg call that can fail sits in a small function
 * that sets the error manager's jump point, so a fatal error comes back as false. A failed header
 * read becomes the decompressor's CutFailure; a failed profile read only drops the profile.
 */
#include "engine/jpeg/jpegheader.h"

#include "engine/base/exiforientation.h"
#include "engine/jpeg/decompressor.h"

#include <algorithm>
#include <cstdlib>

namespace tessarine {

namespace {

bool readHeader(jpeg_decompress_struct* cinfo, JpegErrorManager* err)
{
    if (setjmp(err->jump))
        return false;
    // Saving has to be asked for before jpeg_read_header. APP1 holds EXIF and APP2 the ICC
    // profile, and each is kept whole.
    jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(cinfo, TRUE);
    return true;
}

bool readIcc(jpeg_decompress_struct* cinfo, JpegErrorManager* err, JOCTET** icc, unsigned int* length)
{
    if (setjmp(err->jump))
        return false;
    return jpeg_read_icc_profile(cinfo, icc, length);
}

int orientationOf(const jpeg_decompress_struct& cinfo)
{
    // The first APP1 that gives an orientation other than 1 wins.
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1) {
            const int o = ExifOrientation(m->data, m->data_length);
            if (o != 1)
                return o;
        }
    }
    return 1;
}

} // namespace

std::size_t JpegHeader::coefficientBytes() const
{
    int hMax = 1;
    int vMax = 1;
    for (int c = 0; c < components && c < 4; ++c) {
        hMax = std::max(hMax, hSampling[c]);
        vMax = std::max(vMax, vSampling[c]);
    }
    std::size_t total = 0;
    for (int c = 0; c < components && c < 4; ++c) {
        // Blocks across are the width times this component's factor over the largest factor,
        // rounded up to whole 8-pixel blocks. A 1000 x 600 picture in 2x2/1x1/1x1 YCbCr gives 125
        // x 75 luma blocks and 63 x 38 blocks for each chroma component: 14163 blocks, or 1812864
        // bytes with a two-byte JCOEF.
        const std::size_t bw = (std::size_t(width) * std::size_t(hSampling[c]) + std::size_t(hMax) * 8 - 1) /
                               (std::size_t(hMax) * 8);
        const std::size_t bh = (std::size_t(height) * std::size_t(vSampling[c]) + std::size_t(vMax) * 8 - 1) /
                               (std::size_t(vMax) * 8);
        total += bw * bh * 64 * sizeof(JCOEF);
    }
    return total;
}

JpegHeader ReadJpegHeader(Decompressor& decompressor, const QString& path)
{
    jpeg_decompress_struct* cinfo = decompressor.get();
    if (!readHeader(cinfo, decompressor.errors()))
        throw decompressor.failure(path);
    JpegHeader out;
    out.width = int(cinfo->image_width);
    out.height = int(cinfo->image_height);
    out.components = cinfo->num_components;
    out.colorSpace = cinfo->jpeg_color_space;
    out.progressive = cinfo->progressive_mode;
    for (int c = 0; c < cinfo->num_components && c < 4; ++c) {
        out.hSampling[c] = cinfo->comp_info[c].h_samp_factor;
        out.vSampling[c] = cinfo->comp_info[c].v_samp_factor;
    }
    const bool single = cinfo->num_components == 1;
    out.unitWidth = single ? 8 : cinfo->max_h_samp_factor * 8;
    out.unitHeight = single ? 8 : cinfo->max_v_samp_factor * 8;
    out.orientation = orientationOf(*cinfo);
    // The profile comes back as a malloc'ed copy, taken over at once by the header. A damaged profile is left out.
    JOCTET* icc = nullptr;
    unsigned int iccLength = 0;
    if (readIcc(cinfo, decompressor.errors(), &icc, &iccLength) && icc)
        out.icc = QByteArray(reinterpret_cast<const char*>(icc), int(iccLength));
    std::free(icc);
    return out;
}

bool ScansComplete(const Decompressor& decompressor)
{
    const jpeg_decompress_struct& cinfo = *decompressor.get();
    if (!decompressor.everyComponentScanned())
        return false;
    // With no coef_bits there is nothing to check. Otherwise any nonzero entry leaves the scans
    // incomplete: -1 marks a coefficient no scan coded, and a positive value counts bits still to
    // be refined.
    if (!cinfo.progressive_mode || !cinfo.coef_bits)
        return true;
    for (int c = 0; c < cinfo.num_components; ++c)
        for (int k = 0; k < DCTSIZE2; ++k)
            if (cinfo.coef_bits[c][k] != 0)
                return false;
    return true;
}

} // namespace tessarine
