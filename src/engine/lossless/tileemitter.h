#pragma once
// Writes a copied tile: its header, then for each of its rows of coding units the source's bits as the row's ops
// say, with the DC differences they name coded anew against the tile's own previous blocks, then the end marker.

#include "engine/lossless/huffmantables.h"
#include "engine/lossless/scancomponents.h"
#include "engine/lossless/scandata.h"
#include "engine/lossless/tileheader.h"
#include "engine/lossless/unitrow.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace tessarine {

class TileEmitter {
public:
    // Where a tile lies: its columns [column, endColumn) (a tile may span several columns of the copier, where
    // other tiles start or end inside it), its rows of coding units [firstRow, lastRow), and its size in pixels.
    struct Place {
        int column = 0;
        int endColumn = 1;
        int firstRow = 0;
        int lastRow = 0;
        int width = 0;
        int height = 0;
    };

    // Every piece must outlive the emitter; the rows a tile takes must be parsed before it is written.
    TileEmitter(const ScanData& scan, const ScanComponents& components, const HuffmanTables& tables,
                const TileHeader& header, const std::vector<UnitRow>& rows);

    // Writes the whole tile (a JPEG file) to file. False when a DC difference cannot be coded with the tile's
    // tables; write errors are left in the stream's error state. May run on several threads at once.
    bool write(std::FILE* file, const Place& place) const;

private:
    // The bits that code a DC op's difference: the code of its category, then `size` bits of its value. Handed
    // back rather than written, so that the sink never leaves write() (see ByteSink).
    struct DcBits {
        std::uint32_t code = 0;
        int length = 0;
        std::uint32_t value = 0;
        int size = 0;
    };
    // False when the tile's DC table has no code for the difference. previous: the DC values the tile last wrote.
    bool codeDc(const UnitRow::Op& op, const std::int32_t* previous, DcBits& dc) const;

    const ScanData& m_scan;
    const ScanComponents& m_components;
    const HuffmanTables& m_tables;
    const TileHeader& m_header;
    const std::vector<UnitRow>& m_rows;
};

} // namespace tessarine
