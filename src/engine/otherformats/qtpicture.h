#pragma once
// A picture of another format as Qt's image readers decoded it.

#include "engine/picture/otherpicture.h"

#include <QImage>

namespace tessarine {

class QtPicture : public OtherPicture {
public:
    // `image` is not null.
    explicit QtPicture(QImage image);

    int width() const override { return m_image.width(); }
    int height() const override { return m_image.height(); }
    const QImage& image() const override { return m_image; }
    std::unique_ptr<OtherPictureRows> rows() const override;

private:
    QImage m_image;
};

} // namespace tessarine
