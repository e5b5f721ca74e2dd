#pragma once
// A scan's entropy-coded data, read from its file a chunk at a time and kept ready to be read 64 bits at a time:
// stuffed zero bytes and restart markers taken out, where each restart marker stood kept, and kPad zero bytes after
// what is held so that a read running past it stays inside. Every reader of Huffman-coded scans in Tessarine reads
// through this class, so the rule for the bytes of a scan is written here once, and it is libjpeg's wherever
// libjpeg's reading is one and the same whatever its input buffering:
//
// - FF 00 is one data byte FF;
// - FF (FF)* RSTn is a restart marker (the FF before it are fill), taken only in turn (RST0, RST1, ..., RST7,
//   RST0...) and only when the scan has a restart interval; FF (FF)* EOI ends the scan;
// - any other marker, a restart marker out of turn, or the file's end before EOI stops the data (broken());
// - FF FF+ 00 (fill bytes before a stuffed zero, which no encoder writes) stops it too (ambiguous()): libjpeg's
//   byte-by-byte reading takes it for one data byte FF, while its fast Huffman decoder, which looks ahead
//   several bytes when enough of them are in its input buffer, takes it for a marker, decodes the rest of the unit
//   from zero bits, and hands the unit to the byte-by-byte reading again, which overwrites only the coefficients it
//   reads as non-zero: the others keep what the first reading put there. So what libjpeg decodes depends on how its
//   input was buffered, and such a scan is refused rather than read one way.
//
// Bytes after a unit's last code and before the next marker are kept as data: the readers see them as bits left
// over (HuffmanBlockReader::passRestart() and atEnd() fail), where libjpeg drops them, with a warning only when
// there are more than its look-ahead held.
//
// Only a window of the data is held: the reader asks for more as it goes (need()), and drops what it has read
// and copied (drop()); offsets count from the first byte still held. So however long the scan, what is held is
// the data of the rows being read and a chunk ahead.

#include <cstddef>
#include <cstdint>
#include <cstdio>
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

class EntropyCodedData {
public:
    // Zero bytes after the data: a row's reading may run past its end by up to one coding unit (at most 10 blocks
    // of at most 64 codes of at most 31 bits) before that is noticed, and every read takes 8 bytes.
    static constexpr std::size_t kPad = 4096;

    // Reads the scan from file, from where it stands (the scan's first coded byte), chunkBytes at a time; the file
    // must outlive the data. restarts: whether restart markers may come.
    void start(std::FILE* file, bool restarts, std::size_t chunkBytes);

    // Makes sure the data held reaches offset `end`, or the scan's end marker. False when the file stops being a
    // sound scan's data before that: it ends (or cannot be read) before the end marker, another marker comes
    // first, a restart marker where none may come or out of turn, or fill bytes before a stuffed zero.
    bool need(std::uint64_t end);
    // Reads the rest of the file's scan without keeping it: true when it ends with its end marker, every marker
    // before it in turn (need() would not have failed).
    bool restSound();
    // Drops the first `bytes` bytes of the data held, and the places of the first `restarts` restart markers
    // (which must lie in them); the offsets of what is kept shrink by `bytes`.
    void drop(std::uint64_t bytes, std::size_t restarts);

    // Whether the scan's end marker has been read: then size() is where the scan's data ends.
    bool ended() const { return m_state == State::Ended; }
    // Whether the data stopped at fill bytes before a stuffed zero (FF FF+ 00), which libjpeg reads one way or
    // another depending on its buffering: a picture that holds it must be refused, not decoded by libjpeg.
    bool ambiguous() const { return m_state == State::Ambiguous; }
    // Whether the data stopped before its end marker for any other reason.
    bool broken() const { return m_state == State::Broken; }

    // The data held, then kPad zero bytes.
    const unsigned char* bytes() const { return m_bytes.data(); }
    // Bytes of data held, without the padding.
    std::uint64_t size() const { return m_size; }
    // Where each restart marker held stood: the offset of the data byte after it.
    const std::vector<std::uint64_t>& restarts() const { return m_restarts; }

private:
    enum class State { Reading, Ended, Broken, Ambiguous };

    // Takes in the next piece of the file: a run of data bytes or one marker byte. keep: whether data is kept.
    void step(bool keep);
    void marker(unsigned char code, bool keep);
    void append(const unsigned char* data, std::size_t length);
    bool readChunk();

    std::FILE* m_file = nullptr;
    std::vector<unsigned char> m_chunk; // the file's bytes read and not yet taken in: [m_next, m_end)
    std::size_t m_next = 0;
    std::size_t m_end = 0;
    bool m_afterFF = false; // the last byte taken in was 0xFF: a marker or a stuffed zero follows
    bool m_fill = false;    // and the one before it too
    bool m_restartsAllowed = false;
    State m_state = State::Reading;

    std::vector<unsigned char> m_bytes; // m_size bytes of data, then zeros only
    std::uint64_t m_size = 0;
    std::vector<std::uint64_t> m_restarts;
    std::uint64_t m_restartCount = 0; // every restart marker read, dropped ones included
};

} // namespace tessarine
