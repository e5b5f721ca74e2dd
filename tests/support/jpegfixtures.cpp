/*
 * Builds JPEG and PNG test files and reads JPEGs back. writeTestJpeg packs a QImage into tight
 * rows and hands them to compress, which applies the JpegFixtureOptions through libjpeg. The other
 * writers produce lying, truncated or raw files and a fake ICC profile. All JPEG readers go
 * through readJpeg, which fills a JpegFileInfo and, when asked, the decoded samples. In both
 * libjpeg paths a fatal error goes through FixtureError: its longjmp returns to the setjmp in
 * compress or readJpeg. There the libjpeg object is destroyed and false is returned, which the
 * public functions turn into an exception, a null image or valid false.
 */
#include "support/jpegfixtures.h"

#include "engine/base/exiforientation.h"

#include <QColor>
#include <QFile>
#include <QPainter>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

namespace tessarine::test {

namespace {

// libjpeg reports fatal errors through error_exit; it must not return, so it jumps back to the setjmp in the
// function that called libjpeg. Nothing with a destructor lives between that setjmp and libjpeg.
struct FixtureError {
    // Must stay the first member: cinfo->err points at pub, and fixtureErrorExit casts that
    // pointer back to the whole FixtureError to reach jump.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// Replaces libjpeg's error_exit, which would otherwise end the process. The jump makes setjmp
// return 1 and sends control to the cleanup branch.
void fixtureErrorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<FixtureError*>(cinfo->err)->jump, 1);
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

FilePtr openFile(const QString& path, const char* mode)
{
    // encodeName gives the path in the local 8-bit encoding fopen expects. The pointer is null
    // when the file cannot be opened, and FileCloser then never runs.
    return FilePtr(std::fopen(QFile::encodeName(path).constData(), mode));
}

// Only the low byte of orientation is stored. The returned bytes become the payload of a single
// APP1 marker.
QByteArray exifBlock(int orientation)
{
    // "Exif\0\0", a little-endian TIFF header and IFD0 with one entry: Orientation (0x0112, SHORT, 1).
    QByteArray b("Exif\0\0", 6);
    const unsigned char tiff[] = {'I', 'I', 42, 0, 8, 0, 0, 0,                 // header, IFD0 at 8
                                  1, 0,                                        // one entry
                                  0x12, 0x01, 3, 0, 1, 0, 0, 0,                // tag, type SHORT, count 1
                                  static_cast<unsigned char>(orientation), 0, 0, 0, // value
                                  0, 0, 0, 0};                                 // no next IFD
    b.append(reinterpret_cast<const char*>(tiff), sizeof tiff);
    return b;
}

// Runs libjpeg's compressor; false on a libjpeg error. Plain data only between setjmp and the libjpeg calls.
bool compress(FILE* out, const unsigned char* data, int width, int height, int components, const JpegFixtureOptions& o,
              const QByteArray& exif)
{
    jpeg_compress_struct cinfo;
    FixtureError err;
    // The standard error manager is set up first and only its error_exit is replaced, so warnings
    // keep libjpeg's defaults.
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = fixtureErrorExit;
    // Taken a second time, with 1, when fixtureErrorExit jumps back. Destroying the object frees
    // what libjpeg allocated, and the caller sees false.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    // in_color_space must be set before jpeg_set_defaults, which derives the file's colour space
    // and component table from it: RGB input becomes YCbCr, and CMYK stays CMYK.
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : (components == 4 ? JCS_CMYK : JCS_RGB);
    jpeg_set_defaults(&cinfo);
    // jpeg_set_colorspace rebuilds the component table, sampling factors included, so every
    // comp_info change below must come after it.
    if (components == 4 && o.ycck)
        jpeg_set_colorspace(&cinfo, JCS_YCCK);
    if (components == 3 && o.rgb) {
        jpeg_set_colorspace(&cinfo, JCS_RGB);
        // With both JFIF and Adobe markers off, a decoder can tell RGB only from the component ids
        // jpeg_set_colorspace wrote.
        if (o.rgbIdsOnly) {
            cinfo.write_JFIF_header = FALSE;
            cinfo.write_Adobe_marker = FALSE;
        }
    }
    cinfo.arith_code = o.arithmetic ? TRUE : FALSE;
    // Scales the quantisation tables; TRUE limits them to baseline values.
    jpeg_set_quality(&cinfo, o.quality, TRUE);
    // The defaults give luma 2x2, halving chroma both ways (4:2:0). Here 1x1 makes 4:4:4, and v=1
    // alone below gives 2x1 (4:2:2). With both flags set, luma stays 1x1, so 4:4:4 wins.
    if (o.sampling444 && components == 3) {
        cinfo.comp_info[0].h_samp_factor = 1;
        cinfo.comp_info[0].v_samp_factor = 1;
    }
    if (o.sampling422 && components == 3)
        cinfo.comp_info[0].v_samp_factor = 1;
    cinfo.restart_in_rows = o.restartRows;
    if (o.progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_scan_info scans[4] = {};
    // Each scan takes one component over the full spectrum 0..63 with no successive approximation,
    // so the file stays sequential. Assigning scan_info replaces the script
    // jpeg_simple_progression installed, so separateScans overrides progressive.
    if (o.separateScans) {
        for (int c = 0; c < components; ++c) {
            scans[c].comps_in_scan = 1;
            scans[c].component_index[0] = c;
            scans[c].Se = DCTSIZE2 - 1;
        }
        cinfo.scan_info = scans;
        cinfo.num_scans = components;
    }
    // Markers can be written only between jpeg_start_compress and the first scanline.
    jpeg_start_compress(&cinfo, TRUE);
    if (!exif.isEmpty())
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(exif.constData()),
                          static_cast<unsigned>(exif.size()));
    // A profile too large for one marker is split over several APP2 markers.
    if (!o.icc.isEmpty())
        jpeg_write_icc_profile(&cinfo, reinterpret_cast<const JOCTET*>(o.icc.constData()),
                               static_cast<unsigned>(o.icc.size()));
    // data is tightly packed, width*components bytes per row, as writeTestJpeg builds it.
    const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(components);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg's row type is non-const, though the compressor only reads through it.
        JSAMPROW row = const_cast<JSAMPROW>(data + cinfo.next_scanline * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Writes the remaining data and the end marker. The FILE stays open until its FilePtr in the
    // caller closes it.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

QString writeTestJpeg(const QString& path, const QImage& pixels, const JpegFixtureOptions& options)
{
    const int w = pixels.width();
    const int h = pixels.height();
    // grayscale takes precedence over cmyk; with neither set there are three components.
    const int components = options.grayscale ? 1 : (options.cmyk ? 4 : 3);
    std::vector<unsigned char> data(static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(components));
    // Converting once lets any input format be read as 3 bytes per pixel. Converted scanlines may
    // be padded, hence the row-by-row copy into a packed buffer.
    const QImage rgb = pixels.convertToFormat(QImage::Format_RGB888);
    const QImage gray = options.grayscale ? pixels.convertToFormat(QImage::Format_Grayscale8) : QImage();
    size_t i = 0;
    for (int y = 0; y < h; ++y) {
        const uchar* line = options.grayscale ? gray.constScanLine(y) : rgb.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            if (options.grayscale) {
                data[i++] = line[x];
            } else {
                data[i++] = line[3 * x];
                data[i++] = line[3 * x + 1];
                data[i++] = line[3 * x + 2];
                // K is always 255, so C, M and Y hold R, G and B unchanged. decodeJpeg's C*K/255
                // returns them: (200,100,50,255) gives (200*255+127)/255 = 200 for red.
                if (options.cmyk)
                    data[i++] = 255;
            }
        }
    }
    FilePtr out = openFile(path, "wb");
    if (!out)
        throw std::runtime_error("cannot create JPEG fixture");
    // An orientation of 0 or below writes no EXIF marker.
    const QByteArray exif = options.exifOrientation > 0 ? exifBlock(options.exifOrientation) : QByteArray();
    if (!compress(out.get(), data.data(), w, h, components, options, exif))
        throw std::runtime_error("cannot encode JPEG fixture");
    return path;
}

QString writeTestJpeg(const QString& path, int width, int height, const JpegFixtureOptions& options)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // Red rises from 0 to 255 across the picture and green from top to bottom; max(1, ...)
            // keeps a one-pixel-wide or one-pixel-tall picture from dividing by zero. With width
            // 256, x=128 gives 128*255/255 = 128.
            line[3 * x] = static_cast<uchar>(x * 255 / std::max(1, width - 1));
            line[3 * x + 1] = static_cast<uchar>(y * 255 / std::max(1, height - 1));
            // Blue toggles between 128 and 168 in blocks of 7 columns by 5 rows: x=7, y=0 gives
            // (1+0)%2 = 1, so 168.
            line[3 * x + 2] = static_cast<uchar>(128 + ((x / 7 + y / 5) % 2) * 40);
        }
    }
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(250, 240, 30));
    // The shapes scale with the picture, so very small pictures get empty shapes, e.g. width 2
    // gives width/3 = 0.
    painter.drawEllipse(QRect(width / 8, height / 8, width / 3, height / 3));
    painter.setBrush(QColor(20, 30, 160));
    painter.drawRect(QRect(width / 2, height / 2, width / 4, height / 3));
    painter.end();
    return writeTestJpeg(path, image, options);
}

