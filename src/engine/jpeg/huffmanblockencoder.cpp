/*
 * Builds and refines the two pairs of Huffman tables the encoder codes with. The constructor takes
 * JPEG's standard tables from a libjpeg compressor set up for three-component YCbCr: slot 0 from
 * its first tables, slot 1 from its second. count() fills m_counts, and optimise() replaces each
 * counted slot's tables with optimalTable() of those counts. It also rebuilds the codes encode()
 * looks up.
 */
#include "engine/jpeg/huffmanblockencoder.h"

#include "engine/jpeg/compressor.h"
#include "engine/jpeg/libjpegcalls.h"
#include "engine/jpeg/tileheader.h"

#include <algorithm>

namespace tessarine {

HuffmanBlockEncoder::HuffmanBlockEncoder()
{
    // The compressor only supplies its default tables, which are taken before it goes out of
    // scope.
    Compressor compressor;
    jpeg_compress_struct* cinfo = compressor.get();
    cinfo->in_color_space = JCS_YCbCr;
    cinfo->input_components = 3;
    try {
        SetDefaults(cinfo);
    } catch (const CutFailure&) {
        throw JpegObjectFailure();
    }
    for (int slot = 0; slot < 2; ++slot) {
        m_tables[slot][0] = HuffmanTable::of(cinfo->dc_huff_tbl_ptrs[slot]);
        m_tables[slot][1] = HuffmanTable::of(cinfo->ac_huff_tbl_ptrs[slot]);
        m_codes[slot][0] = HuffmanCodes::of(m_tables[slot][0]);
        m_codes[slot][1] = HuffmanCodes::of(m_tables[slot][1]);
    }
}

QByteArray HuffmanBlockEncoder::tableMarkers(int components) const
{
    QByteArray markers;
    // A single component uses slot 0 only, so only that slot's DC and AC markers are written.
    for (int slot = 0; slot < (components > 1 ? 2 : 1); ++slot) {
        markers += TileHeader::huffmanMarker(0, slot, m_tables[slot][0]);
        markers += TileHeader::huffmanMarker(1, slot, m_tables[slot][1]);
    }
    return markers;
}

void HuffmanBlockEncoder::optimise()
{
    for (int slot = 0; slot < 2; ++slot) {
        for (int ac = 0; ac < 2; ++ac) {
            const long* counts = m_counts[slot][ac];
            // A slot with no symbols counted keeps the tables it had, the standard ones included.
            if (std::none_of(counts, counts + 256, [](long n) { return n > 0; }))
                continue;
            m_tables[slot][ac] = optimalTable(counts);
            m_codes[slot][ac] = HuffmanCodes::of(m_tables[slot][ac]);
        }
    }
}

HuffmanTable HuffmanBlockEncoder::optimalTable(const long* counts)
{
    // Symbol 256 is a reserved one, so that no code is all ones.
    long freq[257];
    std::copy(counts, counts + 256, freq);
    freq[256] = 1;
    int codeSize[257] = {};
    int others[257];
    std::fill(others, others + 257, -1);
    for (;;) {
        // The two least frequent (the larger symbol first on ties).
        int c1 = -1;
        int c2 = -1;
        for (int i = 0; i <= 256; ++i) {
            if (freq[i] == 0)
                continue;
            // Scanning upward with <= lets a later symbol of equal frequency displace an earlier
            // one, so ties pick the larger symbol.
            if (c1 < 0 || freq[i] <= freq[c1]) {
                c2 = c1;
                c1 = i;
            } else if (c2 < 0 || freq[i] <= freq[c2]) {
                c2 = i;
            }
        }
        // Only one tree is left, so every code size is known.
        if (c2 < 0)
            break;
        // c2's tree is merged into c1's. Each symbol on either chain, linked through others, gets
        // one bit longer, and c2's chain is hung from the end of c1's.
        freq[c1] += freq[c2];
        freq[c2] = 0;
        for (++codeSize[c1]; others[c1] >= 0; ++codeSize[c1])
            c1 = others[c1];
        others[c1] = c2;
        for (++codeSize[c2]; others[c2] >= 0; ++codeSize[c2])
            c2 = others[c2];
    }
    int bits[33] = {};
    for (int i = 0; i <= 256; ++i)
        if (codeSize[i] > 0)
            ++bits[std::min(codeSize[i], 32)];
    // Codes longer than 16 bits are moved up, as Annex K.2 does.
    for (int i = 32; i > 16; --i) {
        // Each pass takes two codes off length i: one moves up to i - 1, and a code of the longest
        // shorter length j is split into two of length j + 1. For example, bits[17] = 2 and
        // bits[15] = 1 become bits[17] = 0, bits[16] += 3 and bits[15] = 0, with the total count
        // kept.
        while (bits[i] > 0) {
            int j = i - 2;
            while (bits[j] == 0)
                --j;
            bits[i] -= 2;
            bits[i - 1] += 1;
            bits[j + 1] += 2;
            bits[j] -= 1;
        }
    }
    int longest = 16;
    // The reserved symbol is the least frequent, so one of the longest codes left is removed for
    // it.
    while (bits[longest] == 0)
        --longest;
    bits[longest] -= 1; // the reserved symbol's code
    HuffmanTable table;
    for (int l = 1; l <= 16; ++l)
        table.bits[l] = std::uint8_t(bits[l]);
    // Values go out by code size, then symbol. Sizes over 16 were moved up by count only, so the
    // order is that of the unadjusted sizes, and symbol 256 is left out.
    for (int size = 1; size <= 32; ++size)
        for (int symbol = 0; symbol < 256; ++symbol)
            if (codeSize[symbol] == size)
                table.values[table.count++] = std::uint8_t(symbol);
    return table;
}

} // namespace tessarine
