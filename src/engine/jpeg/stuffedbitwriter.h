#pragma once
// The one writer of entropy-coded bits (the lossless copier's tiles, the lossless join's picture): bits packed
// into bytes, each 0xFF byte of the coded data followed by a stuffed zero, added to the pending bytes of the file
// being made (PendingBytes) in pieces. A tile is written a row of coding units at a time, each by a writer of its
// own that takes up the bits the one before left (finish()). All of it is inline: a writer that never leaves the
// function writing the row keeps its bits in registers.

#include "engine/jpeg/entropycodeddata.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace tessarine {

// The bytes of a tile made so far and not yet written to its file, and the bits of its last byte, not yet whole.
struct PendingBytes {
    std::vector<unsigned char> bytes;
    std::uint64_t bits = 0;
    int count = 0;
};

class StuffedBitWriter {
public:
    // The bytes are gathered in a scratch buffer of this size (and a little more) first.
    static constexpr std::size_t kChunk = std::size_t(64) << 10;
    static constexpr std::size_t kScratch = kChunk + 64;

    // scratch: kScratch bytes that no other sink uses while this one lives.
    StuffedBitWriter(PendingBytes& out, unsigned char* scratch)
        : m_out(out), m_bytes(scratch), m_acc(out.bits), m_count(out.count)
    {
    }

    // Adds bytes as they are (marker segments), after the whole bytes of coded data so far.
    void raw(const QByteArray& bytes)
    {
        flush();
        m_out.bytes.insert(m_out.bytes.end(), bytes.constData(), bytes.constData() + bytes.size());
    }

    // Adds the low `count` bits of value (count <= 32).
    inline void bits(std::uint32_t value, int count);

    // Copies the bits [begin, end) of an EntropyCodedData's bytes.
    void copy(const unsigned char* source, std::uint64_t begin, std::uint64_t end)
    {
        while (end - begin >= 32) {
            bits(std::uint32_t(peekBits(source, begin) >> 32), 32);
            begin += 32;
        }
        if (end > begin) {
            const int n = int(end - begin);
            bits(std::uint32_t(peekBits(source, begin) >> (64 - n)), n);
        }
    }

    // Fills the last byte with 1 bits, as the coded data's end must be.
    void padToByte()
    {
        if (m_count > 0)
            bits((1u << (8 - m_count)) - 1, 8 - m_count);
    }

    void flush()
    {
        m_out.bytes.insert(m_out.bytes.end(), m_bytes, m_bytes + m_used);
        m_used = 0;
    }

    // Adds the whole bytes, and leaves the bits of a byte not yet whole for the next sink of the tile.
    void finish()
    {
        flush();
        m_out.bits = m_acc;
        m_out.count = m_count;
    }

private:
    static bool hasFFByte(std::uint32_t word)
    {
        const std::uint32_t inverse = ~word; // a 0xFF byte is a zero byte of the inverse
        return ((inverse - 0x01010101u) & ~inverse & 0x80808080u) != 0;
    }

    PendingBytes& m_out;
    unsigned char* m_bytes;
    std::size_t m_used = 0;
    std::uint64_t m_acc;
    int m_count;
};

inline void StuffedBitWriter::bits(std::uint32_t value, int count)
{
    m_acc = (m_acc << count) | (count == 32 ? value : value & ((std::uint32_t(1) << count) - 1));
    m_count += count;
    if (m_count >= 32) {
        const auto word = std::uint32_t(m_acc >> (m_count - 32));
        // A word without a 0xFF byte goes out at once; one with any, byte by byte.
        if (!hasFFByte(word)) {
            unsigned char* out = m_bytes + m_used;
            out[0] = std::uint8_t(word >> 24);
            out[1] = std::uint8_t(word >> 16);
            out[2] = std::uint8_t(word >> 8);
            out[3] = std::uint8_t(word);
            m_used += 4;
            m_count -= 32;
        }
    }
    while (m_count >= 8) {
        const auto byte = std::uint8_t(m_acc >> (m_count - 8));
        m_bytes[m_used++] = byte;
        if (byte == 0xFF)
            m_bytes[m_used++] = 0;
        m_count -= 8;
    }
    m_acc &= (std::uint64_t(1) << m_count) - 1;
    if (m_used >= kChunk)
        flush();
}

} // namespace tessarine
