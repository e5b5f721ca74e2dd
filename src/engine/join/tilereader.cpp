#include "engine/join/tilereader.h"

#include "engine/join/joinfailures.h"

#include <cerrno>

namespace tessarine {

namespace {

// The tiles are read a chunk at a time; a band of many tiles keeps one chunk of each.
constexpr std::size_t kChunkBytes = std::size_t(16) << 10;

} // namespace

TileReader::TileReader(const QString& file) : m_path(file)
{
    errno = 0;
    m_file = OpenRegularStream(file);
    if (!m_file)
        throw TileMissing(file, errno);
    m_source = std::make_unique<JpegSource>(m_file.get(), kChunkBytes);
    m_source->attachTo(m_decompressor.get());
    try {
        m_header = ReadJpegHeader(m_decompressor, file);
    } catch (const CutFailure& failure) {
        throw TileDamaged(file, failure.detail());
    }
}

long TileReader::scanOffset() const
{
    return std::ftell(m_file.get()) - long(m_decompressor.get()->src->bytes_in_buffer);
}

CutFailure TileReader::damaged() const
{
    return TileDamaged(m_path, QString::fromLocal8Bit(m_decompressor.errors().message));
}

} // namespace tessarine
