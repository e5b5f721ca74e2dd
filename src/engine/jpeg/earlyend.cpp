/*
 * Judges whether a single-scan arithmetic-coded picture whose data met a marker early still goes
 * on regularly. note() records, once, the first image row to judge. rowsRegular() for interleaved
 * rows and planesRegular() for sample planes then hand each row to rowRegular(). That function
 * keeps the last period rows in a History ring and compares each judged row with the row one
 * period above it.
 */
#include "engine/jpeg/earlyend.h"

#include <cstdlib>
#include <cstring>

namespace tessarine {

namespace {

// Per sample, the allowed distance between a sample's change and its channel's shift.
constexpr int kRoundingSlack = 2; // upsampling and colour conversion round each sample on their own

} // namespace

void EarlyEndCheck::note(const jpeg_decompress_struct& cinfo)
{
    // Only the first early end is kept, and only single-scan arithmetic-coded data is judged.
    if (m_checkFrom >= 0 || !cinfo.arith_code || jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&cinfo)))
        return;
    // A restart marker ends each restart interval of a file that has them; anywhere else it is damage, which
    // libjpeg would pass over without a word.
    const int marker = cinfo.unread_marker;
    // unread_marker is 0 while no marker has been met in the scan data.
    if (marker == 0 || (cinfo.restart_interval != 0 && marker >= JPEG_RST0 && marker <= JPEG_RST0 + 7))
        return;
    // A marker met once every row of blocks has been read is the data's normal end.
    if (cinfo.input_iMCU_row >= cinfo.total_iMCU_rows)
        return;
    // Example: with input_iMCU_row 3 and max_v_samp_factor 2, checking starts at image row (3 + 1)
    // * 2 * 8 = 64.
    m_checkFrom = int(cinfo.input_iMCU_row + 1) * cinfo.max_v_samp_factor * DCTSIZE;
}

bool EarlyEndCheck::rowRegular(History& history, int checkFrom, int y, const unsigned char* row, int channels)
{
    // Rows more than a period above checkFrom are neither kept nor judged. The period rows just
    // above it only fill the history.
    if (y < checkFrom - history.period)
        return true;
    unsigned char* kept = history.row(y);
    if (y >= checkFrom) {
        const int count = int(history.rowBytes) / channels;
        for (int c = 0; c < channels; ++c) {
            // The channel's shift comes from the row's first pixel. For example, first samples 100
            // against 90 give a shift of 10, and a later 57 against 48 is off by 1, within the
            // slack.
            const int shift = int(row[c]) - int(kept[c]);
            for (int x = 0; x < count; ++x) {
                const std::size_t i = std::size_t(x) * std::size_t(channels) + std::size_t(c);
                if (std::abs(int(row[i]) - int(kept[i]) - shift) > kRoundingSlack)
                    return false;
            }
        }
    }
    // This row replaces the one a period above in the ring, ready for the row a period below.
    std::memcpy(kept, row, history.rowBytes);
    return true;
}

bool EarlyEndCheck::rowsRegular(const jpeg_decompress_struct& cinfo, int top, unsigned char** rows, int count)
{
    if (m_checkFrom < 0)
        return true;
    History& history = m_history[0];
    const int channels = cinfo.output_components;
    if (history.rows.empty()) {
        history.period = cinfo.max_v_samp_factor * DCTSIZE;
        history.rowBytes = std::size_t(cinfo.output_width) * std::size_t(channels);
        history.rows.assign(history.rowBytes * std::size_t(history.period), 0);
    }
    for (int i = 0; i < count; ++i)
        if (!rowRegular(history, m_checkFrom, top + i, rows[i], channels))
            return false;
    return true;
}

bool EarlyEndCheck::planesRegular(const jpeg_decompress_struct& cinfo, int top, unsigned char*** planes)
{
    if (m_checkFrom < 0)
        return true;
    const int vMax = cinfo.max_v_samp_factor;
    for (int c = 0; c < cinfo.num_components && c < 4; ++c) {
        const jpeg_component_info& comp = cinfo.comp_info[c];
        const int vs = comp.v_samp_factor;
        History& history = m_history[c];
        if (history.rows.empty()) {
            history.period = vs * DCTSIZE;
            history.rowBytes = comp.downsampled_width;
            history.rows.assign(history.rowBytes * std::size_t(history.period), 0);
        }
        // Plane rows scale by v_samp_factor / max_v_samp_factor. With factors 1 and 2, image row
        // 64 is plane row 32, and that plane's period is 8 rows.
        const int firstRow = top * vs / vMax;
        for (int j = 0; j < vs * DCTSIZE && firstRow + j < int(comp.downsampled_height); ++j)
            if (!rowRegular(history, m_checkFrom * vs / vMax, firstRow + j, planes[c][j], 1))
                return false;
    }
    return true;
}

} // namespace tessarine
