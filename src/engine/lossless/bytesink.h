#pragma once
// A tile's bytes, with the 0xFF bytes of its coded data stuffed, handed to a stdio stream in pieces. Write errors
// are left in the stream's error state. All of it is inline: a sink that never leaves the function writing the
// tile keeps its bits in registers.

#include "engine/lossless/scandata.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace tessarine {

class ByteSink {
public:
    explicit ByteSink(std::FILE* file) : m_file(file) { m_bytes.resize(kChunk + 64); }

    // Writes bytes as they are (marker segments), after the whole bytes of coded data so far.
    void raw(const QByteArray& bytes)
    {
        flush();
        std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), m_file);
    }

    // Adds the low `count` bits of value (count <= 32).
    inline void bits(std::uint32_t value, int count);

    // Copies the bits [begin, end) of a ScanData's bytes.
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
        if (m_used > 0)
            std::fwrite(m_bytes.data(), 1, m_used, m_file);
        m_used = 0;
    }

private:
    // The bytes are handed to the stream in pieces of this size.
    static constexpr std::size_t kChunk = std::size_t(64) << 10;

    static bool hasFFByte(std::uint32_t word)
    {
        const std::uint32_t inverse = ~word; // a 0xFF byte is a zero byte of the inverse
        return ((inverse - 0x01010101u) & ~inverse & 0x80808080u) != 0;
    }

    std::FILE* m_file;
    std::vector<unsigned char> m_bytes;
    std::size_t m_used = 0;
    std::uint64_t m_acc = 0;
    int m_count = 0;
};

inline void ByteSink::bits(std::uint32_t value, int count)
{
    m_acc = (m_acc << count) | (count == 32 ? value : value & ((std::uint32_t(1) << count) - 1));
    m_count += count;
    if (m_count >= 32) {
        const auto word = std::uint32_t(m_acc >> (m_count - 32));
        // A word without a 0xFF byte goes out at once; one with any, byte by byte.
        if (!hasFFByte(word)) {
            unsigned char* out = m_bytes.data() + m_used;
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
