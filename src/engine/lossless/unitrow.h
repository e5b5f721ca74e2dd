#pragma once
// One row of coding units as a tile copies it: for each column of tiles, the runs of the source's bits and the DC
// differences coded anew, in order, and the DC values the column's last blocks leave.

#include <cstdint>
#include <vector>

namespace tessarine {

struct UnitRow {
    struct Op {
        enum Kind : std::uint8_t { Copy, DcAfterTile, DcAfter };
        std::uint64_t begin = 0; // Copy: the source's bits [begin, end)
        std::uint64_t end = 0;
        // Dc ops: the block's DC value, coded as its difference from the DC value of the component's previous
        // block in the tile: the one the tile writer last wrote (DcAfterTile, at a tile row's start) or `previous`
        // (DcAfter, after a restart marker inside the row, where the source's difference was taken from zero).
        std::int32_t value = 0;
        std::int32_t previous = 0;
        Kind kind = Copy;
        std::uint8_t component = 0; // in scan order
    };

    std::vector<Op> ops;
    std::vector<std::uint32_t> columnOps; // ops of column j: [columnOps[j], columnOps[j + 1])
    std::vector<std::int32_t> lastDc;     // [column * components + component]
};

} // namespace tessarine
