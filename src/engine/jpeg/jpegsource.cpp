/*
 * Feeds libjpeg from memory or from an open file, one chunk per fill_input_buffer call, through
 * the jpeg_source_mgr at the start of JpegSource. fill is the single path for new data. It
 * suspends when asked, beats the pulse and checks for cancellation. Then it hands over the next
 * chunk or, past the end, warns of a premature end.
 */
#include "engine/jpeg/jpegsource.h"

#include "engine/base/pulse.h"

#include <jerror.h>

#include <algorithm>
#include <utility>

namespace tessarine {

namespace {

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

} // namespace

JpegSource::JpegSource(const unsigned char* data, std::size_t length, std::size_t chunkBytes)
    : m_data(data), m_length(length), m_chunk(std::max<std::size_t>(chunkBytes, 1))
{
}

JpegSource::JpegSource(std::FILE* file, std::size_t chunkBytes)
    : m_file(file), m_buffer(std::max<std::size_t>(chunkBytes, 1)), m_chunk(m_buffer.size())
{
}

void JpegSource::attachTo(jpeg_decompress_struct* cinfo)
{
    m_pub.init_source = initSource;
    m_pub.fill_input_buffer = fillInput;
    m_pub.skip_input_data = skipInput;
    m_pub.resync_to_restart = jpeg_resync_to_restart;
    m_pub.term_source = termSource;
    m_pub.next_input_byte = nullptr;
    m_pub.bytes_in_buffer = 0;
    cinfo->src = &m_pub;
}

JpegSource* JpegSource::of(j_decompress_ptr cinfo)
{
    // m_pub is the first member of a standard-layout class.
    return reinterpret_cast<JpegSource*>(cinfo->src);
}

boolean JpegSource::fillInput(j_decompress_ptr cinfo)
{
    return of(cinfo)->fill(cinfo) ? TRUE : FALSE;
}

bool JpegSource::fill(j_decompress_ptr cinfo)
{
    // m_suspendNext is set by the previous successful fill. So from memory every other call
    // answers "no data", and libjpeg returns to its caller with the unread bytes still in place.
    if (m_suspending && m_suspendNext) {
        m_suspendNext = false;
        return false;
    }
    if (m_pulse)
        m_pulse->beat();
    if (m_cancel && m_cancel->load(std::memory_order_relaxed)) {
        m_cancelled = true;
        ERREXIT(cinfo, JERR_FILE_READ);
    }
    std::size_t n = 0;
    if (m_file) {
        n = std::fread(m_buffer.data(), 1, m_buffer.size(), m_file);
        m_pub.next_input_byte = m_buffer.data();
    } else if (m_offset < m_length) {
        // From memory the chunk points into the caller's bytes: 40000 bytes read 16384 at a time
        // give 16384, 16384 and 7232, then 0.
        n = std::min(m_chunk, m_length - m_offset);
        m_pub.next_input_byte = m_data + m_offset;
        m_offset += n;
    }
    if (n == 0) {
        // The data ends before the picture does: a warning the error manager takes as damage.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        m_pub.next_input_byte = kEndOfImage;
        n = sizeof kEndOfImage;
    }
    m_pub.bytes_in_buffer = n;
    m_suspendNext = m_suspending && !m_file;
    return true;
}

void JpegSource::skipInput(j_decompress_ptr cinfo, long count)
{
    JpegSource* src = of(cinfo);
    // Skipping may not suspend.
    const bool suspending = std::exchange(src->m_suspending, false);
    // Each fill replaces the buffer, so the bytes it held are counted off first. Skipping 100 with
    // 30 left fills once and, if that chunk holds 70 or more, steps 70 bytes into it.
    while (count > long(src->m_pub.bytes_in_buffer)) {
        count -= long(src->m_pub.bytes_in_buffer);
        src->fill(cinfo);
    }
    if (count > 0) {
        src->m_pub.next_input_byte += count;
        src->m_pub.bytes_in_buffer -= std::size_t(count);
    }
    src->m_suspending = suspending;
}

} // namespace tessarine
