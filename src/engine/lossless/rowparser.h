#pragma once
// Reads a scan one row of coding units at a time and notes, for every column of tiles, what its tiles copy of
// the row: the runs of the source's bits, and the DC values of the blocks whose differences a tile codes anew
// (each component's first block at the start of a column, and after a restart marker). It follows the DC values
// and the restart markers as a decoder does; anything a sound picture's data would not hold makes it stop. It asks
// the scan data for more before each unit, so the data held always covers the unit being read.

#include "engine/jpeg/entropycodeddata.h"
#include "engine/jpeg/huffmanblockreader.h"
#include "engine/jpeg/huffmantables.h"
#include "engine/jpeg/scancomponents.h"
#include "engine/lossless/tilecolumns.h"
#include "engine/lossless/unitblocks.h"
#include "engine/lossless/unitrow.h"

#include <cstdint>

namespace tessarine {

class RowParser {
public:
    // Every piece must outlive the parser, and be made (the scan read, the tables built, the blocks laid and the
    // columns set) before the first row is parsed.
    RowParser(EntropyCodedData& scan, const ScanComponents& components, const HuffmanTables& tables,
              const UnitBlocks& blocks, const TileColumns& columns, unsigned int restartInterval);

    // Reads the next row of coding units into row (an empty one); false when its data is not as a sound picture's
    // would be.
    bool parse(UnitRow& row);
    // Whether the scan's data ends right after the rows read.
    bool atEnd() const { return m_reader.atEnd(); }
    // Whether the last parse() stopped at a bit string that is no code of its table.
    bool badCode() const { return m_reader.badCode(); }
    // The bytes of the scan data read by the rows parsed so far: none of them is read again.
    std::uint64_t bytesRead() const { return m_reader.position() / 8; }
    // Drops the scan data the rows parsed so far read (their ops must not be copied any more).
    void dropRead();

private:
    bool parseColumn(UnitRow& row, int column);
    bool passRestart(UnitRow& row, std::uint64_t& runStart);
    bool readBlock(int component, std::int32_t& value, std::uint64_t& afterDc);
    bool readUnit();
    bool readUnitWithOps(UnitRow& row, std::uint64_t& runStart, UnitRow::Op::Kind kind, const std::int32_t* before);

    // The most bytes one block can take: 64 codes of at most 32 bits with their values.
    static constexpr std::uint64_t kBlockBytes = 256;

    EntropyCodedData& m_scan;
    HuffmanBlockReader m_reader;
    const ScanComponents& m_components;
    const HuffmanTables& m_tables;
    const UnitBlocks& m_blocks;
    const TileColumns& m_columns;
    std::uint64_t m_restartInterval = 0;
    std::uint64_t m_unitIndex = 0;
    std::int32_t m_predictor[MAX_COMPONENTS] = {}; // the DC value of each component's last block, by scan order
};

} // namespace tessarine
