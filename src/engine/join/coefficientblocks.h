#pragma once
// The blocks of a lossless tile that ScanBlocks does not decode (progressive, several scans, arithmetic coding):
// libjpeg reads the whole tile's coefficients (held until the reader goes, so bounded by the tile's size), and
// they are handed on a row of units at a time.

#include "engine/join/tileblocks.h"

#include <QString>

#include <cstddef>
#include <cstdio>
#include <jpeglib.h> // after the two it needs

namespace tessarine {

class TileReader;

class CoefficientBlocks : public TileBlocks {
public:
    // Reads the tile's coefficients; `tile` must outlive the reader. Throws TileDamaged (TooBig past libjpeg's
    // memory cap).
    CoefficientBlocks(TileReader& tile, const UnitShape& shape);

    void readRow(ZigzagBlock* blocks) override;

private:
    TileReader& m_tile;
    UnitShape m_shape;
    jvirt_barray_ptr* m_arrays = nullptr;
    int m_unitsAcross = 0;
    JDIMENSION m_row = 0;
};

} // namespace tessarine
