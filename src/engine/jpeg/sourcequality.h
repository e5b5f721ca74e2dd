#pragma once
// The JPEG quality a picture was saved at, on the usual 1..100 scale, read from its quantisation tables.
//
// Encoders built on the IJG library (cjpeg, ImageMagick, GIMP, most cameras' desktop tools) make their tables by
// scaling the two standard tables of the JPEG standard's annex K: quality q gives the factor 5000 / q below 50 and
// 200 - 2q from 50 on, and every entry becomes (standard x factor + 50) / 100, kept within 1..255. SourceQuality
// scales the standard tables for every quality 1..100 and answers the one that fits the picture's tables best, so
// a picture saved at q by such an encoder reads back as q; tables of other encoders read as the nearest quality.

#include <QString>
#include <QtGlobal>

#include <optional>

namespace tessarine {

class SourceQuality {
public:
    // The quality of the JPEG file at path; nothing when it is no JPEG, cannot be read, or holds no tables.
    // Only the header is read.
    static std::optional<int> ofFile(const QString& path);

    // The quality whose scaled standard tables fit best: luminance is the picture's table 0, chrominance its
    // table 1 (nullptr when there is none, as in grayscale pictures). Both in natural (row by row) order. Fit is
    // measured on the logarithm of each entry, so a table made with a factor is fitted by that factor; of two
    // equal fits the lower quality wins.
    static int ofTables(const quint16* luminance, const quint16* chrominance);

    // Annex K's table scaled to quality (1..100) the way the IJG library does it, entries within 1..maxValue.
    static quint16 scaledEntry(int entry, bool chrominance, int quality, int maxValue = 255);
};

} // namespace tessarine
