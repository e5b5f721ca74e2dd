#include "engine/picture/pictureholder.h"

namespace tessarine {

PictureHolder::~PictureHolder() = default;

void PictureHolder::clear()
{
    m_kind = Kind::Empty;
    m_path.clear();
    m_width = 0;
    m_height = 0;
    m_orientation = 1;
    m_image = QImage();
}

void PictureHolder::holdJpeg(const QString& path, int displayedWidth, int displayedHeight, int orientation)
{
    clear();
    m_kind = Kind::Jpeg;
    m_path = path;
    m_width = displayedWidth;
    m_height = displayedHeight;
    m_orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
}

void PictureHolder::holdImage(const QString& path, const QImage& image)
{
    clear();
    if (image.isNull())
        return;
    m_kind = Kind::Image;
    m_path = path;
    m_width = image.width();
    m_height = image.height();
    m_image = image;
}

} // namespace tessarine
