#pragma once
// Writes lossless tiles from the source's DCT coefficients (the general way, for any JPEG libjpeg reads): each tile
// is a copy of its blocks with the source's quantisation tables, written by libjpeg. A baseline Huffman source
// lends its AC tables (every AC symbol of a sound source's blocks occurs in its tables, so they are complete and
// near optimal for the tile; this is checked block by block before they are lent); the DC differences change at
// a tile's edges, so DC uses the complete standard tables. Otherwise (progressive, arithmetic coding, or a lent
// table that would lack a symbol) the tables are made for the tile. Tiles carry the given EXIF block and ICC profile.

#include "engine/jpeg/compressor.h"
#include "engine/lossless/storedtile.h"
#include "engine/output/tilestaging.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tessarine {

class LosslessSource;
struct SourceRows;

class CoefficientTileWriter {
public:
    // `folders` must outlive the writer; each writer has its own libjpeg object and its own staged files.
    CoefficientTileWriter(const LosslessSource& source, const QByteArray& exif, StagingFolders& folders);

    // Writes the tile to a staged file for `name` from rows (whose rows under the tile must be filled). Throws
    // CutFailure: "Cannot write <name>: <the system's reason>" when the file cannot be written, "Cannot write a
    // tile: <libjpeg's message>" when libjpeg refuses, or the lossless "too big".
    void write(const SourceRows& rows, const StoredTile& tile, const QString& name);

    TileStaging& staging() { return m_staging; }

private:
    bool writeOnce(const SourceRows& rows, const StoredTile& tile, std::FILE* file, bool lendTables);
    CutFailure failure(const QString& name) const;

    const LosslessSource& m_source;
    QByteArray m_exif;
    std::optional<Compressor> m_compressor; // made anew for every tile
    TileStaging m_staging;
};

} // namespace tessarine