QColor cellColour(int cell)
{
    static const QColor palette[] = {
        QColor(220, 30, 30),  QColor(30, 180, 40),   QColor(30, 60, 220),  QColor(240, 220, 30),
        QColor(200, 40, 200), QColor(30, 200, 210),  QColor(250, 140, 20), QColor(120, 60, 20),
        QColor(20, 20, 20),   QColor(240, 240, 240), QColor(120, 120, 120), QColor(130, 200, 120),
    };
    constexpr int n = static_cast<int>(sizeof palette / sizeof palette[0]);
    // The first twelve cells use fixed, well-separated colours. Later cells step the hue by 47
    // degrees and the value through 60..239: cell 12 gives hue 564%360 = 204 and value 60+444%180
    // = 144.
    if (cell < n)
        return palette[cell];
    return QColor::fromHsv((cell * 47) % 360, 200, 60 + (cell * 37) % 180);
}

bool coloursNear(const QColor& a, const QColor& b, int tolerance)
{
    // Alpha is not compared.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QImage colouredGrid(int width, int height, int rows, int cols)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(Qt::black);
    QPainter painter(&image);
    // Integer division leaves black strips at the right and bottom: width 100 with 3 columns gives
    // cells 33 wide, and column 99 stays black.
    const int cw = width / cols;
    const int ch = height / rows;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            painter.fillRect(QRect(c * cw, r * ch, cw, ch), cellColour(r * cols + c));
    painter.end();
    return image;
}

