#pragma once
// The blocks of one coding unit, in the order the scan codes them: which component each belongs to, and whether
// it is that component's first in the unit (the one whose DC difference a tile may code anew).

#include "engine/jpeg/scancomponents.h"

#include <cstdint>

namespace tessarine {

class UnitBlocks {
public:
    // Lays out the blocks of the scan's components; false when a unit would hold more blocks than libjpeg allows.
    bool lay(const ScanComponents& components);

    int count() const { return m_count; }
    int component(int block) const { return m_component[block]; } // in scan order
    bool firstOfComponent(int block) const { return m_first[block]; }

private:
    int m_count = 0;
    std::uint8_t m_component[D_MAX_BLOCKS_IN_MCU] = {};
    bool m_first[D_MAX_BLOCKS_IN_MCU] = {};
};

} // namespace tessarine
