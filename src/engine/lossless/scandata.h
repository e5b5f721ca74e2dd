#pragma once
// A scan's coded data, ready to be read 64 bits at a time: stuffed zero bytes and restart markers taken out,
// where each restart marker stood kept, and kPad zero bytes after the end so that a read running past the data
// stays inside.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tessarine {

// The 64 bits from bit `pos` of bytes on (big-endian, as a JPEG's bits run); the low `pos % 8` bits are zero.
inline std::uint64_t peekBits(const unsigned char* bytes, std::uint64_t pos)
{
    std::uint64_t w;
    std::memcpy(&w, bytes + (pos >> 3), sizeof w);
    return __builtin_bswap64(w) << (pos & 7);
}

class ScanData {
public:
    // Zero bytes after the data: a row's reading may run past its end by up to one coding unit (at most 10 blocks
    // of at most 64 codes of at most 31 bits) before that is noticed, and every read takes 8 bytes.
    static constexpr std::size_t kPad = 4096;

    // Takes the data of file bytes [data, data + length) from scanStart on, as far as the end marker. False when
    // there is none, or another marker comes first, or a restart marker where `restarts` is false or out of turn.
    bool read(const unsigned char* data, std::size_t length, std::size_t scanStart, bool restarts);

    // The data, then kPad zero bytes.
    const unsigned char* bytes() const { return m_bytes.data(); }
    // Bytes of data, without the padding.
    std::uint64_t size() const { return m_size; }
    // Where each restart marker stood: the offset of the data byte after it.
    const std::vector<std::uint64_t>& restarts() const { return m_restarts; }

private:
    std::vector<unsigned char> m_bytes;
    std::uint64_t m_size = 0;
    std::vector<std::uint64_t> m_restarts;
};

} // namespace tessarine
