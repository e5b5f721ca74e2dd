#pragma once
// A JPEG file decoded by libjpeg for the preview: at a reduced DCT scale, with the fast inverse DCT and plain
// chroma upsampling (the preview is averaged down anyway), into B, G, R, X rows whatever the file's colour space.
//
// The file is read in chunks through JpegSource, which looks at the cancel flag before each read. A decode
// stopped that way is no failure: start() answers false, readRows() reads nothing, and cancelled() is true.
// Every failure is thrown as a CutFailure for the file's path (see Decompressor::failure).

#include "engine/jpeg/decompressor.h"
#include "engine/jpeg/jpegsource.h"
#include "services/fileops.h"

#include <QString>

#include <atomic>

namespace tessarine {

class PreviewJpeg {
public:
    // What the preview says of a file it cannot open.
    static constexpr const char* kCannotRead = "The file does not exist or cannot be read.";

    // Opens the file: a regular file only, never a pipe or a device. cancel may be null. Throws CutFailure
    // (unreadable, kCannotRead) when it cannot.
    PreviewJpeg(const QString& path, const std::atomic<bool>* cancel);
    PreviewJpeg(const PreviewJpeg&) = delete;
    PreviewJpeg& operator=(const PreviewJpeg&) = delete;

    // Reads the header and starts decoding at 1/denominator (1, 2, 4 or 8). False when cancelled.
    bool start(int denominator);
    // The decoded size (reduced, as stored, before the EXIF orientation); valid once started.
    int width() const;
    int height() const;
    // True once every row has been read.
    bool finished() const;
    // Reads up to count rows into rows[0..count-1], each at least width() x 4 bytes. Returns the number read.
    int readRows(unsigned char** rows, int count);
    bool cancelled() const { return m_source.cancelled(); }

private:
    // After a libjpeg call failed: throws its CutFailure, unless the cancel flag stopped it.
    void throwUnlessCancelled() const;

    QString m_path;
    FileHandle m_file;
    JpegSource m_source;
    Decompressor m_decompressor; // last: destroyed before the source and the file it reads
};

} // namespace tessarine
