/*
 * Wraps each libjpeg call the rest of Tessarine makes in guarded. guarded sets the jump point of
 * the object's JpegErrorManager just before the call and turns a longjmp from error_exit into a
 * thrown LibjpegFailure. The object's is_decompressor flag decides whether the failure is blamed
 * on the source or on the tile. Each wrapper returns what libjpeg returned, so row counts and
 * suspension results reach callers unchanged.
 */
#include "engine/jpeg/libjpegcalls.h"

namespace tessarine {

namespace {

// Makes call() with the jump point set: libjpeg's error_exit lands here, past call()'s frame and libjpeg's own,
// and is thrown from here. call() holds nothing with a destructor, so nothing is skipped that must run.
template <class Call>
auto guarded(j_common_ptr cinfo, Call call) -> decltype(call())
{
    auto* errors = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    // setjmp returns 0 on the first pass. It returns again, nonzero, when error_exit jumps here,
    // and by then the message, code and errno are saved in the manager.
    if (setjmp(errors->jump))
        throw LibjpegFailure(*errors, cinfo->is_decompressor);
    return call();
}

j_common_ptr common(jpeg_decompress_struct* cinfo)
{
    // Both kinds of struct start with libjpeg's common fields, so the pointer is read as a
    // j_common_ptr, as libjpeg's own API does.
    return reinterpret_cast<j_common_ptr>(cinfo);
}

j_common_ptr common(jpeg_compress_struct* cinfo)
{
    return reinterpret_cast<j_common_ptr>(cinfo);
}

} // namespace

CutFailure LibjpegFailure(const JpegErrorManager& errors, bool reading)
{
    const QString message = QString::fromLocal8Bit(errors.message);
    // Running out of memory (JERR_OUT_OF_MEMORY or JERR_NO_BACKING_STORE, as flagged by the error
    // manager) is checked before the read or write check.
    if (errors.outOfMemory)
        return CutFailure(FailureNumber::OutOfMemory, message, CutFailure::Cause::TooBig, message);
    // Only a file read or write error carries errno. A JERR_FILE_READ while reading gives cause
    // Source with the saved errno; any other code while writing gives cause Tile with 0.
    const bool fileFailed = errors.code == JERR_FILE_READ || errors.code == JERR_FILE_WRITE;
    const CutFailure::Cause cause = reading ? CutFailure::Cause::Source : CutFailure::Cause::Tile;
    return CutFailure(FailureNumber::InvalidCall, message, cause, message, -1, fileFailed ? errors.savedErrno : 0);
}

jvirt_barray_ptr RequestBlockArray(j_common_ptr cinfo, bool preZero, JDIMENSION blocksPerRow, JDIMENSION rows,
                                   JDIMENSION rowsAtOnce)
{
    return guarded(cinfo, [&] {
        return (*cinfo->mem->request_virt_barray)(cinfo, JPOOL_IMAGE, preZero ? TRUE : FALSE, blocksPerRow, rows,
                                                  rowsAtOnce);
    });
}

JBLOCKARRAY AccessBlockRows(j_common_ptr cinfo, jvirt_barray_ptr array, JDIMENSION first, JDIMENSION count,
                            bool writable)
{
    return guarded(cinfo, [&] {
        // The returned pointer is good only until the next access of this array.
        return (*cinfo->mem->access_virt_barray)(cinfo, array, first, count, writable ? TRUE : FALSE);
    });
}

int ReadHeader(jpeg_decompress_struct* cinfo)
{
    // TRUE requires an image, so a stream holding only tables is a fatal error and is thrown like
    // any other.
    return guarded(common(cinfo), [&] { return jpeg_read_header(cinfo, TRUE); });
}

void StartDecompress(jpeg_decompress_struct* cinfo)
{
    guarded(common(cinfo), [&] { jpeg_start_decompress(cinfo); });
}

int ReadScanlines(jpeg_decompress_struct* cinfo, JSAMPARRAY rows, int count)
{
    return guarded(common(cinfo), [&] { return int(jpeg_read_scanlines(cinfo, rows, JDIMENSION(count))); });
}

int ReadRawData(jpeg_decompress_struct* cinfo, JSAMPIMAGE planes, int rows)
{
    return guarded(common(cinfo), [&] { return int(jpeg_read_raw_data(cinfo, planes, JDIMENSION(rows))); });
}

void FinishDecompress(jpeg_decompress_struct* cinfo)
{
    guarded(common(cinfo), [&] { jpeg_finish_decompress(cinfo); });
}

jvirt_barray_ptr* ReadCoefficients(jpeg_decompress_struct* cinfo)
{
    // With a suspending source the caller calls this again until it returns non-null; each call
    // resumes where libjpeg stopped.
    return guarded(common(cinfo), [&] { return jpeg_read_coefficients(cinfo); });
}

void SetDefaults(jpeg_compress_struct* cinfo)
{
    guarded(common(cinfo), [&] { jpeg_set_defaults(cinfo); });
}

void SetColorSpace(jpeg_compress_struct* cinfo, J_COLOR_SPACE space)
{
    guarded(common(cinfo), [&] { jpeg_set_colorspace(cinfo, space); });
}

void SetQuality(jpeg_compress_struct* cinfo, int quality)
{
    guarded(common(cinfo), [&] { jpeg_set_quality(cinfo, quality, TRUE); });
}

void SetSimpleProgression(jpeg_compress_struct* cinfo)
{
    guarded(common(cinfo), [&] { jpeg_simple_progression(cinfo); });
}

JHUFF_TBL* AllocHuffmanTable(jpeg_compress_struct* cinfo)
{
    return guarded(common(cinfo), [&] { return jpeg_alloc_huff_table(common(cinfo)); });
}

void CopyCriticalParameters(const jpeg_decompress_struct* source, jpeg_compress_struct* cinfo)
{
    // libjpeg only reads the source, and reports its failures through the destination's error manager.
    guarded(common(cinfo), [&] { jpeg_copy_critical_parameters(const_cast<j_decompress_ptr>(source), cinfo); });
}

void WriteToStdioFile(jpeg_compress_struct* cinfo, std::FILE* file)
{
    guarded(common(cinfo), [&] { jpeg_stdio_dest(cinfo, file); });
}

void StartCompress(jpeg_compress_struct* cinfo)
{
    guarded(common(cinfo), [&] { jpeg_start_compress(cinfo, TRUE); });
}

void WriteCoefficients(jpeg_compress_struct* cinfo, jvirt_barray_ptr* arrays)
{
    guarded(common(cinfo), [&] { jpeg_write_coefficients(cinfo, arrays); });
}

void WriteMarker(jpeg_compress_struct* cinfo, int marker, const QByteArray& data)
{
    guarded(common(cinfo), [&] {
        // libjpeg accepts a marker only after StartCompress or WriteCoefficients and before the
        // first row; otherwise its error is thrown here.
        jpeg_write_marker(cinfo, marker, reinterpret_cast<const JOCTET*>(data.constData()), unsigned(data.size()));
    });
}

void WriteIccProfile(jpeg_compress_struct* cinfo, const QByteArray& profile)
{
    guarded(common(cinfo), [&] {
        // jpeg_write_icc_profile splits a long profile over several APP2 markers, under the same
        // timing rule as WriteMarker.
        jpeg_write_icc_profile(cinfo, reinterpret_cast<const JOCTET*>(profile.constData()), unsigned(profile.size()));
    });
}

int WriteScanlines(jpeg_compress_struct* cinfo, JSAMPARRAY rows, int count)
{
    return guarded(common(cinfo), [&] { return int(jpeg_write_scanlines(cinfo, rows, JDIMENSION(count))); });
}

int WriteRawData(jpeg_compress_struct* cinfo, JSAMPIMAGE planes, int rows)
{
    return guarded(common(cinfo), [&] { return int(jpeg_write_raw_data(cinfo, planes, JDIMENSION(rows))); });
}

void FinishCompress(jpeg_compress_struct* cinfo)
{
    // Flushes the remaining data and writes the end marker; a write failure here carries errno, as
    // above.
    guarded(common(cinfo), [&] { jpeg_finish_compress(cinfo); });
}

} // namespace tessarine
