/*
 * Turns libjpeg's default Huffman tables into lookup arrays for encode(), which codes one 8x8
 * block of zigzag coefficients, and into DHT markers for the output header. A throwaway Compressor
 * supplies the tables. The constructor copies each table and builds a code array and a length
 * array indexed by symbol. encode() and tableMarkers() only read these, so the two always agree on
 * the tables in use.
 */
#include "engine/join/blockencoder.h"

#include "engine/jpeg/compressor.h"
#include "engine/lossless/tileheader.h"

namespace tessarine {

namespace {

bool setDefaults(jpeg_compress_struct* cinfo, JpegErrorManager* err)
{
    // libjpeg reports an error by jumping back here, so a failing jpeg_set_defaults makes this
    // return false instead of unwinding.
    if (setjmp(err->jump))
        return false;
    cinfo->in_color_space = JCS_YCbCr;
    cinfo->input_components = 3;
    jpeg_set_defaults(cinfo);
    return true;
}

} // namespace

BlockEncoder::BlockEncoder()
{
    Compressor compressor;
    jpeg_compress_struct* cinfo = compressor.get();
    // The constructor's failure is JpegObjectFailure.
    if (!setDefaults(cinfo, compressor.errors()))
        throw JpegObjectFailure();
    for (int slot = 0; slot < 2; ++slot) {
        // Slot 0 holds the tables of component 0 and slot 1 those of every other component; see
        // slotOf().
        m_tables[slot][0] = HuffmanTable::of(cinfo->dc_huff_tbl_ptrs[slot]);
        m_tables[slot][1] = HuffmanTable::of(cinfo->ac_huff_tbl_ptrs[slot]);
        m_dc[slot] = codesOf(m_tables[slot][0]);
        m_ac[slot] = codesOf(m_tables[slot][1]);
    }
}

QByteArray BlockEncoder::tableMarkers(int components) const
{
    QByteArray markers;
    // A single-component picture uses only slot 0, so only its two tables are written.
    for (int slot = 0; slot < (components > 1 ? 2 : 1); ++slot) {
        markers += TileHeader::huffmanMarker(0, slot, m_tables[slot][0]);
        markers += TileHeader::huffmanMarker(1, slot, m_tables[slot][1]);
    }
    return markers;
}

BlockEncoder::Codes BlockEncoder::codesOf(const HuffmanTable& table)
{
    Codes codes;
    std::uint32_t code = 0;
    int k = 0;
    // Assigns canonical codes: codes of one length are consecutive, and the counter doubles on
    // each step to a longer length. With bits[1]=0 and bits[2]=2, the first two values get 00 and
    // 01, and length 3 then starts at 100. Symbols not in the table keep length 0.
    for (int length = 1; length <= 16; ++length, code <<= 1) {
        for (int i = 0; i < table.bits[length] && k < table.count; ++i, ++k, ++code) {
            codes.code[table.values[k]] = std::uint16_t(code);
            codes.length[table.values[k]] = std::uint8_t(length);
        }
    }
    return codes;
}

} // namespace tessarine
