#pragma once
// A picture of a format other than JPEG (PNG, BMP, GIF and whatever else Qt's image readers know), decoded whole
// and turned as displayed, and the reader that makes one.
//
// The engine sees such pictures only through these interfaces. They are implemented with Qt's GUI library
// (engine/otherformats): the window links that in, and the command-line programs load it as a module when they
// first meet such a picture (FindOtherPictureReader), so that they start without Qt's GUI library. Everything here
// is inline, so the module shares no code with the program that loads it but Qt's and the C++ library's.

#include <QByteArray>
#include <QSize>

#include <cstddef>
#include <memory>

class QIODevice;
class QImage;

namespace tessarine {

// An OtherPicture's samples: rows of 8-bit gray (components 1) or RGB (components 3), tightly packed.
class OtherPictureRows {
public:
    OtherPictureRows(int width, int height, int components, QByteArray icc)
        : m_width(width), m_height(height), m_components(components), m_icc(std::move(icc))
    {
    }
    virtual ~OtherPictureRows() = default;
    OtherPictureRows(const OtherPictureRows&) = delete;
    OtherPictureRows& operator=(const OtherPictureRows&) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }
    int components() const { return m_components; }
    // The picture's ICC profile; empty when it has none.
    const QByteArray& icc() const { return m_icc; }
    // Row y (0 <= y < height()), width() * components() bytes.
    virtual const unsigned char* row(int y) const = 0;

private:
    int m_width;
    int m_height;
    int m_components;
    QByteArray m_icc;
};

class OtherPicture {
public:
    virtual ~OtherPicture() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // The decoded picture as Qt holds it, for the window's preview: only code linked with Qt's GUI library calls it.
    virtual const QImage& image() const = 0;
    // Its samples, gray for a gray picture and RGB otherwise; null when there is no memory for them.
    virtual std::unique_ptr<OtherPictureRows> rows() const = 0;
};

class OtherPictureReader {
public:
    enum class Result { Loaded, Failed, TooBig };
    virtual ~OtherPictureReader() = default;
    // Reads the picture from `device` (open, at its start), turned as displayed, into `picture`. TooBig when its
    // header says that it would take more than maxBytes (or more than Qt's own allocation limit); Failed when it
    // cannot be read.
    virtual Result read(QIODevice& device, std::size_t maxBytes, std::shared_ptr<const OtherPicture>& picture) const = 0;
    // The size of the picture in `device` (open, at its start) as read() would turn it, from its header alone,
    // without decoding it; an invalid size when the header does not tell it.
    virtual QSize displayedSize(QIODevice& device) const = 0;
};

// The entry point of the module, a C function of this name returning `const OtherPictureReader*`. The number
// changes with these interfaces, so that a module built against others is never used.
#define TESSARINE_OTHER_PICTURE_ENTRY "tessarine_other_picture_reader_v2"

} // namespace tessarine
