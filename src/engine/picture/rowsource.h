#pragma once
// The rows of a held picture as displayed (EXIF orientation applied), top to bottom, in the sample layout the
// tiles are written in. A JPEG kept in row order (orientation 1 or 2) is decoded as the rows are asked for, so
// only the rows in hand take memory; a turned JPEG is decoded whole first; another format's picture is already
// decoded in its holder.

#include "engine/picture/pictureholder.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace tessarine {

class Pulse;

class RowSource {
public:
    virtual ~RowSource();

    // Opens the holder's picture. Throws CutFailure for the holder's path: unreadable (damaged, cut short, not
    // there, nothing held) or too big (it would not fit in memory). A JPEG's decoder beats `pulse` (when not null)
    // while it decodes, also while a turned JPEG is decoded whole.
    static std::unique_ptr<RowSource> open(const PictureHolder& holder, Pulse* pulse = nullptr);

    int width() const { return m_width; }
    int height() const { return m_height; }
    int components() const { return m_components; }
    int colorSpace() const { return m_colorSpace; } // J_COLOR_SPACE of the rows
    int hSampling(int c) const { return m_hSampling[c]; }
    int vSampling(int c) const { return m_vSampling[c]; }
    const QByteArray& icc() const { return m_icc; }
    std::size_t rowBytes() const { return std::size_t(m_width) * std::size_t(m_components); }

    // Reads the next count rows into rows[i] (rowBytes() each). Returns the number read, fewer only at the end of
    // the picture; throws CutFailure when the picture cannot be read.
    virtual int read(unsigned char** rows, int count) = 0;

protected:
    int m_width = 0;
    int m_height = 0;
    int m_components = 0;
    int m_colorSpace = 0;
    int m_hSampling[4] = {};
    int m_vSampling[4] = {};
    QByteArray m_icc;
};

} // namespace tessarine
