#include "engine/picture/planestream.h"

#include <algorithm>
#include <jpeglib.h>
#include <new>

namespace tessarine {

namespace {

constexpr int kMcuRowsKept = 4;  // rows of MCUs in the ring: the encoder's chunk, the decoder's and slack
constexpr int kRowMargin = 16;   // samples after each row: a tile's last block may read past the plane

} // namespace

bool PlaneStream::open(const QString& path, QString& error, bool& tooBig, Pulse* pulse)
{
    m_decoder.setPulse(pulse);
    try {
        m_decoder.open(path);
        m_decoder.startPlanes();
    } catch (const CutFailure& failure) {
        error = failure.detail();
        tooBig = failure.cause() == CutFailure::Cause::TooBig;
        return false;
    }
    const JpegHeader& h = m_decoder.header();
    if (h.components < 1 || h.components > 4) {
        error = QStringLiteral("Unsupported number of colour components.");
        return false;
    }
    for (int c = 0; c < h.components; ++c) {
        m_hMax = std::max(m_hMax, h.hSampling[c]);
        m_vMax = std::max(m_vMax, h.vSampling[c]);
    }
    try {
        for (int c = 0; c < h.components; ++c) {
            const std::size_t rowBytes = std::size_t(m_decoder.planeWidth(c)) + kRowMargin;
            m_ringRows[c] = kMcuRowsKept * h.vSampling[c] * DCTSIZE;
            m_storage[c].assign(rowBytes * std::size_t(m_ringRows[c]), 0);
            for (int r = 0; r < m_ringRows[c]; ++r)
                m_rows[c].push_back(m_storage[c].data() + std::size_t(r) * rowBytes);
        }
    } catch (const std::bad_alloc&) {
        tooBig = true;
        error = QStringLiteral("Out of memory");
        return false;
    }
    return true;
}

bool PlaneStream::fitsCells(int cellWidth, int cellHeight) const
{
    const JpegHeader& h = m_decoder.header();
    for (int c = 0; c < h.components; ++c) {
        const int hs = h.hSampling[c];
        const int vs = h.vSampling[c];
        if (hs < 1 || vs < 1 || m_hMax % hs != 0 || m_vMax % vs != 0)
            return false;
        if ((cellWidth * hs) % m_hMax != 0 || (cellHeight * vs) % m_vMax != 0)
            return false;
    }
    return true;
}

bool PlaneStream::decodeUpTo(int imageRows)
{
    const JpegHeader& h = m_decoder.header();
    const int mcuRows = m_vMax * DCTSIZE;
    while (m_decodedRows < imageRows) {
        unsigned char** planes[4] = {};
        const int mcuRow = m_decodedRows / mcuRows;
        for (int c = 0; c < h.components; ++c) {
            const int rows = h.vSampling[c] * DCTSIZE;
            planes[c] = &m_rows[c][std::size_t((mcuRow * rows) % m_ringRows[c])];
        }
        int n = 0;
        try {
            n = m_decoder.readPlanes(planes);
        } catch (const CutFailure& failure) {
            m_error = failure.detail();
            return false;
        }
        if (n <= 0)
            return false;
        m_decodedRows += mcuRows;
    }
    return true;
}

} // namespace tessarine
