#include "engine/lossless/losslesssource.h"

#include "engine/base/pulse.h"
#include "engine/jpeg/jpegdecoder.h"
#include "engine/jpeg/jpegheader.h"
#include "engine/lossless/scancopier.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace tessarine {

namespace {

// The source is handed to libjpeg in chunks of this size; the pulse runs between them, and the tiles of the rows
// read so far are handed to the writers.
constexpr std::size_t kChunk = std::size_t(256) << 10;

std::size_t roundUp(std::size_t value, std::size_t step)
{
    return (value + step - 1) / step * step;
}

CutFailure sourceFailure(int number, const QString& text)
{
    return CutFailure(number, text, CutFailure::Cause::Source, text);
}

CutFailure readFailure(int err)
{
    const QString reason = QString::fromLocal8Bit(std::strerror(err));
    return sourceFailure(FailureNumber::InvalidCall, QStringLiteral("Cannot read the picture: ") + reason);
}

} // namespace

LosslessSource::LosslessSource(const QString& path, std::size_t memoryLimit) : m_path(path), m_memoryLimit(memoryLimit)
{
    openFile(path);
    m_decompressor = std::make_unique<Decompressor>();
    m_source = std::make_unique<JpegSource>(m_file.get(), kChunk);
    m_source->attachTo(m_decompressor->get());
    readHeader();
    const jpeg_decompress_struct& c = cinfo();
    // Where the scan's coded data starts: what libjpeg took from the file, less what it has not yet read of that.
    const off_t taken = ::ftello(m_file.get());
    const std::uint64_t pending = c.src->bytes_in_buffer;
    m_scanStart = taken < 0 || std::uint64_t(taken) < pending ? 0 : std::uint64_t(taken) - pending;
    // Too big is what no way can cut: the copier streams whatever its size; a file too short for the picture's
    // blocks is damaged, and left to the general way.
    const bool streams = ScanCopier::suits(c) && ScanCopier::couldHold(c, m_fileBytes);
    if (!streams && !coefficientsFit())
        throw tooBig();
    if (!ScanCopier::suits(c)) {
        Pulse none(nullptr);
        holdWhole(none);
    }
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

std::FILE* LosslessSource::scanStream()
{
    if (m_heldWhole || m_scanStart >= m_fileBytes || ::fseeko(m_file.get(), off_t(m_scanStart), SEEK_SET) != 0)
        return nullptr;
    return m_file.get();
}

std::size_t LosslessSource::coefficientBytes() const
{
    const jpeg_decompress_struct& c = cinfo();
    std::size_t bytes = 0;
    for (int i = 0; i < c.num_components; ++i) {
        const jpeg_component_info& comp = c.comp_info[i];
        bytes += roundUp(comp.width_in_blocks, std::size_t(comp.h_samp_factor)) *
                 roundUp(comp.height_in_blocks, std::size_t(comp.v_samp_factor)) * sizeof(JBLOCK);
    }
    return bytes;
}

bool LosslessSource::coefficientsFit() const
{
    // The file held whole, the source's coefficients and a tile's at most as many again.
    return m_fileBytes <= m_memoryLimit && m_fileBytes + 2 * std::uint64_t(coefficientBytes()) <= m_memoryLimit;
}

void LosslessSource::holdWhole(Pulse& pulse)
{
    if (m_heldWhole)
        return;
    if (!coefficientsFit()) {
        try {
            JpegDecoder::checkWhole(m_path, &pulse);
        } catch (const CutFailure& damage) {
            throw damaged(damage.detail());
        }
        throw tooBig();
    }
    m_bytes.resize(qsizetype(m_fileBytes));
    std::FILE* file = m_file.get();
    if (::fseeko(file, 0, SEEK_SET) != 0)
        throw readFailure(errno);
    const std::size_t read = std::fread(m_bytes.data(), 1, std::size_t(m_bytes.size()), file);
    if (read != std::size_t(m_bytes.size()))
        throw readFailure(std::ferror(file) ? errno : EIO);
    m_heldWhole = true;
    m_source.reset();
    m_decompressor = std::make_unique<Decompressor>();
    m_source = std::make_unique<JpegSource>(reinterpret_cast<const unsigned char*>(m_bytes.constData()),
                                            std::size_t(m_bytes.size()), kChunk);
    m_source->attachTo(m_decompressor->get());
    readHeader();
}

void LosslessSource::openFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw CutFailure(FailureNumber::FileNotFound, QStringLiteral("No such file"), CutFailure::Cause::Source,
                         QStringLiteral("No such file"), -1, ENOENT);
    if (!info.isFile())
        throw sourceFailure(FailureNumber::InvalidCall, QStringLiteral("Not a regular file"));
    // Opened only as a regular file: a pipe put in its place meanwhile is refused without waiting.
    m_file = OpenRegularStream(path);
    if (!m_file) {
        const int err = errno;
        if (err == 0 || !IsRegularFile(path))
            throw sourceFailure(FailureNumber::InvalidCall, QStringLiteral("Not a regular file"));
        throw CutFailure(FailureNumber::PermissionDenied,
                         QStringLiteral("Cannot read the picture: ") + QString::fromLocal8Bit(std::strerror(err)),
                         CutFailure::Cause::Source, QString::fromLocal8Bit(std::strerror(err)), -1, err);
    }
    struct stat status {};
    if (::fstat(::fileno(m_file.get()), &status) != 0)
        throw readFailure(errno);
    m_fileBytes = std::uint64_t(status.st_size);
    // Whatever starts with the start marker is a JPEG for libjpeg to judge (damaged, perhaps).
    unsigned char start[2] = {};
    const std::size_t read = std::fread(start, 1, 2, m_file.get());
    if (read < 2 && std::ferror(m_file.get()))
        throw readFailure(errno);
    if (read < 2 || start[0] != 0xFF || start[1] != 0xD8)
        throw sourceFailure(FailureNumber::InvalidCall,
                            QStringLiteral("Not a JPEG picture (only JPEGs are cut losslessly)"));
    if (::fseeko(m_file.get(), 0, SEEK_SET) != 0)
        throw readFailure(errno);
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

} // namespace tessarine
