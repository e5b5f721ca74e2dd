#pragma once
// The one libjpeg data source of Tessarine: it hands libjpeg a picture's bytes, from memory or from an open file,
// a chunk at a time. Between chunks it beats a pulse and looks at a cancel flag (a cancelled read fails as a
// file-read error, with cancelled() set). A picture whose data stops before its end gets a made-up end marker
// after libjpeg's premature-end warning, which Tessarine's error manager makes fatal: a picture cut short is never
// read as if it were whole.
//
// From memory it can also suspend libjpeg after each chunk (fill answers "no data yet" once), so that a reader
// that is not a scan decoder (jpeg_read_coefficients) comes back between chunks; the bytes not yet consumed stay
// in place, as libjpeg's suspension rules require.


#include <atomic>
#include <cstddef>
#include <cstdio>
#include <vector>

#include <cstddef>
#include <cstdio>
#include <jpeglib.h> // after the two it needs

namespace tessarine {

class Pulse;

class JpegSource {
public:
    // Reads data[0, length), which must outlive the source, in chunks of chunkBytes.
    JpegSource(const unsigned char* data, std::size_t length, std::size_t chunkBytes);
    // Reads the open file from where it stands, chunkBytes at a time; the file must outlive the source.
    JpegSource(std::FILE* file, std::size_t chunkBytes);
    JpegSource(const JpegSource&) = delete;
    JpegSource& operator=(const JpegSource&) = delete;

    // Hands the source to the decompress object; it must outlive its use there.
    void attachTo(jpeg_decompress_struct* cinfo);

    void setPulse(Pulse* pulse) { m_pulse = pulse; }
    void setCancelFlag(const std::atomic<bool>* cancel) { m_cancel = cancel; }
    // From memory only: suspend libjpeg after every chunk while on.
    void setSuspending(bool suspending) { m_suspending = suspending; }

    bool cancelled() const { return m_cancelled; }
    // Bytes of the memory handed to libjpeg so far (from memory only).
    std::size_t offset() const { return m_offset; }

private:
    static JpegSource* of(j_decompress_ptr cinfo);
    static void initSource(j_decompress_ptr) {}
    static boolean fillInput(j_decompress_ptr cinfo);
    static void skipInput(j_decompress_ptr cinfo, long count);
    static void termSource(j_decompress_ptr) {}
    bool fill(j_decompress_ptr cinfo);

    jpeg_source_mgr m_pub{}; // first: libjpeg's cinfo->src points here
    const unsigned char* m_data = nullptr;
    std::size_t m_length = 0;
    std::size_t m_offset = 0;
    std::FILE* m_file = nullptr;
    std::vector<JOCTET> m_buffer; // file chunks
    std::size_t m_chunk;
    Pulse* m_pulse = nullptr;
    const std::atomic<bool>* m_cancel = nullptr;
    bool m_cancelled = false;
    bool m_suspending = false;
    bool m_suspendNext = false;
};

} // namespace tessarine