QString writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A short write fails like a file that cannot be opened.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write fixture file");
    return path;
}

QString writeJpegClaimingSize(const QString& path, int width, int height, const JpegFixtureOptions& options)
{
    // A 16x16 picture keeps the scan data small, whatever size is then claimed.
    writeTestJpeg(path, 16, 16, options);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read fixture");
    QByteArray bytes = f.readAll();
    f.close();
    // Starts past the SOI marker, and i+8 < size keeps every write below in range. A frame header
    // holds FF Cx, a 2-byte length and a precision byte, then height and width as big-endian
    // 16-bit values at offsets 5..8.
    for (int i = 2; i + 8 < bytes.size(); ++i) {
        const uchar marker = static_cast<uchar>(bytes[i + 1]);
        // Only SOF0, SOF1 and SOF2 are matched, so an arithmetic-coded fixture ends in the throw
        // below. Sizes above 65535 keep only their low 16 bits.
        if (static_cast<uchar>(bytes[i]) == 0xFF && (marker == 0xC0 || marker == 0xC1 || marker == 0xC2)) {
            bytes[i + 5] = static_cast<char>((height >> 8) & 0xFF);
            bytes[i + 6] = static_cast<char>(height & 0xFF);
            bytes[i + 7] = static_cast<char>((width >> 8) & 0xFF);
            bytes[i + 8] = static_cast<char>(width & 0xFF);
            return writeBytes(path, bytes);
        }
    }
    throw std::runtime_error("no frame header in fixture");
}

