/*
 * Shrinks a picture while it is decoded by averaging blocks of factor x factor pixels and writing
 * each average into the target where the EXIF orientation shows it. addRow adds each row's red,
 * green and blue into one sum per reduced column; once factor rows are in, or the last source row
 * has come, flushRow divides the sums, places the pixels and clears the sums for the next block
 * row. Rows must be given in source order, one call per row.
 */
#include "engine/preview/rowreducer.h"

#include "engine/base/exiforientation.h"

#include <algorithm>

namespace tessarine {

namespace {

// The orientation that takes displayed pixels back to stored ones is the inverse of the one that shows them:
// the two quarter turns trade places, every other orientation undoes itself.
int inverseOrientation(int orientation)
{
    return orientation == 6 ? 8 : orientation == 8 ? 6 : orientation;
}

} // namespace

RowReducer::RowReducer(int sourceWidth, int sourceHeight, int factor, int orientation, QImage& target)
    : m_sourceWidth(sourceWidth), m_sourceHeight(sourceHeight), m_factor(factor),
      m_inverse(inverseOrientation(orientation)), m_width((sourceWidth + factor - 1) / factor),
      m_sums(std::size_t(m_width) * 3, 0), m_target(target)
{
}

QRect RowReducer::addRow(const unsigned char* bgrx)
{
    for (int x = 0; x < m_sourceWidth; ++x) {
        // x / m_factor picks the reduced column: with factor 4, source pixel 9 adds to column 2.
        // The sums hold R, G, B although the bytes come as B, G, R.
        std::uint32_t* sum = &m_sums[std::size_t(x / m_factor) * 3];
        sum[0] += bgrx[4 * x + 2];
        sum[1] += bgrx[4 * x + 1];
        sum[2] += bgrx[4 * x];
    }
    ++m_rowsInBlock;
    ++m_sourceRow;
    // The last block row may be short: a height of 10 with factor 4 flushes after 4, 8 and 10
    // rows.
    if (m_rowsInBlock < m_factor && m_sourceRow < m_sourceHeight)
        return QRect();
    return flushRow();
}

QRect RowReducer::flushRow()
{
    const int y = m_blockRow++;
    QRect changed;
    for (int x = 0; x < m_width; ++x) {
        // The last column may be narrower: width 10 with factor 4 gives 3 columns, the last
        // averaging 2 pixels per row, so n is 2 x rows in the block.
        const int columns = std::min(m_factor, m_sourceWidth - x * m_factor);
        const std::uint32_t n = std::uint32_t(columns * m_rowsInBlock);
        std::uint32_t* sum = &m_sums[std::size_t(x) * 3];
        int dx = 0;
        int dy = 0;
        // x and y count in stored order; the inverse orientation turns them into the target's
        // displayed position.
        StoredPixelOf(m_inverse, x, y, m_target.width(), m_target.height(), dx, dy);
        reinterpret_cast<QRgb*>(m_target.scanLine(dy))[dx] = qRgb(int(sum[0] / n), int(sum[1] / n),
                                                                   int(sum[2] / n));
        changed |= QRect(dx, dy, 1, 1);
        // Clearing here lets the next block row start its sums from zero.
        sum[0] = sum[1] = sum[2] = 0;
    }
    m_rowsInBlock = 0;
    return changed;
}

} // namespace tessarine
