#include "engine/picture/pictureloader.h"

#include "engine/base/cutfailure.h"
#include "engine/base/exiforientation.h"
#include "engine/base/picturelimits.h"
#include "engine/jpeg/jpegdecoder.h"
#include "engine/picture/otherpicturereaders.h"
#include "services/fileops.h"

#include <QFile>

#include <new>

namespace tessarine {

namespace {

const char* const kNotAPicture = "Not a picture, or a damaged one.";

// A JPEG is held by its header: the pixels are decoded once, band by band, when the tiles are written.
void loadJpegHeader(PictureHolder& holder, const QString& path)
{
    JpegDecoder decoder;
    decoder.open(path);
    const JpegHeader& h = decoder.header();
    if (h.width <= 0 || h.height <= 0 || h.components <= 0)
        throw CutFailure::unreadable(path, QString::fromUtf8(kNotAPicture));
    // Pictures that cannot be streamed must fit in memory whole: multi-scan (progressive) files hold all their
    // coefficients, and turned pictures are decoded whole before they are cut.
    if (h.progressive && h.coefficientBytes() > kMaxPictureBytes)
        throw CutFailure::tooBig(path);
    const std::size_t pixelBytes = std::size_t(h.width) * std::size_t(h.height) * std::size_t(h.components);
    if (!OrientationKeepsRowOrder(h.orientation) && pixelBytes > kMaxPictureBytes)
        throw CutFailure::tooBig(path);
    const bool turned = OrientationSwapsAxes(h.orientation);
    holder.holdJpeg(path, turned ? h.height : h.width, turned ? h.width : h.height, h.orientation);
}

quint32 le16(const QByteArray& b, qsizetype at)
{
    return quint32(uchar(b[at])) | quint32(uchar(b[at + 1])) << 8;
}

quint32 le32(const QByteArray& b, qsizetype at)
{
    return le16(b, at) | le16(b, at + 2) << 16;
}

// True when a GIF's first picture is whole: every block up to the end of its image data is there, down to the
// zero-length block that closes the data. (Qt's reader hands out a picture cut short as if it were complete.)
bool gifIsComplete(const QByteArray& b)
{
    qsizetype at = 13;
    if (b.size() < at)
        return false;
    if (uchar(b[10]) & 0x80)
        at += 3 * (qsizetype(1) << ((uchar(b[10]) & 7) + 1)); // global colour table
    // Skips data sub-blocks (a length byte, then that many bytes) up to and including the closing empty one.
    const auto skipSubBlocks = [&b](qsizetype& pos) {
        while (pos < b.size()) {
            const int length = uchar(b[pos++]);
            if (length == 0)
                return true;
            pos += length;
        }
        return false;
    };
    while (at < b.size()) {
        const uchar kind = uchar(b[at++]);
        if (kind == 0x21) { // extension: label, then sub-blocks
            ++at;
            if (!skipSubBlocks(at))
                return false;
        } else if (kind == 0x2C) { // image descriptor, local colour table, LZW code size, image data
            if (at + 9 > b.size())
                return false;
            const uchar flags = uchar(b[at + 8]);
            at += 9;
            if (flags & 0x80)
                at += 3 * (qsizetype(1) << ((flags & 7) + 1));
            ++at;
            return at < b.size() && skipSubBlocks(at);
        } else {
            return false; // the trailer or a damaged block before any picture
        }
    }
    return false;
}

// True when a BMP holds all the pixel data its header announces: every row of an uncompressed bitmap, or an
// RLE bitmap's data up to its end-of-bitmap code. (Qt's reader fills what is missing with black.) Only an RLE
// bitmap is read whole; the file is at its start.
bool bmpIsComplete(QFile& file)
{
    QByteArray b = file.read(64);
    if (b.size() < 26)
        return false;
    const quint32 offset = le32(b, 10);
    const quint32 headerSize = le32(b, 14);
    qint64 width = 0, height = 0;
    quint32 bits = 0, compression = 0;
    if (headerSize == 12) {
        width = le16(b, 18);
        height = le16(b, 20);
        bits = le16(b, 24);
    } else {
        if (b.size() < 34)
            return false;
        width = qint32(le32(b, 18));
        height = qint32(le32(b, 22));
        bits = le16(b, 28);
        compression = le32(b, 30);
    }
    if (compression == 1 || compression == 2) { // RLE8, RLE4: pairs of bytes up to the end-of-bitmap code 0 1
        b += file.readAll();
        for (qint64 at = offset; at + 1 < b.size();) {
            const uchar count = uchar(b[at]);
            const uchar code = uchar(b[at + 1]);
            at += 2;
            if (count != 0 || code == 0)
                continue; // a run, or the end of a line
            if (code == 1)
                return true;
            if (code == 2) {
                at += 2; // a move right and down
                continue;
            }
            const qint64 bytes = compression == 1 ? code : (code + 1) / 2; // literal pixels, padded to a word
            at += bytes + (bytes & 1);
        }
        return false;
    }
    const qint64 rowBytes = (width * qint64(bits) + 31) / 32 * 4;
    return qint64(offset) + rowBytes * qAbs(height) <= file.size();
}

// True when an XBM's array of bits is closed: a file cut short lacks the closing brace.
bool xbmIsComplete(const QByteArray& b)
{
    const qsizetype open = b.indexOf('{');
    return open >= 0 && b.indexOf('}', open) > open;
}

// Qt's readers refuse a PNG, ICO, PPM or XPM file that is cut short, but hand out whatever part of a GIF, BMP or
// XBM picture they could read. Those three are checked here for their whole data.
bool wholePictureIsThere(QFile& file)
{
    if (!file.seek(0))
        return false;
    const QByteArray head = file.peek(16);
    if (head.startsWith("BM"))
        return bmpIsComplete(file);
    if (head.startsWith("GIF8"))
        return gifIsComplete(file.readAll());
    if (head.startsWith("#define"))
        return xbmIsComplete(file.readAll());
    return true;
}

// PNG, BMP, GIF and whatever else Qt's image readers know, turned as displayed. A picture that a reader could
// read only in part is no picture: it is refused like any damaged file.
void loadImage(PictureHolder& holder, const QString& path, QFile& file)
{
    const OtherPictureReader* reader = FindOtherPictureReader();
    if (!reader)
        throw CutFailure::unreadable(path, QString::fromUtf8(kNotAPicture));
    std::shared_ptr<const OtherPicture> picture;
    switch (reader->read(file, kMaxPictureBytes, picture)) {
    case OtherPictureReader::Result::TooBig:
        throw CutFailure::tooBig(path);
    case OtherPictureReader::Result::Failed:
        throw CutFailure::unreadable(path, QString::fromUtf8(kNotAPicture));
    case OtherPictureReader::Result::Loaded:
        break;
    }
    if (!picture || !wholePictureIsThere(file))
        throw CutFailure::unreadable(path, QString::fromUtf8(kNotAPicture));
    holder.holdImage(path, std::move(picture));
}

// Whatever starts with the JPEG start marker is read as a JPEG, so libjpeg's own checks judge it.
bool startsAsJpeg(QFile& file)
{
    const QByteArray start = file.peek(2);
    return start.size() == 2 && uchar(start[0]) == 0xFF && uchar(start[1]) == 0xD8;
}

} // namespace

void LoadPicture(PictureHolder& holder, const QString& path)
{
    try {
        holder.clear();
        // Only a regular file is opened: a pipe or device named in the list must never hang the load or act.
        QFile file;
        if (!OpenRegularFile(file, path))
            throw CutFailure::unreadable(path, QStringLiteral("The file does not exist or cannot be read."));
        if (startsAsJpeg(file))
            loadJpegHeader(holder, path);
        else
            loadImage(holder, path, file);
        if (!holder.holdsPicture())
            throw CutFailure::unreadable(path, QString::fromUtf8(kNotAPicture));
    } catch (const CutFailure& failure) {
        holder.clear();
        // Too big in any way (libjpeg's memory cap, or no memory even for its object) is said in one way.
        if (failure.cause() == CutFailure::Cause::TooBig)
            throw CutFailure::tooBig(path, failure.detail());
        throw;
    } catch (const std::bad_alloc&) {
        holder.clear();
        throw CutFailure::tooBig(path);
    } catch (...) {
        holder.clear();
        throw CutFailure::unreadable(path, QString::fromUtf8(kNotAPicture));
    }
}

bool LoadPictureInto(PictureHolder& holder, const QString& path)
{
    try {
        LoadPicture(holder, path);
    } catch (const CutFailure&) {
        return false;
    }
    return true;
}

QSize ReadDisplayedSize(const QString& path)
{
    try {
        QFile file;
        if (!OpenRegularFile(file, path))
            return {};
        if (!startsAsJpeg(file)) {
            const OtherPictureReader* reader = FindOtherPictureReader();
            if (!reader)
                return {};
            const QSize size = reader->displayedSize(file);
            if (size.isValid())
                return size;
        }
    } catch (...) {
        return {};
    }
    PictureHolder holder;
    if (!LoadPictureInto(holder, path))
        return {};
    return {holder.width(), holder.height()};
}

} // namespace tessarine
