/*
 * Finds the orientation in an EXIF APP1 body by walking the first IFD of its TIFF block with
 * bounds-checked reads, falling back to 1 (as stored) on any parse error. It also builds a small
 * block that carries one orientation, and maps displayed pixels to stored ones.
 */
#include "engine/base/exiforientation.h"

#include <cstdint>
#include <cstring>

namespace tessarine {

namespace {

constexpr std::size_t kExifHeader = 6; // "Exif\0\0"

struct TiffReader {
    const unsigned char* tiff;
    std::size_t length;
    bool bigEndian;

    bool read16(std::size_t at, unsigned& value) const
    {
        // Any read that would pass the end of the TIFF block fails here, which is how every
        // malformed offset below ends in orientation 1.
        if (at + 2 > length)
            return false;
        value = bigEndian ? (unsigned(tiff[at]) << 8 | tiff[at + 1]) : (unsigned(tiff[at + 1]) << 8 | tiff[at]);
        return true;
    }
    bool read32(std::size_t at, std::uint32_t& value) const
    {
        if (at + 4 > length)
            return false;
        const unsigned char* p = tiff + at;
        value = bigEndian ? (std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3])
                          : (std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0]);
        return true;
    }
};

} // namespace

int ExifOrientation(const unsigned char* data, std::size_t length)
{
    // At least 8 bytes after the header are needed for the byte-order mark, the magic number and
    // the first IFD offset read next.
    if (!data || length < kExifHeader + 8 || std::memcmp(data, "Exif\0\0", kExifHeader) != 0)
        return 1;
    TiffReader r{data + kExifHeader, length - kExifHeader, false};
    if (r.tiff[0] == 'M' && r.tiff[1] == 'M')
        r.bigEndian = true;
    else if (!(r.tiff[0] == 'I' && r.tiff[1] == 'I'))
        return 1;
    unsigned magic = 0;
    std::uint32_t ifd = 0;
    if (!r.read16(2, magic) || magic != 42 || !r.read32(4, ifd))
        return 1;
    unsigned entries = 0;
    if (!r.read16(ifd, entries))
        return 1;
    for (unsigned i = 0; i < entries; ++i) {
        // Entries are 12 bytes each and follow the 2-byte count: the third entry (i = 2) of an IFD
        // at 8 starts at 8 + 2 + 24 = 34.
        const std::size_t entry = std::size_t(ifd) + 2 + std::size_t(i) * 12;
        unsigned tag = 0;
        unsigned type = 0;
        if (!r.read16(entry, tag) || !r.read16(entry + 2, type))
            return 1;
        if (tag != 0x0112)
            continue;
        unsigned value = 0;
        // Only a SHORT (type 3) value is accepted; it sits in the value field at offset 8 of the
        // entry.
        if (type != 3 || !r.read16(entry + 8, value))
            return 1;
        return value >= 1 && value <= 8 ? int(value) : 1;
    }
    return 1;
}

QByteArray OrientationExifBlock(int orientation)
{
    const char head[] = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                         0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, char(orientation), 0, 0, 0, 0, 0, 0};
    return QByteArray(head, sizeof head);
}

// Example: orientation 6 on a stored 4 x 3 picture (shown 3 x 4) maps displayed (0, 0) to stored
// (0, 2), because sy = h - 1 - dx.
void StoredPixelOf(int orientation, int dx, int dy, int storedWidth, int storedHeight, int& sx, int& sy)
{
    const int w = storedWidth;
    const int h = storedHeight;
    switch (orientation) {
    case 2: sx = w - 1 - dx; sy = dy; break;
    case 3: sx = w - 1 - dx; sy = h - 1 - dy; break;
    case 4: sx = dx; sy = h - 1 - dy; break;
    case 5: sx = dy; sy = dx; break;
    case 6: sx = dy; sy = h - 1 - dx; break;
    case 7: sx = w - 1 - dy; sy = h - 1 - dx; break;
    case 8: sx = w - 1 - dy; sy = dx; break;
    default: sx = dx; sy = dy; break;
    }
}

} // namespace tessarine
