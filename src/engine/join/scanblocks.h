#pragma once
// The blocks of a tile coded in one Huffman scan that holds every component (the usual baseline JPEG), decoded
// here a row of units at a time straight from the file, by the reader every Huffman scan is read with
// (EntropyCodedData, HuffmanBlockReader): nothing but a chunk of the file and the row asked for is held, however
// large the tile. Restart markers are passed as the scan's restart interval says; the scan must end with the end
// marker right after its last unit.

#include "engine/join/tileblocks.h"
#include "engine/jpeg/entropycodeddata.h"
#include "engine/jpeg/huffmanblockreader.h"
#include "engine/jpeg/huffmandecoder.h"

#include <QString>

namespace tessarine {

class TileReader;

class ScanBlocks : public TileBlocks {
public:
    // Whether the tile (header read) is one this reader decodes.
    static bool suits(const jpeg_decompress_struct& cinfo);

    // Takes over reading the tile's file from its first scan on; `tile` must outlive the reader. Throws
    // TileDamaged for a Huffman table libjpeg would refuse.
    ScanBlocks(TileReader& tile, const UnitShape& shape);

    void readRow(ZigzagBlock* blocks) override;

private:
    // The tile's file is read this many bytes at a time, and what was read is dropped once it makes as many: a
    // tile holds a few chunks and one unit's data at most, however wide its rows (a band of the join holds
    // every tile across it open).
    static constexpr std::size_t kChunk = std::size_t(4) << 10;
    // The most bytes one block can take: 64 codes of at most 32 bits with their values.
    static constexpr std::uint64_t kBlockBytes = 256;

    // Reads one unit into `unit`; throws TileDamaged when its data is not a sound scan's.
    void readUnit(ZigzagBlock* unit);
    // The failure of a scan whose data stopped (EntropyCodedData::need() answered false).
    [[noreturn]] void stopped() const;

    QString m_path;
    UnitShape m_shape;
    EntropyCodedData m_data;
    HuffmanBlockReader m_reader;
    int m_unitsAcross = 0;
    int m_unitsDown = 0;
    int m_rowsRead = 0;
    unsigned m_restartInterval = 0;
    unsigned m_unitsInInterval = 0;
    int m_scanCount = 0;
    int m_frameIndex[MAX_COMPONENTS] = {}; // of each scan component
    HuffmanDecoder m_dc[MAX_COMPONENTS];   // by scan component
    HuffmanDecoder m_ac[MAX_COMPONENTS];
    std::int32_t m_predictor[MAX_COMPONENTS] = {};
};

} // namespace tessarine
