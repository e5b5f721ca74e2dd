/*
 * Keeps a JPEG's decoded sample planes in an unnamed temporary file, one fixed-size record per row
 * of MCUs. create() checks the total size and opens the file. append() gathers each component's
 * rows into one buffer and writes it as the next record. read() fetches a record back from the
 * same offset.
 */
#include "engine/picture/planespill.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tessarine {

PlaneSpill::PlaneSpill(FileDescriptor file, const JpegHeader& header, const int planeWidths[4])
    : m_file(std::move(file)), m_header(header)
{
    for (int c = 0; c < header.components; ++c) {
        m_planeWidths[c] = planeWidths[c];
        // For example, 4:2:0 with luma rows of 1024 and chroma rows of 512 gives 2*8*1024 +
        // 2*(8*512) = 24576 bytes.
        m_mcuRowBytes += std::size_t(header.vSampling[c]) * 8 * std::size_t(planeWidths[c]);
    }
    m_gather.resize(m_mcuRowBytes);
}

std::unique_ptr<PlaneSpill> PlaneSpill::create(const JpegHeader& header, const int planeWidths[4])
{
    int vMax = 1;
    std::size_t rowBytes = 0;
    for (int c = 0; c < header.components; ++c) {
        vMax = std::max(vMax, header.vSampling[c]);
        rowBytes += std::size_t(header.vSampling[c]) * 8 * std::size_t(std::max(0, planeWidths[c]));
    }
    // Rounds up: height 100 with vMax 2 gives (100 + 15) / 16 = 7 rows of MCUs.
    const std::size_t mcuRows = (std::size_t(std::max(0, header.height)) + std::size_t(vMax) * 8 - 1) / (std::size_t(vMax) * 8);
    if (header.components < 1 || header.components > 4 || rowBytes == 0 || mcuRows * rowBytes > kMaxBytes)
        return nullptr;
    // O_TMPFILE makes a nameless file that vanishes when the descriptor closes.
    FileDescriptor file(::open(QFile::encodeName(QDir::tempPath()).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (!file.isValid())
        return nullptr;
    return std::unique_ptr<PlaneSpill>(new PlaneSpill(std::move(file), header, planeWidths));
}

void PlaneSpill::append(unsigned char** const planes[4])
{
    // After a failed write, later rows are dropped so that the kept records stay contiguous from
    // 0.
    if (m_broken)
        return;
    std::size_t at = 0;
    for (int c = 0; c < m_header.components; ++c) {
        const std::size_t width = std::size_t(m_planeWidths[c]);
        for (int r = 0; r < m_header.vSampling[c] * 8; ++r, at += width)
            std::copy_n(planes[c][r], width, m_gather.data() + at);
    }
    // Record i sits at i * m_mcuRowBytes.
    m_broken = WriteAllAt(m_file.get(), m_gather.data(), m_mcuRowBytes, off_t(m_mcuRowBytes) * off_t(m_mcuRows)) != 0;
    if (!m_broken)
        ++m_mcuRows;
}

bool PlaneSpill::read(int index, std::vector<unsigned char>& into) const
{
    if (index < 0 || index >= m_mcuRows)
        return false;
    into.resize(m_mcuRowBytes);
    return ReadAllAt(m_file.get(), into.data(), m_mcuRowBytes, off_t(m_mcuRowBytes) * off_t(index)) == 0;
}

} // namespace tessarine
