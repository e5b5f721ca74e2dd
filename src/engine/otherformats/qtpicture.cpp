/*
 * Wraps a decoded QImage as an OtherPicture and hands out its rows on request. rows() converts to
 * 8-bit gray or 24-bit RGB and carries along the ICC profile when the colour space is valid. It
 * returns a ConvertedRows that owns the converted image, so the scan lines it gives stay valid as
 * long as it lives.
 */
#include "engine/otherformats/qtpicture.h"

#include <QColorSpace>

#include <utility>

namespace tessarine {

namespace {

// The rows of a converted copy of the picture.
class ConvertedRows : public OtherPictureRows {
public:
    ConvertedRows(QImage converted, int components, QByteArray icc)
        : OtherPictureRows(converted.width(), converted.height(), components, std::move(icc)),
          m_converted(std::move(converted))
    {
    }
    const unsigned char* row(int y) const override { return m_converted.constScanLine(y); }

private:
    QImage m_converted;
};

} // namespace

QtPicture::QtPicture(QImage image) : m_image(std::move(image)) {}

std::unique_ptr<OtherPictureRows> QtPicture::rows() const
{
    const bool gray = m_image.isGrayscale();
    QImage converted = m_image.convertToFormat(gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    // A failed conversion yields a null image; the caller then gets nullptr.
    if (converted.isNull())
        return nullptr;
    QByteArray icc;
    if (m_image.colorSpace().isValid())
        icc = m_image.colorSpace().iccProfile();
    // The component count, 1 or 3, matches the format chosen above.
    return std::make_unique<ConvertedRows>(std::move(converted), gray ? 1 : 3, std::move(icc));
}

} // namespace tessarine
