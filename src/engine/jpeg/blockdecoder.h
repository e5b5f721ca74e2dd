#pragma once
// Tessarine's own reader of the Huffman codes of a sequential scan, put in the place of libjpeg's in a
// decompressor that goes on to decode the pixels: the blocks it hands on are libjpeg's own, coefficient for
// coefficient, and what follows (inverse DCT, upsampling, colour conversion) stays libjpeg's. It reads the bits
// through a 64-bit buffer filled up to eight bytes at a time, and finds up to two short codes with their values
// in one look at a table, which makes it nearly twice as fast as libjpeg's reader.
//
// It takes only pictures of one Huffman-coded sequential scan without restart markers, and reads the data from the
// decompressor's own source. Damage is reported as libjpeg reports it, by warnings that Tessarine's error manager
// makes fatal: a bit string that is no code (JWRN_HUFF_BAD_CODE; libjpeg notices it only in part of the data) and
// blocks that need bits past the end of the data (JWRN_HIT_MARKER), data that goes on past the last block's byte
// (JWRN_EXTRANEOUS_DATA) or stops without a marker. After that, blocks are left zero, as libjpeg leaves them.

#include "engine/jpeg/huffmandecoder.h"

#include <cstddef>
#include <cstdint>
#include <memory>

#include <cstddef>
#include <cstdio>
#include <jpeglib.h> // after the two it needs

namespace tessarine {

class BlockDecoder {
public:
    BlockDecoder();
    ~BlockDecoder();
    BlockDecoder(const BlockDecoder&) = delete;
    BlockDecoder& operator=(const BlockDecoder&) = delete;

    // After jpeg_start_decompress(): reads the scan's codes from now on, when the picture is one it takes (returns
    // whether it took it). It keeps itself in cinfo's client_data, which must be free; it must outlive the
    // decoding.
    bool attach(j_decompress_ptr cinfo);
    bool attached() const { return m_blocksInMcu != 0; }

private:
    // One AC table: its codes, and for every kLook bits that start with one or two short codes whose values fit
    // in them too, what they give (see blockdecoder.cpp).
    struct AcTable {
        HuffmanDecoder codes;
        std::uint64_t pairs[1 << HuffmanDecoder::kLook];
    };
    // The tables built for a Huffman table of the picture; null when it is one this reader does not take. Built
    // once per process for each table met (a picture's tiles share theirs) and shared.
    static std::shared_ptr<const HuffmanDecoder> dcTable(const JHUFF_TBL* table);
    static std::shared_ptr<const AcTable> acTable(const JHUFF_TBL* table);
    // The tables of one block of an MCU and its component's place in the scan.
    struct Unit {
        const HuffmanDecoder* dc = nullptr;
        const AcTable* ac = nullptr;
        int component = 0;
    };
    struct Bits;

    // libjpeg's decode_mcu. The same code again, compiled for processors with BMI2, where the buffer's shifts by a
    // count in a register take one step instead of three (they move it at every code): attach() picks it there.
    static boolean decodeMcu(j_decompress_ptr cinfo, JBLOCKROW* blocks);
#if defined(__x86_64__) || defined(__i386__)
#define TESSARINE_BMI2_CODES 1
    [[gnu::target("bmi2")]] static boolean decodeMcuBmi2(j_decompress_ptr cinfo, JBLOCKROW* blocks);
#endif
    [[gnu::always_inline]] inline void decode(j_decompress_ptr cinfo, JBLOCKROW* blocks);

    std::shared_ptr<const HuffmanDecoder> m_dc[NUM_HUFF_TBLS]; // by table number
    std::shared_ptr<const AcTable> m_ac[NUM_HUFF_TBLS];        // by table number
    Unit m_units[D_MAX_BLOCKS_IN_MCU];
    int m_blocksInMcu = 0;
    long m_mcusLeft = 0;
    int m_lastDc[MAX_COMPS_IN_SCAN] = {};
    // The bit buffer between MCUs: the next bits from the top, `m_count` of them, the last `m_zeros` of which
    // were made up after the data's end.
    std::uint64_t m_bits = 0;
    int m_count = 0;
    int m_zeros = 0;
    bool m_ended = false; // the data's end marker has been read
    bool m_short = false; // blocks needed bits past the end: the rest are left zero
};

} // namespace tessarine