namespace {

// The CRC-32 that closes each PNG chunk, computed bit by bit without a table. It starts from all
// ones and is inverted at the end.
quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : bytes) {
        crc ^= static_cast<uchar>(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

// Most significant byte first, as PNG stores lengths and CRCs: 0x01020304 appends 01 02 03 04.
void appendBigEndian(QByteArray& bytes, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(static_cast<char>((value >> shift) & 0xFF));
}

} // namespace

// The length counts only the data, while the CRC covers the four type letters and the data.
static void appendPngChunk(QByteArray& png, const char* type, const QByteArray& data)
{
    const QByteArray typed = QByteArray(type) + data;
    appendBigEndian(png, static_cast<quint32>(data.size()));
    png.append(typed);
    appendBigEndian(png, crc32(typed));
}

QString writePngClaimingSize(const QString& path, int width, int height)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr;
    appendBigEndian(ihdr, static_cast<quint32>(width));
    appendBigEndian(ihdr, static_cast<quint32>(height));
    ihdr.append(QByteArray("\x08\x02\x00\x00\x00", 5)); // 8 bits, RGB, deflate, no filter, no interlace
    appendPngChunk(png, "IHDR", ihdr);
    appendPngChunk(png, "IDAT", QByteArray::fromHex("789c6360a00c000000400001")); // 64 zero bytes, deflated
    appendPngChunk(png, "IEND", QByteArray());
    return writeBytes(path, png);
}

QString writeTruncatedCopy(const QString& source, const QString& path, qint64 bytes)
{
    QFile f(source);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read fixture");
    // read returns at most bytes bytes, so a shorter source is copied whole.
    return writeBytes(path, f.read(bytes));
}

QByteArray fakeIccProfile(int length)
{
    // The length goes big-endian into the first four bytes. Bytes from 128 on get the pattern
    // (i*7)&0xFF, so a profile that comes back shifted or cut shows in a byte comparison.
    QByteArray icc(length, '\0');
    icc[0] = static_cast<char>((length >> 24) & 0xFF);
    icc[1] = static_cast<char>((length >> 16) & 0xFF);
    icc[2] = static_cast<char>((length >> 8) & 0xFF);
    icc[3] = static_cast<char>(length & 0xFF);
    icc.replace(12, 4, "mntr");
    icc.replace(16, 4, "RGB ");
    icc.replace(36, 4, "acsp");
    for (int i = 128; i < length; ++i)
        icc[i] = static_cast<char>((i * 7) & 0xFF);
    return icc;
}

