#pragma once
// The libjpeg compress object.

#include "engine/jpeg/jpegerrormanager.h"

namespace tessarine {

// A libjpeg compress object as Tessarine uses it (tiles written by libjpeg): the one place where one is made, with
// Tessarine's error manager and the memory cap, destroyed with its owner (see Decompressor).
class Compressor {
public:
    // Throws CutFailure (too big) when libjpeg cannot even make the object.
    Compressor();
    ~Compressor();
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    jpeg_compress_struct* get() { return &m_cinfo; }
    JpegErrorManager* errors() { return &m_errors; }
    const JpegErrorManager& errors() const { return m_errors; }

private:
    jpeg_compress_struct m_cinfo;
    JpegErrorManager m_errors;
};

} // namespace tessarine
