#pragma once
// A JPEG's header as Tessarine reads it: size, colour space, sampling, coding mode, EXIF orientation and ICC
// profile. Read in one place for every decoder and cutter.

#include <QByteArray>
#include <QString>

#include <cstddef>

#include <cstddef>
#include <cstdio>
#include <jpeglib.h> // after the two it needs

namespace tessarine {

class Decompressor;

struct JpegHeader {
    int width = 0;              // stored size, before the EXIF orientation
    int height = 0;
    int components = 0;
    int colorSpace = 0;         // J_COLOR_SPACE of the file
    int hSampling[4] = {};
    int vSampling[4] = {};
    bool progressive = false;
    // The stored size of one coding unit (iMCU), the grid lossless cuts fall on: one component is coded block by
    // block (8 x 8) whatever its sampling factors say; several are coded in units of the largest factors.
    int unitWidth = 8;
    int unitHeight = 8;
    int orientation = 1;        // EXIF orientation, 1..8
    QByteArray icc;             // ICC profile, "" when none
    // Bytes the decoder would hold for the whole picture's coefficients (multi-scan files need them all).
    std::size_t coefficientBytes() const;
};

// Reads the header of the decompressor's source (attached already), keeping the EXIF and ICC markers, up to the
// first scan. Throws the decompressor's CutFailure for `path` when libjpeg cannot read it.
JpegHeader ReadJpegHeader(Decompressor& decompressor, const QString& path);

// True when the file's scans carried every component and, in a progressive file, brought every coefficient of
// every component to full precision. A file whose later scans are missing (cut short, closed with an end marker)
// decodes silently into a blurred picture, or one without colour. Valid once the scans are read.
bool ScansComplete(const Decompressor& decompressor);

} // namespace tessarine
