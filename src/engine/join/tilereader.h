#pragma once
// One tile of a join opened for reading: its file (a regular file only), libjpeg's decompressor over it and its
// header read up to the first scan. The joiners read its data from there, by libjpeg or by their own decoder.
// Every failure names the tile (see joinfailures.h).

#include "engine/base/cutfailure.h"
#include "engine/jpeg/decompressor.h"
#include "engine/jpeg/jpegheader.h"
#include "engine/jpeg/jpegsource.h"
#include "services/fileops.h"

#include <QString>

#include <memory>

namespace tessarine {

// Tiles a join keeps open at once, however many a band of the picture holds: the others of a band are read whole
// when the join reaches them and held in memory (their files closed at once), so that open files and the
// decoders' memory stay bounded.
constexpr int kMaxOpenTiles = 32;

class TileReader {
public:
    // Opens the tile and reads its header. Throws TileMissing or TileDamaged.
    explicit TileReader(const QString& file);
    TileReader(const TileReader&) = delete;
    TileReader& operator=(const TileReader&) = delete;

    const QString& path() const { return m_path; }
    jpeg_decompress_struct& cinfo() { return *m_decompressor.get(); }
    const jpeg_decompress_struct& cinfo() const { return *m_decompressor.get(); }
    JpegErrorManager* errors() { return m_decompressor.errors(); }
    const Decompressor& decompressor() const { return m_decompressor; }
    const JpegHeader& header() const { return m_header; }
    std::FILE* file() const { return m_file.get(); }
    // Where the coded data of the first scan starts in the file (valid right after the header is read).
    long scanOffset() const;

    // The tile's failure for what libjpeg's error manager caught last.
    CutFailure damaged() const;
    // Makes call(), whose libjpeg calls on cinfo() go through engine/jpeg/libjpegcalls.h: a failure libjpeg reports
    // there is thrown as the tile's (damaged()).
    template <class Call>
    auto read(Call&& call) -> decltype(call())
    {
        try {
            return call();
        } catch (const CutFailure&) {
            throw damaged();
        }
    }

private:
    QString m_path;
    FileHandle m_file;
    Decompressor m_decompressor;
    std::unique_ptr<JpegSource> m_source;
    JpegHeader m_header;
};

} // namespace tessarine
