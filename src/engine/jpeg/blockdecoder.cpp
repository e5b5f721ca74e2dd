#include "engine/jpeg/blockdecoder.h"

#include "engine/jpeg/huffmantable.h"
#include "engine/jpeg/zigzag.h"

#include <jerror.h>
#include <jpegint.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace tessarine {

namespace {

constexpr int kLook = HuffmanDecoder::kLook;

// Zigzag order to natural order. A run that overruns the block lands on its last coefficient, as in libjpeg; the
// places past 63 take the furthest a block's codes can reach (62, then a run of 16 and a second code's 64).
struct NaturalOrder {
    int at[64 + 80];
    constexpr NaturalOrder() : at()
    {
        for (int k = 0; k < 64 + 80; ++k)
            at[k] = k < 64 ? kZigzag[k] : 63;
    }
};
constexpr NaturalOrder kNatural;

// An AC code at the top of `first` (kLook bits, `avail` of them the data's): its bits with its value's, how far it
// moves along the block (run + 1; 16 for sixteen zeros; 64 for the block's end) and its value; 0 bits when the
// code or its value does not lie inside the `avail` bits.
struct Found {
    int bits = 0;
    int advance = 0;
    int value = 0;
};
Found FindAc(const HuffmanDecoder& codes, std::uint32_t first, int avail)
{
    const std::uint16_t entry = codes.look(first);
    const int length = entry >> 8;
    const int size = entry & 15;
    const HuffmanDecoder::Step step = HuffmanDecoder::stepOf(length, entry & 0xFF);
    if (length == 0 || step.bits > avail)
        return {};
    if (size == 0)
        return {step.bits, step.advance, 0};
    const std::uint32_t raw = (first >> (kLook - step.bits)) & ((std::uint32_t(1) << size) - 1);
    return {step.bits, step.advance, ExtendValue(raw, size)};
}

// The layout of a pair entry: the first value, the second value (the first again when there is one code), the
// first advance, the second advance (0 when there is one code), the bits of both, the bits of the first; 0 when
// the bits start with no short code.
std::uint64_t PairEntry(const Found& one, const Found& two)
{
    return std::uint64_t(std::uint16_t(one.value)) | std::uint64_t(std::uint16_t(two.value)) << 16 |
           std::uint64_t(one.advance) << 32 | std::uint64_t(two.advance) << 40 |
           std::uint64_t(one.bits + two.bits) << 48 | std::uint64_t(one.bits) << 56;
}

// The tables built so far, by the Huffman table they were built for: the last kKept of them.
template <typename Built>
class TableCache {
public:
    // The tables built for `table` before, else make(key)'s (kept unless null).
    template <typename Make>
    std::shared_ptr<const Built> find(const HuffmanTable& key, Make make)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (const Entry& entry : m_entries)
            if (same(entry.key, key))
                return entry.built;
        std::shared_ptr<const Built> built = make(key);
        if (built) {
            if (m_entries.size() == kKept)
                m_entries.erase(m_entries.begin());
            m_entries.push_back({key, built});
        }
        return built;
    }

private:
    static constexpr std::size_t kKept = 8;
    struct Entry {
        HuffmanTable key;
        std::shared_ptr<const Built> built;
    };
    static bool same(const HuffmanTable& a, const HuffmanTable& b)
    {
        return a.count == b.count && std::memcmp(a.bits, b.bits, sizeof a.bits) == 0 &&
               std::memcmp(a.values, b.values, std::size_t(a.count)) == 0;
    }
    std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

} // namespace

std::shared_ptr<const HuffmanDecoder> BlockDecoder::dcTable(const JHUFF_TBL* table)
{
    static TableCache<HuffmanDecoder> cache;
    if (!table)
        return nullptr;
    return cache.find(HuffmanTable::of(table), [](const HuffmanTable& key) {
        auto built = std::make_shared<HuffmanDecoder>();
        return built->build(key, true) ? built : nullptr;
    });
}

