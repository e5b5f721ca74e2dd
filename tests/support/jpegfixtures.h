#pragma once
// JPEG fixtures made in code, for every test that needs real JPEG files: written with libjpeg, so their colour
// space, sampling, progressive mode, EXIF orientation and ICC profile are exactly what the test asks for.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace tessarine::test {

struct JpegFixtureOptions {
    int quality = 92;
    bool grayscale = false;   // one component
    bool sampling444 = false; // YCbCr without subsampling (default 4:2:0)
    bool sampling422 = false; // YCbCr with chroma halved across only
    int restartRows = 0;      // a restart marker after every this many rows of coding units (0: none)
    bool progressive = false;
    bool separateScans = false; // sequential, each component in a scan of its own (no interleaved scan)
    bool cmyk = false;        // Adobe CMYK, inverted as Photoshop writes it; pixel (R,G,B) is stored as (R,G,B,255)
    bool ycck = false;        // with cmyk: the file holds YCCK (Adobe transform 2) instead of plain CMYK
    bool rgb = false;         // RGB samples as they are (Adobe transform 0, as `cjpeg -rgb` writes)
    bool rgbIdsOnly = false;  // with rgb: no JFIF and no Adobe marker, only the component ids 'R', 'G', 'B' say RGB
    bool arithmetic = false;  // arithmetic coding instead of Huffman
    int exifOrientation = 0;  // 1..8 writes an EXIF block with that orientation (and a small thumbnail-free IFD)
    QByteArray icc;           // written as APP2 ICC_PROFILE markers when not empty
};

// Writes pixels (any format; converted to RGB or gray) as a JPEG. Returns path; QFAIL-free: throws
// std::runtime_error when the file cannot be written.
QString writeTestJpeg(const QString& path, const QImage& pixels, const JpegFixtureOptions& options = {});
// A w x h picture: a smooth colour gradient with a few hard-edged shapes.
QString writeTestJpeg(const QString& path, int width, int height, const JpegFixtureOptions& options = {});
// A picture of rows x cols flat cells, each in its own clearly different colour (cellColour).
QImage colouredGrid(int width, int height, int rows, int cols);
QColor cellColour(int cell);
// True when every channel of a differs from b's by at most tolerance.
bool coloursNear(const QColor& a, const QColor& b, int tolerance = 12);

// A small valid JPEG whose frame header claims width x height pixels (its scan data is far too short for that).
QString writeJpegClaimingSize(const QString& path, int width, int height, const JpegFixtureOptions& options = {});
// A PNG file whose header claims width x height pixels (no pixel data follows).
QString writePngClaimingSize(const QString& path, int width, int height);
// A copy of the first `bytes` bytes of a file.
QString writeTruncatedCopy(const QString& source, const QString& path, qint64 bytes);
// A file with exactly these bytes.
QString writeBytes(const QString& path, const QByteArray& bytes);
// A recognisable fake ICC profile of the given length (header with size and 'acsp' signature).
QByteArray fakeIccProfile(int length = 560);

// A file below tests/data (the folder CTest names in TESSARINE_TEST_DATA).
QString testDataPath(const QString& relative);

// What a JPEG file holds, read with libjpeg.
struct JpegFileInfo {
    bool valid = false;
    int width = 0;
    int height = 0;
    int components = 0;
    int colorSpace = 0;        // J_COLOR_SPACE of the file
    int hSampling[4] = {};
    int vSampling[4] = {};
    bool progressive = false;
    bool hasExif = false;      // an APP1 "Exif" marker
    bool hasAdobe = false;     // an APP14 "Adobe" marker
    int orientation = 1;       // the EXIF orientation, 1 when there is none
    QByteArray icc;            // the ICC profile, "" when none
};
JpegFileInfo readJpegInfo(const QString& path);
// Decodes a JPEG with libjpeg into RGB (CMYK converted the way Adobe-inverted files are meant: R = C*K/255).
// A null image when it cannot be decoded.
QImage decodeJpeg(const QString& path);
// Decodes a JPEG as `djpeg -nosmooth` does (no fancy upsampling, the accurate integer inverse DCT) into RGB, or
// CMYK for CMYK and YCCK files: the samples row after row, as stored. False when it cannot be decoded.
bool decodeJpegUnsmoothed(const QString& path, JpegFileInfo& info, QByteArray& samples);

} // namespace tessarine::test
