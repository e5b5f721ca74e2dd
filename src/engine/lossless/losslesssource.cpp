#include "engine/lossless/losslesssource.h"

#include "engine/base/picturelimits.h"
#include "engine/jpeg/jpegdecoder.h"
#include "engine/jpeg/jpegheader.h"
#include "engine/lossless/scancopier.h"
#include "services/fileops.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace tessarine {

namespace {

// The source is handed to libjpeg from memory in chunks of this size; the pulse runs between them, and the tiles
// of the rows read so far are handed to the writers.
constexpr std::size_t kChunk = std::size_t(256) << 10;

std::size_t roundUp(std::size_t value, std::size_t step)
{
    return (value + step - 1) / step * step;
}

CutFailure sourceFailure(int number, const QString& text)
{
    return CutFailure(number, text, CutFailure::Cause::Source, text);
}

} // namespace

LosslessSource::LosslessSource(const QString& path)
{
    readFile(path);
    m_decompressor = std::make_unique<Decompressor>();
    m_source = std::make_unique<JpegSource>(reinterpret_cast<const unsigned char*>(m_bytes.constData()),
                                            std::size_t(m_bytes.size()), kChunk);
    m_source->attachTo(m_decompressor->get());
    readHeader();
    checkSize();
    // An arithmetic-coded scan cut short and closed with a marker reads without a warning; the decoder sees that
    // from the pixels (what follows a valid early end is flat). So such a picture is decoded once to be checked.
    if (cinfo().arith_code) {
        try {
            JpegDecoder::checkWhole(path);
        } catch (const CutFailure& damage) {
            throw LosslessSource::damaged(damage.detail());
        }
    }
}

CutFailure LosslessSource::damaged(const QString& detail)
{
    return CutFailure(FailureNumber::InvalidCall, QStringLiteral("Damaged or unsupported JPEG data: ") + detail,
                      CutFailure::Cause::Source, detail);
}

CutFailure LosslessSource::tooBig()
{
    const QString text = QStringLiteral("The picture is too big to cut losslessly");
    return CutFailure(FailureNumber::OutOfMemory, text, CutFailure::Cause::TooBig, text);
}

CutFailure LosslessSource::libjpegFailure() const
{
    const JpegErrorManager& err = errors();
    return err.outOfMemory ? tooBig() : damaged(QString::fromLocal8Bit(err.message));
}

std::size_t LosslessSource::scanStart() const
{
    const jpeg_source_mgr* src = cinfo().src;
    const auto* data = reinterpret_cast<const JOCTET*>(m_bytes.constData());
    const JOCTET* next = src->next_input_byte;
    if (!next || next < data || next > data + m_bytes.size())
        return std::size_t(-1);
    return std::size_t(next - data);
}

void LosslessSource::readFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw CutFailure(FailureNumber::FileNotFound, QStringLiteral("No such file"), CutFailure::Cause::Source,
                         QStringLiteral("No such file"), -1, ENOENT);
    if (!info.isFile())
        throw sourceFailure(FailureNumber::InvalidCall, QStringLiteral("Not a regular file"));
    if (quint64(info.size()) > kMaxPictureBytes)
        throw tooBig();
    // Opened only as a regular file: a pipe put in its place meanwhile is refused without waiting.
    QFile file;
    if (!OpenRegularFile(file, path)) {
        const int err = errno;
        if (!IsRegularFile(path))
            throw sourceFailure(FailureNumber::InvalidCall, QStringLiteral("Not a regular file"));
        throw CutFailure(FailureNumber::PermissionDenied,
                         QStringLiteral("Cannot read the picture: ") + QString::fromLocal8Bit(std::strerror(err)),
                         CutFailure::Cause::Source, QString::fromLocal8Bit(std::strerror(err)), -1, err);
    }
    m_bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw sourceFailure(FailureNumber::InvalidCall, QStringLiteral("Cannot read the picture: ") + file.errorString());
    // Whatever starts with the start marker is a JPEG for libjpeg to judge (damaged, perhaps).
    if (m_bytes.size() < 2 || uchar(m_bytes[0]) != 0xFF || uchar(m_bytes[1]) != 0xD8)
        throw sourceFailure(FailureNumber::InvalidCall,
                            QStringLiteral("Not a JPEG picture (only JPEGs are cut losslessly)"));
}

void LosslessSource::readHeader()
{
    JpegHeader header;
    try {
        header = ReadJpegHeader(*m_decompressor, QString());
    } catch (const CutFailure&) {
        throw libjpegFailure();
    }
    m_orientation = header.orientation;
    m_icc = header.icc;
    const jpeg_decompress_struct& c = cinfo();
    m_unitWidth = header.unitWidth;
    m_unitHeight = header.unitHeight;
    const bool single = c.num_components == 1; // coded block by block (see JpegHeader::unitWidth)
    for (int i = 0; i < c.num_components && i < MAX_COMPONENTS; ++i) {
        m_blocks[i].h = single ? 1 : c.comp_info[i].h_samp_factor;
        m_blocks[i].v = single ? 1 : c.comp_info[i].v_samp_factor;
    }
}

void LosslessSource::checkSize() const
{
    const jpeg_decompress_struct& c = cinfo();
    std::size_t coefficientBytes = 0;
    for (int i = 0; i < c.num_components; ++i) {
        const jpeg_component_info& comp = c.comp_info[i];
        coefficientBytes += roundUp(comp.width_in_blocks, std::size_t(comp.h_samp_factor)) *
                            roundUp(comp.height_in_blocks, std::size_t(comp.v_samp_factor)) * sizeof(JBLOCK);
    }
    // Copying the coded bits takes about twice the file; copying coefficients the source's coefficients and a
    // tile's at most as many again, with the file itself. Too big is what neither way can cut.
    const std::size_t fileBytes = std::size_t(m_bytes.size());
    const bool copyFits = ScanCopier::suits(c) && ScanCopier::couldHold(c, fileBytes) &&
                          ScanCopier::memoryNeeded(c, fileBytes, 1) <= kMaxPictureBytes;
    if (!copyFits && fileBytes + 2 * coefficientBytes > kMaxPictureBytes)
        throw tooBig();
}

} // namespace tessarine
