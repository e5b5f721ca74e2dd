/*
 * Opens a JPEG for decoding into its own sample planes, gives each component a ring of rows, and
 * decodes rows of MCUs into that ring on demand. open() must run first: it records the largest
 * sampling factors and allocates every ring. decodeUpTo() then writes each new row of MCUs into
 * the ring slot its index maps to, overwriting the oldest rows. fitsCells() checks a cell size
 * against the recorded factors. takeWork() moves the decoder's pending blocks into a PlaneWork
 * under that work's lock.
 */
#include "engine/picture/planestream.h"

#include <algorithm>
#include <array>
#include <jpeglib.h>
#include <new>

namespace tessarine {

namespace {

constexpr int kRowMargin = 16;   // samples after each row: a tile's last block may read past the plane

} // namespace

void PlaneStream::open(const QString& path, Pulse* pulse)
{
    m_path = path;
    m_decoder.setPulse(pulse);
    m_decoder.open(path);
    m_decoder.startPlanes();
    const JpegHeader& h = m_decoder.header();
    // The per-component arrays have four slots, so more than four components cannot be held.
    if (h.components < 1 || h.components > 4)
        throw CutFailure::unreadable(path, QStringLiteral("Unsupported number of colour components."));
    for (int c = 0; c < h.components; ++c) {
        // m_hMax and m_vMax start at 1, so a factor of zero leaves them at 1 rather than at 0.
        m_hMax = std::max(m_hMax, h.hSampling[c]);
        m_vMax = std::max(m_vMax, h.vSampling[c]);
    }
    try {
        for (int c = 0; c < h.components; ++c) {
            const std::size_t rowBytes = std::size_t(m_decoder.planeWidth(c)) + kRowMargin;
            // For example, kMcuRowsKept 6, vertical factor 2 and DCTSIZE 8 give a ring of 96 rows.
            m_ringRows[c] = kMcuRowsKept * h.vSampling[c] * DCTSIZE;
            m_storage[c].assign(rowBytes * std::size_t(m_ringRows[c]), 0);
            for (int r = 0; r < m_ringRows[c]; ++r)
                m_rows[c].push_back(m_storage[c].data() + std::size_t(r) * rowBytes);
        }
    } catch (const std::bad_alloc&) {
        throw CutFailure::tooBig(path, QStringLiteral("Out of memory"));
    }
}

bool PlaneStream::fitsCells(int cellWidth, int cellHeight) const
{
    const JpegHeader& h = m_decoder.header();
    for (int c = 0; c < h.components; ++c) {
        const int hs = h.hSampling[c];
        const int vs = h.vSampling[c];
        // A component whose factor does not divide the largest one cannot be cut on whole samples,
        // so no cell size fits.
        if (hs < 1 || vs < 1 || m_hMax % hs != 0 || m_vMax % vs != 0)
            return false;
        // For example, with hMax 2 and a chroma factor of 1, a width of 256 ends on sample 128,
        // but 255 would end halfway through a sample and fails.
        if ((cellWidth * hs) % m_hMax != 0 || (cellHeight * vs) % m_vMax != 0)
            return false;
    }
    return true;
}

void PlaneStream::decodeUpTo(int imageRows)
{
    const JpegHeader& h = m_decoder.header();
    const int mcuRows = m_vMax * DCTSIZE;
    while (m_decodedRows < imageRows) {
        std::array<unsigned char**, 4> planes = {};
        // Rows are decoded in whole rows of MCUs, so m_decodedRows is always a multiple of
        // mcuRows.
        const int mcuRow = m_decodedRows / mcuRows;
        for (int c = 0; c < h.components; ++c) {
            const int rows = h.vSampling[c] * DCTSIZE;
            // Each component's slot is its own row count modulo its ring. With vMax 2 and
            // m_decodedRows 80 (MCU row 5), a chroma component of factor 1 writes at 40 % 48 = 40.
            planes[c] = &m_rows[c][std::size_t((mcuRow * rows) % m_ringRows[c])];
        }
        if (m_decoder.readPlanes(planes.data()) <= 0)
            throw CutFailure::unreadable(m_path, QStringLiteral("The picture ended early."));
        // This counts a whole row of MCUs, so m_decodedRows may pass imageRows and may exceed the
        // picture height on the last row.
        m_decodedRows += mcuRows;
    }
}

void PlaneStream::takeWork(PlaneWork& work)
{
    const std::lock_guard<std::mutex> lock(work.m_mutex);
    m_decoder.takeBlocks(work.m_blocks);
    // When the decoder hands over no blocks, the work is marked done, so complete() returns at
    // once.
    work.m_done = work.m_blocks.empty();
}

} // namespace tessarine
