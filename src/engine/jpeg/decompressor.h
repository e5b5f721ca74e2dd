#pragma once
// A libjpeg decompress object as Tessarine uses it: the one place where one is made. It carries Tessarine's error
// manager (see JpegErrorManager: each call into libjpeg is made from a small function that sets the jump point
// first) and the memory cap (kMaxPictureBytes: past it libjpeg fails instead of allocating, so a hostile header
// can never make it hold huge buffers), and it is destroyed with its owner.

#include "engine/base/cutfailure.h"
#include "engine/jpeg/jpegerrormanager.h"

#include <QString>

namespace tessarine {

class Pulse;

class Decompressor {
public:
    // Throws CutFailure (too big) when libjpeg cannot even make the object.
    Decompressor();
    ~Decompressor();
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    jpeg_decompress_struct* get() { return &m_cinfo; }
    const jpeg_decompress_struct* get() const { return &m_cinfo; }
    JpegErrorManager* errors() { return &m_errors; }
    const JpegErrorManager& errors() const { return m_errors; }

    // libjpeg's progress monitor beats `pulse` (when not null): for every few rows, and for every row of blocks
    // that a multi-scan file reads before its first row comes out. The pulse must outlive the object.
    void beatWhileDecoding(Pulse* pulse);

    // Whether every component of the frame was named by a scan read so far. libjpeg decodes a component that no
    // scan carries (a multi-scan file whose later scans are missing) as flat grey, without a word. The monitor
    // that beats the pulse notes each scan as libjpeg starts reading it.
    bool everyComponentScanned() const;

    // The failure for what the error manager caught last: CutFailure::tooBig(path) when libjpeg ran out of
    // memory (or of its cap), otherwise CutFailure::unreadable(path, libjpeg's message).
    CutFailure failure(const QString& path) const;

private:
    struct Monitor {
        jpeg_progress_mgr pub;
        Pulse* pulse = nullptr;
        unsigned int scanned = 0; // bit i: component i was in a scan
    };
    static unsigned int componentsOfScan(const jpeg_decompress_struct& cinfo);
    jpeg_decompress_struct m_cinfo;
    JpegErrorManager m_errors;
    Monitor m_monitor;
};

} // namespace tessarine
