/*
 * Estimates the quality setting a JPEG was saved at from its quantisation tables. ofFile reads
 * only the header of a regular file, taking tables 0 and 1. ofTables then tries every quality from
 * 1 to 100, scaling Annex K's tables with scaledEntry, and keeps the quality whose tables lie
 * closest by the log distance that misfit sums.
 */
#include "engine/jpeg/sourcequality.h"

#include "engine/jpeg/decompressor.h"
#include "engine/jpeg/jpegsource.h"
#include "services/fileops.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace tessarine {

namespace {

constexpr std::size_t kReadChunk = 16 * 1024; // the tables come before the picture's data

// Annex K, tables K.1 and K.2, in natural order.
constexpr quint16 kLuminance[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr quint16 kChrominance[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
    24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

struct Tables {
    quint16 luminance[64] = {};
    quint16 chrominance[64] = {};
    bool hasLuminance = false;
    bool hasChrominance = false;
};

// Reads the header's tables.
bool readTables(jpeg_decompress_struct* cinfo, JpegErrorManager* err, Tables* out)
{
    if (setjmp(err->jump))
        return false;
    // A fatal error here jumps back to the setjmp above and returns false, before any table is
    // copied.
    jpeg_read_header(cinfo, TRUE);
    if (JQUANT_TBL* t = cinfo->quant_tbl_ptrs[0]) {
        for (int k = 0; k < 64; ++k)
            out->luminance[k] = t->quantval[k];
        out->hasLuminance = true;
    }
    if (JQUANT_TBL* t = cinfo->quant_tbl_ptrs[1]) {
        for (int k = 0; k < 64; ++k)
            out->chrominance[k] = t->quantval[k];
        out->hasChrominance = true;
    }
    return true;
}

// Squared differences of logs weigh ratios, not gaps, so 8 against 16 counts as much as 50 against
// 100. Zero entries are read as 1 to keep the log finite.
double misfit(const quint16* table, bool chrominance, int quality, int maxValue)
{
    double sum = 0;
    for (int k = 0; k < 64; ++k) {
        const double d = std::log(double(std::max<quint16>(table[k], 1))) -
                         std::log(double(SourceQuality::scaledEntry(k, chrominance, quality, maxValue)));
        sum += d * d;
    }
    return sum;
}

} // namespace

quint16 SourceQuality::scaledEntry(int entry, bool chrominance, int quality, int maxValue)
{
    // Quality 75 gives a factor of 50, so luminance entry 0, which is 16, becomes (800 + 50) / 100
    // = 8. Quality 50 leaves 16. Quality 100 gives 0, clamped up to 1. Quality is 1..100 here.
    const long factor = quality < 50 ? 5000 / quality : 200 - quality * 2;
    const long value = ((chrominance ? kChrominance : kLuminance)[entry] * factor + 50) / 100;
    return quint16(std::clamp<long>(value, 1, maxValue));
}

int SourceQuality::ofTables(const quint16* luminance, const quint16* chrominance)
{
    // Tables with an entry above 255 were made without the baseline limit.
    int maxValue = 255;
    for (int k = 0; k < 64; ++k)
        if (luminance[k] > 255 || (chrominance && chrominance[k] > 255))
            maxValue = 32767;
    int best = 1;
    double bestMisfit = 0;
    for (int q = 1; q <= 100; ++q) {
        double m = misfit(luminance, false, q, maxValue);
        if (chrominance)
            m += misfit(chrominance, true, q, maxValue);
        // The small margin keeps the lower quality when two fit equally well.
        if (q == 1 || m < bestMisfit - 1e-12) {
            best = q;
            bestMisfit = m;
        }
    }
    return best;
}

std::optional<int> SourceQuality::ofFile(const QString& path)
{
    // Only a regular file is opened: a named pipe or a device would block or act on being opened.
    const FileHandle file = OpenRegularStream(path);
    if (!file)
        return std::nullopt;
    try {
        Decompressor decompressor;
        JpegSource source(file.get(), kReadChunk);
        source.attachTo(decompressor.get());
        Tables tables;
        // A file without table 0 has nothing to compare against. A missing table 1 leaves
        // chrominance out of the fit.
        if (!readTables(decompressor.get(), decompressor.errors(), &tables) || !tables.hasLuminance)
            return std::nullopt;
        return ofTables(tables.luminance, tables.hasChrominance ? tables.chrominance : nullptr);
    } catch (const CutFailure&) {
        return std::nullopt;
    }
}

} // namespace tessarine
