#pragma once
// The coded data of a scan read from a file a chunk at a time, as a window of bits: stuffed zero bytes are taken
// out, and at a marker (or the file's end) the window is filled with zero bits that count as read past the data
// (overrun()), as a decoder that meets a marker too early must notice.

#include <cstdint>
#include <cstdio>
#include <vector>

namespace tessarine {

class StreamBits {
public:
    // Reads `file` from where it stands; the file must outlive the reader.
    explicit StreamBits(std::FILE* file) : m_file(file), m_buffer(kChunk) {}

    // Makes the window hold at least 57 bits (real ones, or zeros after a marker).
    void fill()
    {
        if (m_count <= 56)
            refill();
    }
    // The window's bits, the next one at the top; at least 57 are valid after fill().
    std::uint64_t window() const { return m_window; }
    void skip(int count)
    {
        m_window <<= count;
        m_count -= count;
        m_real -= count;
    }
    // Takes the next `count` bits (1..16) as a number; fill() first.
    std::uint32_t take(int count)
    {
        const auto value = std::uint32_t(m_window >> (64 - count));
        skip(count);
        return value;
    }
    // Whether more was taken than the data holds before the marker (or the file's end) that ends it.
    bool overrun() const { return m_real < 0; }
    // Whether the data ended with the file, no marker.
    bool cutShort() const { return m_marker == -1; }

    // At the end of a restart interval or of the scan: drops the rest of the byte and returns the marker that
    // follows (its code, 0xD0..0xD9...), 0 when more data comes first, -1 when the file ends.
    int markerAfter();
    // Goes on after the marker markerAfter() returned.
    void passMarker();

private:
    static constexpr std::size_t kChunk = std::size_t(32) << 10;

    void refill();
    // The next byte of the file, -1 at its end.
    int nextByte()
    {
        if (m_position == m_end) {
            m_end = std::fread(m_buffer.data(), 1, m_buffer.size(), m_file);
            m_position = 0;
            if (m_end == 0)
                return -1;
        }
        return m_buffer[m_position++];
    }

    std::FILE* m_file;
    std::vector<unsigned char> m_buffer;
    std::size_t m_position = 0;
    std::size_t m_end = 0;
    std::uint64_t m_window = 0;
    int m_count = 0;  // bits in the window, the zeros after a marker included
    int m_real = 0;   // of which data bits (negative: read past the data)
    int m_marker = 0; // the marker that ended the data, -1 for the file's end, 0 while none
};

} // namespace tessarine