std::shared_ptr<const BlockDecoder::AcTable> BlockDecoder::acTable(const JHUFF_TBL* table)
{
    static TableCache<AcTable> cache;
    if (!table)
        return nullptr;
    return cache.find(HuffmanTable::of(table), [](const HuffmanTable& key) -> std::shared_ptr<AcTable> {
        auto built = std::make_shared<AcTable>();
        if (!built->codes.build(key, false))
            return nullptr;
        for (std::uint32_t first = 0; first < (1u << kLook); ++first) {
            const Found one = FindAc(built->codes, first, kLook);
            Found two;
            if (one.bits != 0 && one.advance != 64)
                two = FindAc(built->codes, (first << one.bits) & ((1u << kLook) - 1), kLook - one.bits);
            if (two.bits == 0)
                two = Found{0, 0, one.value};
            built->pairs[first] = one.bits == 0 ? 0 : PairEntry(one, two);
        }
        return built;
    });
}

BlockDecoder::BlockDecoder() = default;
BlockDecoder::~BlockDecoder() = default;

bool BlockDecoder::attach(j_decompress_ptr cinfo)
{
    if (cinfo->progressive_mode || cinfo->arith_code || jpeg_has_multiple_scans(cinfo) || cinfo->buffered_image ||
        cinfo->restart_interval != 0 || cinfo->client_data != nullptr || cinfo->entropy == nullptr ||
        cinfo->unread_marker != 0 || cinfo->Ss != 0 || cinfo->Se != DCTSIZE2 - 1 || cinfo->Ah != 0 ||
        cinfo->Al != 0 || cinfo->comps_in_scan < 1 || cinfo->comps_in_scan > MAX_COMPS_IN_SCAN ||
        cinfo->blocks_in_MCU < 1 || cinfo->blocks_in_MCU > D_MAX_BLOCKS_IN_MCU)
        return false;
    for (int c = 0; c < cinfo->comps_in_scan; ++c) {
        const jpeg_component_info* component = cinfo->cur_comp_info[c];
        const int dc = component->dc_tbl_no;
        const int ac = component->ac_tbl_no;
        if (dc < 0 || dc >= NUM_HUFF_TBLS || ac < 0 || ac >= NUM_HUFF_TBLS)
            return false;
        if (!m_dc[dc] && !(m_dc[dc] = dcTable(cinfo->dc_huff_tbl_ptrs[dc])))
            return false;
        if (!m_ac[ac] && !(m_ac[ac] = acTable(cinfo->ac_huff_tbl_ptrs[ac])))
            return false;
    }
    for (int b = 0; b < cinfo->blocks_in_MCU; ++b) {
        const int c = cinfo->MCU_membership[b];
        if (c < 0 || c >= cinfo->comps_in_scan)
            return false;
        const jpeg_component_info* component = cinfo->cur_comp_info[c];
        m_units[b] = Unit{m_dc[component->dc_tbl_no].get(), m_ac[component->ac_tbl_no].get(), c};
    }
    m_blocksInMcu = cinfo->blocks_in_MCU;
    m_mcusLeft = long(cinfo->MCUs_per_row) * long(cinfo->MCU_rows_in_scan);
    cinfo->client_data = this;
    cinfo->entropy->decode_mcu = &BlockDecoder::decodeMcu;
#ifdef TESSARINE_BMI2_CODES
    static const bool bmi2 = __builtin_cpu_supports("bmi2");
    if (bmi2)
        cinfo->entropy->decode_mcu = &BlockDecoder::decodeMcuBmi2;
#endif
    return true;
}

// The bit buffer while an MCU is decoded, with the source's place held in locals.
struct BlockDecoder::Bits {
    j_decompress_ptr cinfo;
    BlockDecoder& owner;
    std::uint64_t bits;
    int count;
    const JOCTET* next;
    std::size_t left;

