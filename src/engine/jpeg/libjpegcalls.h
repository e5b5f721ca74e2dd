#pragma once
// Calls into libjpeg for the code outside this room that drives a libjpeg object itself (writes tiles from
// coefficients or rows, reads coefficients, decodes the preview, reads and writes a join's tiles and picture). Each function makes its libjpeg call with the
// jump point of the object's error manager set, and turns libjpeg's fatal error into a thrown CutFailure (see
// LibjpegFailure), so that no code outside this room sets a jump point or has libjpeg jump over its frames.
//
// The object must be one made by Decompressor or Compressor: its error manager is a JpegErrorManager, which still
// holds libjpeg's message, code and errno after the throw (an owner that words the failure its own way reads them
// there). After a failure the object is left as libjpeg left it: only destroying it is safe.

#include "engine/base/cutfailure.h"
#include "engine/jpeg/jpegerrormanager.h"

#include <QByteArray>

#include <cstdio>

namespace tessarine {

// What libjpeg reported, without a picture's or a tile's name around it: CutFailure cause TooBig (failure 7) when
// it ran out of memory or of the memory cap; otherwise Source (reading) or Tile (writing), failure 5. Description
// and detail are libjpeg's message; systemError is the errno of a failed file read or write, 0 otherwise.
CutFailure LibjpegFailure(const JpegErrorManager& errors, bool reading);

// The memory manager's virtual block arrays (either kind of object); arrays live as long as the image (JPOOL_IMAGE).
jvirt_barray_ptr RequestBlockArray(j_common_ptr cinfo, bool preZero, JDIMENSION blocksPerRow, JDIMENSION rows,
                                   JDIMENSION rowsAtOnce);
// `count` rows of blocks from row `first` on (the rows stay where they are while the array is held in memory).
JBLOCKARRAY AccessBlockRows(j_common_ptr cinfo, jvirt_barray_ptr array, JDIMENSION first, JDIMENSION count,
                            bool writable);

// Decompressing.
// jpeg_read_header with an image required: what it returned (JPEG_HEADER_OK, or JPEG_SUSPENDED when the source
// suspended).
int ReadHeader(jpeg_decompress_struct* cinfo);
void StartDecompress(jpeg_decompress_struct* cinfo);
// One call of jpeg_read_scanlines: the rows it read.
int ReadScanlines(jpeg_decompress_struct* cinfo, JSAMPARRAY rows, int count);
// One call of jpeg_read_raw_data: the rows it read.
int ReadRawData(jpeg_decompress_struct* cinfo, JSAMPIMAGE planes, int rows);
void FinishDecompress(jpeg_decompress_struct* cinfo);
// One step of jpeg_read_coefficients: the components' coefficient arrays once every coefficient is read, null when
// the source suspended.
jvirt_barray_ptr* ReadCoefficients(jpeg_decompress_struct* cinfo);

// Compressing.
void SetDefaults(jpeg_compress_struct* cinfo);
void SetColorSpace(jpeg_compress_struct* cinfo, J_COLOR_SPACE space);
// Quantisation tables of `quality`, each value kept within baseline's 8 bits.
void SetQuality(jpeg_compress_struct* cinfo, int quality);
void SetSimpleProgression(jpeg_compress_struct* cinfo);
JHUFF_TBL* AllocHuffmanTable(jpeg_compress_struct* cinfo);
void CopyCriticalParameters(const jpeg_decompress_struct* source, jpeg_compress_struct* cinfo);
void WriteToStdioFile(jpeg_compress_struct* cinfo, std::FILE* file);
// Starts compressing rows (or raw data); every table is written.
void StartCompress(jpeg_compress_struct* cinfo);
void WriteCoefficients(jpeg_compress_struct* cinfo, jvirt_barray_ptr* arrays);
void WriteMarker(jpeg_compress_struct* cinfo, int marker, const QByteArray& data);
void WriteIccProfile(jpeg_compress_struct* cinfo, const QByteArray& profile);
// One call of jpeg_write_scanlines: the rows it took.
int WriteScanlines(jpeg_compress_struct* cinfo, JSAMPARRAY rows, int count);
// One call of jpeg_write_raw_data: the rows it took.
int WriteRawData(jpeg_compress_struct* cinfo, JSAMPIMAGE planes, int rows);
void FinishCompress(jpeg_compress_struct* cinfo);

} // namespace tessarine
