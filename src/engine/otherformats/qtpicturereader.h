#pragma once
// Reads pictures of other formats (PNG, BMP, GIF and whatever else Qt's image readers know) with Qt.

#include "engine/picture/otherpicture.h"

namespace tessarine {

class QtPictureReader : public OtherPictureReader {
public:
    static const QtPictureReader& instance();
    Result read(QIODevice& device, std::size_t maxBytes, std::shared_ptr<const OtherPicture>& picture) const override;
    QSize displayedSize(QIODevice& device) const override;
};

} // namespace tessarine
