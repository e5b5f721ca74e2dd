#pragma once
// The blocks of a tile coded in one Huffman scan that holds every component (the usual baseline JPEG), decoded
// here a row of units at a time straight from the file: nothing but one chunk of the file and the row asked for
// is held, however large the tile. Restart markers are passed as the scan's restart interval says; the scan must
// end with the end marker right after its last unit.

#include "engine/join/streambits.h"
#include "engine/join/tileblocks.h"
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
    // Decodes one block into out; false on a bad code or a run past the block's end.
    bool readBlock(std::int16_t* out, const HuffmanDecoder& dc, const HuffmanDecoder& ac, int& predictor);
    // Passes the restart marker due before unit `unit` of the scan, if any; false when it is not there.
    bool passRestart();

    QString m_path;
    UnitShape m_shape;
    StreamBits m_bits;
    int m_unitsAcross = 0;
    int m_unitsDown = 0;
    int m_rowsRead = 0;
    unsigned m_restartInterval = 0;
    unsigned m_unitsInInterval = 0;
    int m_nextRestart = 0;
    int m_scanCount = 0;
    int m_frameIndex[MAX_COMPONENTS] = {}; // of each scan component
    HuffmanDecoder m_dc[MAX_COMPONENTS];   // by scan component
    HuffmanDecoder m_ac[MAX_COMPONENTS];
    int m_predictor[MAX_COMPONENTS] = {};
};

} // namespace tessarine
