#pragma once
// What planning a cut needs to know of a JPEG before it is cut, read from its header alone: the stored size, the
// block grid lossless cuts fall on, the EXIF orientation, and the quality it was saved at. For the front doors
// that plan their grids and names before a cutter opens the picture; they never set up libjpeg themselves.

#include <QSize>
#include <QString>

#include <optional>

namespace tessarine {

struct JpegLayout {
    QSize stored;       // before the EXIF orientation
    QSize unit;         // one coding unit (iMCU), stored
    int orientation = 1; // EXIF orientation, 1..8
};

// The layout of the JPEG file at path; nothing when it is no JPEG or its header cannot be read.
std::optional<JpegLayout> ReadJpegLayout(const QString& path);

// The quality the JPEG file at path was saved at, read from its quantisation tables (see SourceQuality); nothing
// when it is no JPEG, cannot be read, or holds no tables.
std::optional<int> SavedJpegQuality(const QString& path);

} // namespace tessarine