    Bits(j_decompress_ptr c, BlockDecoder& o)
        : cinfo(c), owner(o), bits(o.m_bits), count(o.m_count), next(c->src->next_input_byte),
          left(c->src->bytes_in_buffer)
    {
    }
    // Hands the buffer back to the decoder and the place to the source. (Not a destructor: libjpeg's failures jump
    // over this frame, and a jump may skip only frames without destructors.)
    void store()
    {
        owner.m_bits = bits;
        owner.m_count = count;
        cinfo->src->next_input_byte = next;
        cinfo->src->bytes_in_buffer = left;
    }

    // At least 56 bits in b from now on (zeros past the data's end), b and c being the buffer and its count as the
    // caller holds them (see block()). Eight bytes without 0xFF (no stuffed byte, no marker) are taken at once; the
    // bits past `c` are then the data's next ones, which a later fill puts in again.
    [[gnu::always_inline]] inline void fill(std::uint64_t& b, int& c)
    {
        if (left >= 8 && !owner.m_ended) {
            std::uint64_t word;
            std::memcpy(&word, next, sizeof word);
            if (!HasFF(word)) {
                b |= __builtin_bswap64(word) >> c;
                const int taken = (63 - c) >> 3;
                next += taken;
                left -= std::size_t(taken);
                c |= 56;
                return;
            }
        }
        bits = b;
        count = c;
        fillByBytes();
        b = bits;
        c = count;
    }

    // Whether a byte of the word is 0xFF: whether its complement has a zero byte.
    static bool HasFF(std::uint64_t word)
    {
        const std::uint64_t inverted = ~word;
        return ((inverted - 0x0101010101010101u) & ~inverted & 0x8080808080808080u) != 0;
    }

    // Byte by byte, as libjpeg reads them: 0xFF 0x00 is a data byte 0xFF; any other marker ends the data (it is
    // kept in cinfo->unread_marker, as libjpeg keeps it), and zeros follow.
    void fillByBytes()
    {
        while (count <= 56) {
            int byte = 0;
            if (!owner.m_ended) {
                byte = nextByte();
                if (byte == 0xFF) {
                    int ffs = 1;
                    for (; (byte = nextByte()) == 0xFF; ++ffs) {
                    }
                    if (byte == 0) {
                        // Fill bytes may come before a marker only. libjpeg takes FF ... FF 00 for one data byte
                        // where it reads byte by byte, and for the data's end where it reads ahead: refused.
                        if (ffs > 1)
                            WARNMS(cinfo, JWRN_HIT_MARKER);
                        byte = 0xFF;
                    } else {
                        cinfo->unread_marker = byte;
                        owner.m_ended = true;
                        byte = 0;
                    }
                }
            }
            if (owner.m_ended)
                owner.m_zeros += 8;
            bits |= std::uint64_t(byte) << (56 - count);
            count += 8;
        }
    }

    int nextByte()
    {
        if (left == 0) {
            cinfo->src->next_input_byte = next;
            cinfo->src->bytes_in_buffer = 0;
            if (!(*cinfo->src->fill_input_buffer)(cinfo))
                ERREXIT(cinfo, JERR_CANT_SUSPEND);
            next = cinfo->src->next_input_byte;
            left = cinfo->src->bytes_in_buffer;
        }
        --left;
        return *next++;
    }

    // The symbol of the code of `codes` at the top of b, taken off b; for none, a warning, and 16 bits taken as
    // symbol 0, as libjpeg goes on.
    [[gnu::always_inline]] inline int symbol(const HuffmanDecoder& codes, std::uint64_t& b, int& c)
    {
        int length = 0;
        int found = 0;
        if (!codes.find(b, length, found)) {
            WARNMS(cinfo, JWRN_HUFF_BAD_CODE);
            length = 16;
            found = 0;
        }
        b <<= length;
        c -= length;
        return found;
    }

    [[gnu::always_inline]] inline void block(const Unit& unit, int& lastDc, JCOEF* out);
};

