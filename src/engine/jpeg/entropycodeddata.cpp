/*
 * Turns a scan's bytes in a file into plain entropy-coded data with restart offsets, a window at a
 * time. start() resets all state. need() and restSound() then call step(), which takes either a
 * run of non-FF bytes or the byte after an FF. That byte goes to marker(), the only place the
 * state leaves Reading. append() and drop() keep every byte past m_size zero, which the padding
 * rule needs.
 */
#include "engine/jpeg/entropycodeddata.h"

#include <algorithm>

#include <jpeglib.h>

namespace tessarine {

void EntropyCodedData::start(std::FILE* file, bool restarts, std::size_t chunkBytes)
{
    m_file = file;
    m_chunk.assign(std::max<std::size_t>(chunkBytes, 1), 0);
    m_next = m_end = 0;
    m_afterFF = false;
    m_fill = false;
    m_restartsAllowed = restarts;
    m_state = State::Reading;
    // The buffer starts as padding only, so bytes() can be read before any data has come.
    m_bytes.assign(kPad, 0);
    m_size = 0;
    m_restarts.clear();
    m_restartCount = 0;
}

bool EntropyCodedData::need(std::uint64_t end)
{
    while (m_size < end && m_state == State::Reading)
        step(true);
    // Once the end marker is read, the data held is all there is, so an end beyond it still counts
    // as met.
    return m_size >= end || m_state == State::Ended;
}

bool EntropyCodedData::restSound()
{
    while (m_state == State::Reading)
        step(false);
    return m_state == State::Ended;
}

void EntropyCodedData::drop(std::uint64_t bytes, std::size_t restarts)
{
    bytes = std::min(bytes, m_size);
    restarts = std::min(restarts, m_restarts.size());
    const auto kept = std::size_t(m_size - bytes);
    std::memmove(m_bytes.data(), m_bytes.data() + bytes, kept);
    // Zeroing the freed tail keeps every byte after the data zero, as reads past the end rely on.
    std::fill(m_bytes.begin() + std::ptrdiff_t(kept), m_bytes.begin() + std::ptrdiff_t(m_size), 0);
    m_size = kept;
    m_restarts.erase(m_restarts.begin(), m_restarts.begin() + std::ptrdiff_t(restarts));
    for (std::uint64_t& at : m_restarts)
        at -= bytes;
}

bool EntropyCodedData::readChunk()
{
    m_next = 0;
    m_end = std::fread(m_chunk.data(), 1, m_chunk.size(), m_file);
    if (m_end > 0)
        return true;
    // The file ends (or cannot be read on) before the scan's end marker.
    m_state = State::Broken;
    return false;
}

void EntropyCodedData::step(bool keep)
{
    if (m_next == m_end && !readChunk())
        return;
    const unsigned char* p = m_chunk.data() + m_next;
    if (m_afterFF) {
        ++m_next;
        if (*p != 0xFF) // more 0xFF bytes are fill before a marker
            marker(*p, keep);
        else
            m_fill = true;
        return;
    }
    const std::size_t left = m_end - m_next;
    // Everything before the next FF is data. The FF itself is skipped, and the byte after it is
    // judged on the next step, which may first read a new chunk.
    const auto* ff = static_cast<const unsigned char*>(std::memchr(p, 0xFF, left));
    const std::size_t run = ff ? std::size_t(ff - p) : left;
    if (keep)
        append(p, run);
    m_next += run;
    if (ff) {
        ++m_next;
        m_afterFF = true;
    }
}

void EntropyCodedData::marker(unsigned char code, bool keep)
{
    const bool fill = m_fill;
    m_afterFF = m_fill = false;
    static const unsigned char stuffed = 0xFF;
    // A stuffed zero after fill bytes is refused, not read as a data byte.
    if (code == 0 && fill) {
        m_state = State::Ambiguous; // FF FF+ 00: read two ways by libjpeg (the header says how)
    } else if (code == 0) {
        if (keep)
            append(&stuffed, 1);
    } else if (code >= 0xD0 && code <= 0xD7) {
        // Restart markers must run RST0 to RST7 and wrap around. After nine restarts, for example,
        // the next must be RST1, since 9 % 8 = 1.
        if (!m_restartsAllowed || code - 0xD0 != int(m_restartCount % 8)) {
            m_state = State::Broken;
            return;
        }
        ++m_restartCount;
        // The offset recorded is that of the next data byte, since the marker itself is not kept.
        if (keep)
            m_restarts.push_back(m_size);
    } else if (code == JPEG_EOI) {
        m_state = State::Ended;
    } else {
        m_state = State::Broken; // another marker: not a single-scan picture as expected
    }
}

// The buffer grows by at least half its size, so appending run after run stays linear overall, and
// the new room is zero.
void EntropyCodedData::append(const unsigned char* data, std::size_t length)
{
    // Everything after the data is zero, the padding included.
    if (m_bytes.size() < m_size + length + kPad)
        m_bytes.resize(std::max<std::size_t>(m_bytes.size() * 3 / 2, m_size + length + kPad), 0);
    std::memcpy(m_bytes.data() + m_size, data, length);
    m_size += length;
}

} // namespace tessarine
