#pragma once
// Reads the Huffman-coded blocks of a sequential scan from its data (EntropyCodedData), one after another, and
// keeps to the data's bounds: a read may run past the current restart interval (or the data's end) by up to one
// coding unit, which the padding of EntropyCodedData holds, and inside() tells when it has. The caller makes sure
// that the data held reaches at least one coding unit past where a unit's reading starts, unless the scan's end is
// held (EntropyCodedData::need()). The lossless cut reads the blocks' codes to copy them; the join decodes them.

#include "engine/jpeg/entropycodeddata.h"
#include "engine/jpeg/huffmandecoder.h"

#include <cstddef>
#include <cstdint>

namespace tessarine {

class HuffmanBlockReader {
public:
    explicit HuffmanBlockReader(const EntropyCodedData& scan) : m_scan(scan) {}

    // Reads one block: its DC difference and the codes of its AC coefficients, which are only skipped. `afterDc`:
    // where its AC codes start. False when the data holds a bit string that is no code of its table (badCode()).
    inline bool readBlock(const HuffmanDecoder& dc, const HuffmanDecoder& ac, std::int32_t& difference,
                          std::uint64_t& afterDc);
    // Decodes one block into `zigzag` (its 64 coefficients in zigzag order, which must be zero), its DC value the
    // predictor's plus the difference coded; the predictor becomes that value. False when the data holds a bit
    // string that is no code of its table (badCode()), or a run of zeros past the block's end (which libjpeg
    // takes for its last coefficient: refused here, as no encoder writes it).
    bool decodeBlock(const HuffmanDecoder& dc, const HuffmanDecoder& ac, std::int32_t& predictor,
                     std::int16_t* zigzag);

    // Where the next block starts, in bits.
    std::uint64_t position() const { return m_pos; }
    // At a restart marker: goes on after it. False when the next marker is not where the interval before ends
    // (in the last byte before it).
    bool passRestart();
    // Whether everything read so far lies inside the current restart interval, or the data when there is none.
    bool inside() const;
    // Whether the data ends right after what was read, every restart marker passed (the scan's end marker read).
    bool atEnd() const;
    bool badCode() const { return m_badCode; }

    // The restart markers passed since the last rebase().
    std::size_t restartsPassed() const { return m_nextRestart; }
    // After the scan data dropped its first `bytes` bytes and the restart markers passed (EntropyCodedData::drop()).
    void rebase(std::uint64_t bytes)
    {
        m_pos -= bytes * 8;
        m_nextRestart = 0;
    }

private:
    // Reads the DC code at the top of window `w` and the difference its value bits give; `bits`: how many the
    // two take. False when the window starts with no code of the table (badCode()).
    inline bool readDc(const HuffmanDecoder& dc, std::uint64_t w, std::int32_t& difference, unsigned& bits);

    const EntropyCodedData& m_scan;
    std::uint64_t m_pos = 0;
    std::size_t m_nextRestart = 0;
    bool m_badCode = false;
};

// The window holds 57 valid bits: a DC code with its value (at most 31 bits) fits at the start.
inline bool HuffmanBlockReader::readDc(const HuffmanDecoder& dc, std::uint64_t w, std::int32_t& difference,
                                       unsigned& bits)
{
    int codeLength = 0;
    int size = 0;
    if (!dc.find(w, codeLength, size)) {
        m_badCode = true;
        return false;
    }
    difference = size != 0 ? ExtendValue(std::uint32_t((w << codeLength) >> (64 - size)), size) : 0;
    bits = unsigned(codeLength + size);
    return true;
}

// The bits are looked at through a 64-bit window that is moved on only when a code might no longer lie wholly
// inside it, which keeps the reading of one code from waiting for the memory read of the next window.
inline bool HuffmanBlockReader::readBlock(const HuffmanDecoder& dc, const HuffmanDecoder& ac, std::int32_t& difference,
                                 std::uint64_t& afterDc)
{
    constexpr int kLook = HuffmanDecoder::kLook;
    const unsigned char* b = m_scan.bytes();
    std::uint64_t p = m_pos;
    std::uint64_t w = peekBits(b, p);
    unsigned used = 0;
    if (!readDc(dc, w, difference, used))
        return false;
    afterDc = p + used;

    // AC codes: only the code (at most 16 bits) must be inside the window; its value bits are skipped.
    for (int k = 1; k < 64;) {
        if (used > 57 - 16) {
            p += used;
            w = peekBits(b, p);
            used = 0;
        }
        const std::uint64_t v = w << used;
        HuffmanDecoder::Step step = ac.step(v >> (64 - kLook));
        if (step.bits == 0) {
            int acLength = 0;
            int symbol = 0;
            if (!ac.slow(v, acLength, symbol)) {
                m_badCode = true;
                return false;
            }
            step = HuffmanDecoder::stepOf(acLength, symbol);
        }
        used += step.bits;
        k += step.advance;
    }
    m_pos = p + used;
    return true;
}

} // namespace tessarine
