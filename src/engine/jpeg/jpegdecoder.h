#pragma once
// Reads one JPEG file with libjpeg: its header (size, colour space, sampling, progressive mode, EXIF orientation,
// ICC profile) and then its pixels in file order, a few rows at a time, in the file's own colour space (grayscale
// stays grayscale, CMYK and YCCK stay as they are, so their tiles need no colour conversion; YCbCr comes as RGB).

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <memory>

namespace tessarine {

class Pulse;

struct JpegHeader {
    int width = 0;              // stored size, before the EXIF orientation
    int height = 0;
    int components = 0;
    int colorSpace = 0;         // J_COLOR_SPACE of the file
    int hSampling[4] = {};
    int vSampling[4] = {};
    bool progressive = false;
    int orientation = 1;        // EXIF orientation, 1..8
    QByteArray icc;             // ICC profile, "" when none
    // Bytes the decoder would hold for the whole picture's coefficients (multi-scan files need them all).
    std::size_t coefficientBytes() const;
};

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

    // Decodes the whole file to its sample planes, keeping nothing: "" when libjpeg finds it sound, else why not.
    // pulse (may be null) beats meanwhile.
    static QString checkWhole(const QString& path, Pulse* pulse = nullptr);

    // Opens the file (only a regular file: never a pipe or a device) and reads its header and markers. False with
    // error() on failure.
    bool open(const QString& path);
    const JpegHeader& header() const { return m_header; }

    // Starts decoding; rows then come in outputColorSpace(), components() samples per pixel.
    bool start() { return startDecoding(false); }
    // Starts decoding to the file's own sample planes (no upsampling, no colour conversion): each readPlanes()
    // gives one row of MCUs, vSampling(c) x 8 rows of component c, each planeWidth(c) samples wide.
    bool startPlanes() { return startDecoding(true); }
    int planeWidth(int component) const;
    // planes[c][i] receive the rows. Returns the image rows (full-size) the call covered, or -1 on a failure.
    int readPlanes(unsigned char*** planes);
    int outputColorSpace() const;
    int components() const;
    // Reads up to count rows into rows[0..count-1] (each at least width x components bytes). Returns the number
    // read (fewer only at the end of the picture), or -1 on a failure (see error()).
    int readRows(unsigned char** rows, int count);
    // Stops decoding early (rows that are not needed are never decoded) and closes the file.
    void close();

    QString error() const { return m_error; }
    bool outOfMemory() const { return m_outOfMemory; }

private:
    struct State;
    bool startDecoding(bool planes);
    bool failed();
    bool failedWith(const char* message);
    std::unique_ptr<State> m_state;
    JpegHeader m_header;
    QString m_error;
    bool m_outOfMemory = false;
    Pulse* m_pulse = nullptr;
};

} // namespace tessarine
