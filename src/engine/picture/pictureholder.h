#pragma once
// A picture holder: the picture box that the quality estimate reads, and the base of the cutter. It holds at most
// one picture; loading a new one (LoadPictureInto) empties it first.
//
// A JPEG is held by its header only (path, size, EXIF orientation): its pixels are decoded when the cutter writes
// the tiles, band by band, so the picture is decoded once per job and the estimate never decodes it. Other
// formats (PNG, BMP, GIF) are held decoded, already turned as they are displayed.

#include "engine/picture/otherpicture.h"

#include <QString>

#include <memory>

namespace tessarine {

class PictureHolder {
public:
    enum class Kind { Empty, Jpeg, Image };

    PictureHolder() = default;
    PictureHolder(const PictureHolder&) = default;
    PictureHolder& operator=(const PictureHolder&) = default;
    virtual ~PictureHolder();

    bool holdsPicture() const { return m_kind != Kind::Empty; }
    Kind kind() const { return m_kind; }
    // The displayed size in pixels (after the EXIF orientation); 0 when empty.
    int width() const { return m_width; }
    int height() const { return m_height; }
    // The file the picture came from; "" when empty.
    QString path() const { return m_path; }
    // EXIF orientation of a held JPEG, 1..8 (1 when it has none, or for other formats).
    int exifOrientation() const { return m_orientation; }
    // The decoded picture of Kind::Image (turned as displayed); null otherwise.
    const OtherPicture* picture() const { return m_picture.get(); }

    void clear();
    // Holds a JPEG by its header: displayed size and EXIF orientation (1..8).
    void holdJpeg(const QString& path, int displayedWidth, int displayedHeight, int orientation);
    // Holds a decoded picture of another format. A null picture leaves the holder empty.
    void holdImage(const QString& path, std::shared_ptr<const OtherPicture> picture);

private:
    Kind m_kind = Kind::Empty;
    QString m_path;
    int m_width = 0;
    int m_height = 0;
    int m_orientation = 1;
    std::shared_ptr<const OtherPicture> m_picture;
};

} // namespace tessarine
