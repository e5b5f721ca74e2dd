/*
 * Fills the window byte by byte. It drops stuffed zeros and pads with zeros after a marker;
 * markerAfter() then passMarker() carry the caller across that marker.
 */
#include "engine/join/streambits.h"

namespace tessarine {

void StreamBits::refill()
{
    while (m_count <= 56) {
        if (m_marker != 0) {
            m_count += 8; // zeros: the window's low bits are zero already
            continue;
        }
        int byte = nextByte();
        if (byte == 0xFF) {
            int next = nextByte();
            while (next == 0xFF) // fill bytes before a marker
                next = nextByte();
            if (next != 0) {
                m_marker = next;
                continue;
            }
        } else if (byte < 0) {
            m_marker = -1;
            continue;
        }
        // Each byte goes just below the bits already held: with 8 held, it shifts left by 48.
        m_window |= std::uint64_t(byte) << (56 - m_count);
        m_count += 8;
        m_real += 8;
    }
}

int StreamBits::markerAfter()
{
    if (m_real < 0)
        return 0;
    // Drops the rest of the partly read byte: with 13 real bits left, it skips 5.
    skip(m_real % 8);
    if (m_real == 0 && m_marker == 0)
        refill();
    return m_real > 0 ? 0 : m_marker;
}

void StreamBits::passMarker()
{
    m_marker = 0;
    m_window = 0;
    m_count = 0;
    m_real = 0;
}

} // namespace tessarine
