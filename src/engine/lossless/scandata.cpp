/*
 * Strips a scan's byte stuffing and restart markers into one buffer that bit reads may run past.
 * Each 0xFF that codes a data byte becomes one byte, each restart marker leaves only its position,
 * and the end marker closes the data.
 */
#include "engine/lossless/scandata.h"

#include <algorithm>
#include <cstdio>

#include <jpeglib.h>

namespace tessarine {

bool ScanData::read(const unsigned char* data, std::size_t length, std::size_t scanStart, bool restarts)
{
    if (scanStart >= length)
        return false;
    // Taking bytes out only shortens the data, so length - scanStart bytes can hold it, with the
    // padding after.
    m_bytes.resize(length - scanStart + kPad);
    std::uint64_t used = 0;
    const unsigned char* p = data + scanStart;
    const unsigned char* const end = data + length;
    for (;;) {
        const auto* ff = static_cast<const unsigned char*>(std::memchr(p, 0xFF, std::size_t(end - p)));
        if (!ff)
            return false; // no end marker
        std::memcpy(m_bytes.data() + used, p, std::size_t(ff - p));
        used += std::uint64_t(ff - p);
        // Fill bytes (more 0xFF) may come before a marker or a stuffed zero.
        const unsigned char* q = ff + 1;
        while (q < end && *q == 0xFF)
            ++q;
        if (q >= end)
            return false;
        if (*q == 0) {
            m_bytes[used++] = 0xFF;
        } else if (*q >= 0xD0 && *q <= 0xD7) {
            // Restart markers must come as D0 to D7 in turn: the third must be D2, the ninth D0
            // again.
            if (!restarts || *q - 0xD0 != int(m_restarts.size() % 8))
                return false;
            m_restarts.push_back(used);
        } else if (*q == JPEG_EOI) {
            break;
        } else {
            return false; // another marker: not a single-scan picture as expected
        }
        p = q + 1;
    }
    m_size = used;
    std::fill(m_bytes.begin() + std::ptrdiff_t(used), m_bytes.end(), 0);
    return true;
}

} // namespace tessarine