namespace {

// Reads the header (and optionally the pixels, smoothed or not) of a JPEG. Plain data only across the setjmp.
bool readJpeg(FILE* in, JpegFileInfo* info, std::vector<unsigned char>* pixels, bool unsmoothed = false)
{
    jpeg_decompress_struct cinfo;
    FixtureError err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = fixtureErrorExit;
    // As in compress, valid stays false here. Fields read before the error may already be filled,
    // so callers should check valid first.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, in);
    // Markers are kept only if requested before jpeg_read_header. Saving APP2 lets
    // jpeg_read_icc_profile find the profile, and 0xFFFF keeps whole markers.
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    info->width = static_cast<int>(cinfo.image_width);
    info->height = static_cast<int>(cinfo.image_height);
    info->components = cinfo.num_components;
    info->colorSpace = cinfo.jpeg_color_space;
    info->progressive = cinfo.progressive_mode;
    info->hasAdobe = cinfo.saw_Adobe_marker;
    // The sampling arrays hold four entries, so any further components are not recorded.
    for (int c = 0; c < cinfo.num_components && c < 4; ++c) {
        info->hSampling[c] = cinfo.comp_info[c].h_samp_factor;
        info->vSampling[c] = cinfo.comp_info[c].v_samp_factor;
    }
    // If several Exif APP1 markers appear, the last one sets orientation.
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0) {
            info->hasExif = true;
            info->orientation = ExifOrientation(m->data, m->data_length);
        }
    JOCTET* icc = nullptr;
    unsigned int iccLength = 0;
    // libjpeg allocates the joined profile with malloc; the copy is made before it is freed.
    if (jpeg_read_icc_profile(&cinfo, &icc, &iccLength)) {
        info->icc = QByteArray(reinterpret_cast<const char*>(icc), static_cast<int>(iccLength));
        std::free(icc);
    }
    if (pixels) {
        // Any file that is not CMYK or YCCK decodes to RGB, grayscale included, while CMYK and
        // YCCK come out as 4-component CMYK.
        cinfo.out_color_space = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK ? JCS_CMYK
                                                                                                        : JCS_RGB;
        if (unsmoothed) {
            cinfo.do_fancy_upsampling = FALSE;
            cinfo.dct_method = JDCT_ISLOW;
        }
        jpeg_start_decompress(&cinfo);
        const size_t stride = static_cast<size_t>(cinfo.output_width) * static_cast<size_t>(cinfo.output_components);
        pixels->resize(stride * cinfo.output_height);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = pixels->data() + cinfo.output_scanline * stride;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        // Replaces the file's component count with the output one: a gray file reports 1 from
        // readJpegInfo but 3 once decoded.
        info->components = cinfo.output_components;
        jpeg_finish_decompress(&cinfo);
    }
    jpeg_destroy_decompress(&cinfo);
    // Reached only when no libjpeg error occurred.
    info->valid = true;
    return true;
}

} // namespace

QString testDataPath(const QString& relative)
{
    // Throws, rather than guessing a folder, when the variable is missing or empty.
    const QByteArray root = qgetenv("TESSARINE_TEST_DATA");
    if (root.isEmpty())
        throw std::runtime_error("TESSARINE_TEST_DATA is not set (run the tests through CTest)");
    return QFile::decodeName(root) + QLatin1Char('/') + relative;
}

JpegFileInfo readJpegInfo(const QString& path)
{
    JpegFileInfo info;
    FilePtr in = openFile(path, "rb");
    // A file that cannot be opened yields the default info, with valid false.
    if (in && !readJpeg(in.get(), &info, nullptr))
        info.valid = false;
    return info;
}

bool decodeJpegUnsmoothed(const QString& path, JpegFileInfo& info, QByteArray& samples)
{
    std::vector<unsigned char> pixels;
    FilePtr in = openFile(path, "rb");
    // Reset first so a failure leaves no values from an earlier call. samples stays untouched on
    // failure.
    info = JpegFileInfo();
    if (!in || !readJpeg(in.get(), &info, &pixels, true))
        return false;
    samples = QByteArray(reinterpret_cast<const char*>(pixels.data()), qsizetype(pixels.size()));
    return true;
}

QImage decodeJpeg(const QString& path)
{
    JpegFileInfo info;
    std::vector<unsigned char> pixels;
    FilePtr in = openFile(path, "rb");
    if (!in || !readJpeg(in.get(), &info, &pixels))
        return QImage();
    // QImage rows may be padded, so each row is filled through scanLine while pixels is read
    // straight through.
    QImage image(info.width, info.height, QImage::Format_RGB888);
    size_t i = 0;
    for (int y = 0; y < info.height; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < info.width; ++x) {
            if (info.components == 4) {
                // Multiplying by K undoes the Adobe storage the fixtures use, and +127 rounds to
                // nearest.
                const int k = pixels[i + 3];
                for (int c = 0; c < 3; ++c)
                    line[3 * x + c] = static_cast<uchar>((pixels[i + static_cast<size_t>(c)] * k + 127) / 255);
                i += 4;
            } else {
                for (int c = 0; c < 3; ++c)
                    line[3 * x + c] = pixels[i + static_cast<size_t>(c)];
                i += 3;
            }
        }
    }
    return image;
}

} // namespace tessarine::test