inline void BlockDecoder::Bits::block(const Unit& unit, int& lastDc, JCOEF* out)
{
    // The buffer in locals while the block is read: kept in registers, where the members would go through memory
    // from one code to the next.
    std::uint64_t b = bits;
    int c = count;
    if (c < 32)
        fill(b, c);
    const int size = symbol(*unit.dc, b, c);
    if (size != 0) {
        lastDc = int(unsigned(lastDc) + unsigned(ExtendValue(std::uint32_t(b >> (64 - size)), size)));
        b <<= size;
        c -= size;
    }
    out[0] = JCOEF(lastDc);

    const AcTable& ac = *unit.ac;
    // k: the place (in zigzag order) of the last coefficient given; the block ends at 63. After a fill the buffer
    // holds at least 56 bits: five short codes (at most kLook bits each, values included) come without a look at
    // the count, so the branch that asks for more bits is one the processor foresees.
    for (int k = 0;;) {
        fill(b, c);
        for (int step = 0; step < 5; ++step) {
            const std::uint64_t pair = ac.pairs[b >> (64 - kLook)];
            if (pair != 0) {
                k += int((pair >> 32) & 0xFF);
                out[kNatural.at[k]] = JCOEF(std::int16_t(pair));
                if (k >= 63) {
                    const int taken = int(pair >> 56);
                    b <<= taken;
                    c -= taken;
                    goto done;
                }
                k += int((pair >> 40) & 0xFF);
                out[kNatural.at[k]] = JCOEF(std::int16_t(pair >> 16));
                const int taken = int((pair >> 48) & 0xFF);
                b <<= taken;
                c -= taken;
                if (k >= 63)
                    goto done;
                continue;
            }
            if (c < 32)
                fill(b, c);
            const int found = symbol(ac.codes, b, c);
            const int valueSize = found & 15;
            const int run = found >> 4;
            if (valueSize == 0) {
                if (run != 15)
                    goto done; // the block's end
                k += 16;
            } else {
                k += run + 1;
                out[kNatural.at[k]] = JCOEF(ExtendValue(std::uint32_t(b >> (64 - valueSize)), valueSize));
                b <<= valueSize;
                c -= valueSize;
            }
            if (k >= 63)
                goto done;
            break; // a long code may have left fewer bits than five short ones need
        }
    }
done:
    bits = b;
    count = c;
}

boolean BlockDecoder::decodeMcu(j_decompress_ptr cinfo, JBLOCKROW* blocks)
{
    static_cast<BlockDecoder*>(cinfo->client_data)->decode(cinfo, blocks);
    return TRUE;
}

#ifdef TESSARINE_BMI2_CODES
boolean BlockDecoder::decodeMcuBmi2(j_decompress_ptr cinfo, JBLOCKROW* blocks)
{
    static_cast<BlockDecoder*>(cinfo->client_data)->decode(cinfo, blocks);
    return TRUE;
}
#endif

inline void BlockDecoder::decode(j_decompress_ptr cinfo, JBLOCKROW* blocks)
{
    if (m_short)
        return;
    Bits bits(cinfo, *this);
    for (int b = 0; b < m_blocksInMcu; ++b)
        bits.block(m_units[b], m_lastDc[m_units[b].component], blocks[b][0]);
    if (--m_mcusLeft == 0 && bits.count >= m_zeros) {
        // The last MCU: the data must end here, in the byte begun, with a marker (libjpeg's look-ahead reads up
        // to it as well, and fails where the file ends first).
        bits.fillByBytes();
        if (!m_ended || bits.count - m_zeros >= 8)
            WARNMS2(cinfo, JWRN_EXTRANEOUS_DATA, (bits.count - m_zeros) / 8, cinfo->unread_marker);
    }
    bits.store();
    if (m_count < m_zeros) {
        // The blocks took bits past the data's end.
        m_short = true;
        cinfo->entropy->insufficient_data = TRUE;
        WARNMS(cinfo, JWRN_HIT_MARKER);
    }
}

} // namespace tessarine
