/*
 * Holds at most one picture: each hold method clears every field first, so nothing from the
 * previous picture survives into the next.
 */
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
    m_picture.reset();
}

void PictureHolder::holdJpeg(const QString& path, int displayedWidth, int displayedHeight, int orientation)
{
    clear();
    m_kind = Kind::Jpeg;
    m_path = path;
    m_width = displayedWidth;
    m_height = displayedHeight;
    // Any orientation outside 1..8 is stored as 1, the unturned one.
    m_orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
}

void PictureHolder::holdImage(const QString& path, std::shared_ptr<const OtherPicture> picture)
{
    clear();
    // Returning right after clear() leaves Kind::Empty, so holdsPicture() is false for a null
    // picture.
    if (!picture)
        return;
    m_kind = Kind::Image;
    m_path = path;
    m_width = picture->width();
    m_height = picture->height();
    m_picture = std::move(picture);
}

} // namespace tessarine
