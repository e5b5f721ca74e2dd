#pragma once
// Reads one JPEG file with libjpeg: its header (see JpegHeader) and then its pixels in file order, a few rows at a
// time, in the file's own colour space (grayscale stays grayscale, CMYK and YCCK stay as they are, so their tiles
// need no colour conversion; YCbCr comes as RGB), or its sample planes a row of MCUs at a time.
//
// Every failure is thrown as a CutFailure for the file's path: unreadable (the file, or damaged or cut-short data,
// with libjpeg's message or the system's as detail) or too big (past the memory cap).

#include "engine/base/cutfailure.h"
#include "engine/jpeg/deferredidct.h"
#include "engine/jpeg/jpegheader.h"

#include <QString>
#include <memory>

namespace tessarine {

class Pulse;

class JpegDecoder {
public:
    JpegDecoder();
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    // Beats `pulse` (see Pulse) while decoding, also inside long whole-picture decodes; set before open().
    void setPulse(Pulse* pulse) { m_pulse = pulse; }
    // True when the file is a regular file that starts with the JPEG start marker (FF D8): whatever does is
    // decoded as a JPEG, so libjpeg's own checks judge it. Never throws.
    static bool looksLikeJpeg(const QString& path);

    // Decodes the whole file to its sample planes, keeping nothing; returns when libjpeg finds it sound, throws
    // CutFailure when not. pulse (may be null) beats meanwhile.
    static void checkWhole(const QString& path, Pulse* pulse = nullptr);

    // Opens the file (only a regular file: never a pipe or a device) and reads its header and markers.
    void open(const QString& path);
    const JpegHeader& header() const { return m_header; }

    // Chroma upsampled by repeating samples (no smoothing across them) and no block smoothing, from start() on:
    // then the pixels of a block-aligned part of a picture decode alike whether alone or in the whole picture,
    // as lossless tiles are checked. Off at first.
    void setPlainUpsampling(bool on) { m_plainUpsampling = on; }
    // Starts decoding; rows then come in outputColorSpace(), components() samples per pixel.
    void start() { startDecoding(false); }
    // Starts decoding to the file's own sample planes (no upsampling, no colour conversion): each readPlanes()
    // gives one row of MCUs, vSampling(c) x 8 rows of component c, each planeWidth(c) samples wide.
    void startPlanes() { startDecoding(true); }
    int planeWidth(int component) const;
    // planes[c][i] receive the rows. Returns the image rows (full-size) the call covered (0 past the end).
    int readPlanes(unsigned char*** planes);
    // After startPlanes(): from now on readPlanes() leaves the inverse DCT of the blocks it decodes to whoever
    // transforms the blocks that takeBlocks() hands out (see DeferredIdct), when the picture allows it (returns
    // whether it does). The rows given to readPlanes() hold their samples only once their blocks are transformed.
    // Blocks are transformed with the decompressor's tables: a failure then keeps the decompressor (it decodes
    // nothing more), and the owner transforms no block after close(), open() or the decoder's end.
    bool deferTransforms();
    void takeBlocks(DeferredIdct::Blocks& blocks);
    int outputColorSpace() const;
    int components() const;
    // Reads up to count rows into rows[0..count-1] (each at least width x components bytes). Returns the number
    // read (fewer only at the end of the picture).
    int readRows(unsigned char** rows, int count);
    // Stops decoding early (rows that are not needed are never decoded) and closes the file.
    void close();

private:
    struct State;
    void startDecoding(bool planes);
    [[noreturn]] void fail();
    [[noreturn]] void failWith(const char* message);
    void endAfterFailure();
    std::unique_ptr<State> m_state;
    JpegHeader m_header;
    QString m_path;
    Pulse* m_pulse = nullptr;
    bool m_plainUpsampling = false;
};

} // namespace tessarine
