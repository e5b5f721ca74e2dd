#pragma once
// The coded blocks of one lossless tile, read a row of coding units at a time from its top: the interface of the
// two readers (ScanBlocks decodes a one-scan Huffman tile itself, streaming; CoefficientBlocks has libjpeg read
// any other tile whole).

#include "engine/join/unitshape.h"

namespace tessarine {

class TileBlocks {
public:
    virtual ~TileBlocks() = default;
    // Reads the next row of units into `blocks` (unitsAcross x shape.blocks blocks, laid out as UnitShape says).
    // Throws TileDamaged when the tile's data is damaged or ends early.
    virtual void readRow(ZigzagBlock* blocks) = 0;
};

} // namespace tessarine
