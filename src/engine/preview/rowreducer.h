#pragma once
// Averages decoded rows (B, G, R, X bytes per pixel) in blocks of factor x factor pixels and puts every averaged
// pixel where the EXIF orientation shows it in the target, which must be the reduced picture's displayed size.

#include <QImage>
#include <QRect>

#include <cstdint>
#include <vector>

namespace tessarine {

class RowReducer {
public:
    // The target must outlive the reducer.
    RowReducer(int sourceWidth, int sourceHeight, int factor, int orientation, QImage& target);

    // Adds the next decoded row (sourceWidth pixels); returns the part of the target that changed (empty until a
    // block row is complete).
    QRect addRow(const unsigned char* bgrx);

private:
    QRect flushRow();

    int m_sourceWidth;
    int m_sourceHeight;
    int m_factor;
    int m_inverse;
    int m_width;
    std::vector<std::uint32_t> m_sums;
    QImage& m_target;
    int m_rowsInBlock = 0;
    int m_sourceRow = 0;
    int m_blockRow = 0;
};

} // namespace tessarine
