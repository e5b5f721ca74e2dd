#pragma once
// Writes a copied tile a row of coding units at a time, into the tile's pending bytes: its header first, then for
// each of its rows the source's bits as the row's ops say, with the DC differences they name coded anew against
// the tile's own previous blocks, then the end marker.

#include "engine/jpeg/entropycodeddata.h"
#include "engine/jpeg/huffmantables.h"
#include "engine/jpeg/scancomponents.h"
#include "engine/jpeg/stuffedbitwriter.h"
#include "engine/jpeg/tileheader.h"
#include "engine/lossless/unitrow.h"

#include <cstdint>

namespace tessarine {

class TileEmitter {
public:
    // Where a tile lies: its column of the copier, its rows of coding units [firstRow, lastRow), and its size in
    // pixels.
    struct Place {
        int column = 0;
        int firstRow = 0;
        int lastRow = 0;
        int width = 0;
        int height = 0;
    };

    // A tile under way: its bytes not yet written, and the DC value of each component's last block written so far.
    struct Tile {
        PendingBytes out;
        std::int32_t previous[MAX_COMPONENTS] = {};
    };

    // Every piece must outlive the emitter.
    TileEmitter(const EntropyCodedData& scan, const ScanComponents& components, const HuffmanTables& tables,
                const TileHeader& header);

    // Starts the tile: its markers before the coded data.
    void begin(Tile& tile, const Place& place) const;
    // Adds the tile's part of a row: the ops of its column, whose source bits the scan data must hold. False when
    // a DC difference cannot be coded with the tile's tables. scratch: StuffedBitWriter::kScratch bytes of the
    // caller's.
    bool add(Tile& tile, const UnitRow& row, int column, unsigned char* scratch) const;
    // Ends the tile after its last row: the coded data's last byte filled, and the end marker.
    void end(Tile& tile, unsigned char* scratch) const;

private:
    // The bits that code a DC op's difference: the code of its category, then `size` bits of its value. Handed
    // back rather than written, so that the sink never leaves add() (see StuffedBitWriter).
    struct DcBits {
        std::uint32_t code = 0;
        int length = 0;
        std::uint32_t value = 0;
        int size = 0;
    };
    // False when the tile's DC table has no code for the difference. previous: the DC values the tile last wrote.
    bool codeDc(const UnitRow::Op& op, const std::int32_t* previous, DcBits& dc) const;

    const EntropyCodedData& m_scan;
    const ScanComponents& m_components;
    const HuffmanTables& m_tables;
    const TileHeader& m_header;
};

} // namespace tessarine
