/*
 * Decodes a JPEG straight through libjpeg into raw component planes and records in a RawPicture
 * how the decode ended. decode builds the decompressor with handlers that write into the picture,
 * then calls run, which sets a jump point before each libjpeg call. A libjpeg error jumps back to
 * that point, so run returns false and decode marks the picture Failed and drops its planes.
 * onMessage records warnings about the coded data and ignores warnings about metadata. The
 * decompressor is destroyed in decode whether the decode worked or not.
 */
#include "rawpicture.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

namespace tessarine::fuzz {

namespace {

// pub comes first so that the cinfo->err pointer libjpeg passes to the handlers can be cast back
// to Errors. readingHeader is true only while jpeg_read_header runs.
struct Errors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    RawPicture* picture;
    bool readingHeader;
};

// libjpeg's error_exit must not return, so this jumps back to run's setjmp. Its text replaces any
// warning text recorded earlier.
void onFailure(j_common_ptr cinfo)
{
    auto* errors = reinterpret_cast<Errors*>(cinfo->err);
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    errors->picture->message = text;
    std::longjmp(errors->jump, 1);
}

// Warnings about metadata (an unknown JFIF version or Adobe transform, a bad ICC chunk) say nothing about the
// coded data, nor do bytes passed over between the header's markers; every other warning does.
void onMessage(j_common_ptr cinfo, int level)
{
    // In libjpeg, level -1 marks a warning and higher levels are trace messages, which are
    // dropped.
    if (level != -1)
        return;
    auto* errors = reinterpret_cast<Errors*>(cinfo->err);
    const int code = cinfo->err->msg_code;
    if (code == JWRN_JFIF_MAJOR || code == JWRN_ADOBE_XFORM || code == JWRN_BOGUS_ICC ||
        (code == JWRN_EXTRANEOUS_DATA && errors->readingHeader))
        return;
    // Only the first counted warning keeps its text, but every counted warning sets warned.
    if (!errors->picture->warned) {
        char text[JMSG_LENGTH_MAX];
        (*cinfo->err->format_message)(cinfo, text);
        errors->picture->message = text;
    }
    errors->picture->warned = true;
}

// The decode itself, with no C++ object of its own between the jump point and libjpeg.
bool run(jpeg_decompress_struct* cinfo, Errors* errors, const unsigned char* data, std::size_t size,
         std::size_t maxPixels, bool headerOnly)
{
    RawPicture& p = *errors->picture;
    if (setjmp(errors->jump))
        return false;
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
    errors->readingHeader = true;
    // With TRUE, a stream that holds only tables and no image is an error and jumps back.
    jpeg_read_header(cinfo, TRUE);
    errors->readingHeader = false;
    p.width = int(cinfo->image_width);
    p.height = int(cinfo->image_height);
    // The product is taken in size_t so that a header claiming huge sides does not overflow. The
    // test is strictly greater, so with the fuzz cap of 65536, 256 x 256 is decoded and 257 x 256
    // (65792) is TooLarge.
    if (std::size_t(cinfo->image_width) * cinfo->image_height > maxPixels) {
        p.outcome = RawPicture::Outcome::TooLarge;
        return true;
    }
    // A header-only read reports Decoded with width and height set but no planes.
    if (headerOnly) {
        p.outcome = RawPicture::Outcome::Decoded;
        return true;
    }
    // Both settings must come before jpeg_start_decompress. Raw output skips upsampling and colour
    // conversion, and the fixed integer IDCT keeps the samples the same from run to run.
    cinfo->raw_data_out = TRUE;
    cinfo->dct_method = JDCT_ISLOW;
    jpeg_start_decompress(cinfo);
    p.maxH = cinfo->max_h_samp_factor;
    p.maxV = cinfo->max_v_samp_factor;
    p.planes.resize(std::size_t(cinfo->num_components));
    for (int c = 0; c < cinfo->num_components; ++c) {
        const jpeg_component_info& comp = cinfo->comp_info[c];
        RawPicture::Plane& plane = p.planes[std::size_t(c)];
        plane.h = comp.h_samp_factor;
        plane.v = comp.v_samp_factor;
        plane.width = int(comp.downsampled_width);
        plane.height = int(comp.downsampled_height);
        plane.stride = int(comp.width_in_blocks) * DCTSIZE;
        // Whole rows of iMCUs, as jpeg_read_raw_data fills them.
        const std::size_t rows = std::size_t(cinfo->total_iMCU_rows) * std::size_t(comp.v_samp_factor) * DCTSIZE;
        // A worked example: 3 iMCU rows with v = 2 give 3 * 2 * 8 = 48 rows of stride samples,
        // filled with zeros.
        plane.samples.assign(rows * std::size_t(plane.stride), 0);
    }
    // Sampling factors in a JPEG are at most 4, so each component needs at most 4 * DCTSIZE row
    // pointers for one iMCU row.
    JSAMPROW rowPointers[MAX_COMPONENTS][4 * DCTSIZE];
    JSAMPARRAY planes[MAX_COMPONENTS];
    for (JDIMENSION row = 0; row < cinfo->total_iMCU_rows; ++row) {
        for (int c = 0; c < cinfo->num_components; ++c) {
            RawPicture::Plane& plane = p.planes[std::size_t(c)];
            // Each call to jpeg_read_raw_data fills one iMCU row. For row 2 with v = 2, this
            // component's rows start at 2 * 2 * 8 = 32.
            const std::size_t first = std::size_t(row) * std::size_t(plane.v) * DCTSIZE;
            for (int y = 0; y < plane.v * DCTSIZE; ++y)
                rowPointers[c][y] = plane.samples.data() + (first + std::size_t(y)) * std::size_t(plane.stride);
            planes[c] = rowPointers[c];
        }
        jpeg_read_raw_data(cinfo, planes, JDIMENSION(cinfo->max_v_samp_factor * DCTSIZE));
    }
    // Finishing reads on to the end of the stream, so an error found there still jumps back and
    // fails the decode.
    jpeg_finish_decompress(cinfo);
    p.outcome = RawPicture::Outcome::Decoded;
    return true;
}

} // namespace

RawPicture RawPicture::decode(const unsigned char* data, std::size_t size, std::size_t maxPixels, bool headerOnly)
{
    RawPicture picture;
    jpeg_decompress_struct cinfo;
    Errors errors;
    errors.picture = &picture;
    errors.readingHeader = false;
    // The handlers are set before jpeg_create_decompress because that call already reports errors
    // through cinfo.err.
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = onFailure;
    errors.pub.emit_message = onMessage;
    jpeg_create_decompress(&cinfo);
    // libjpeg's own cap on what it holds, as Tessarine's: a hostile header cannot make it allocate gigabytes.
    cinfo.mem->max_memory_to_use = 512L << 20;
    if (!run(&cinfo, &errors, data, size, maxPixels, headerOnly)) {
        // A failed picture never keeps partial samples. Width and height may still hold the
        // header's values when the header was read.
        picture.outcome = Outcome::Failed;
        picture.planes.clear();
    }
    jpeg_destroy_decompress(&cinfo);
    return picture;
}

} // namespace tessarine::fuzz
