/*
 * Copies libjpeg's kept table: its per-length counts, then as many symbols as they total, capped
 * at the 256 the values array holds.
 */
#include "engine/jpeg/huffmantable.h"

#include <algorithm>
#include <cstring>

namespace tessarine {

HuffmanTable HuffmanTable::of(const JHUFF_TBL* table)
{
    HuffmanTable t;
    if (!table)
        return t;
    int count = 0;
    for (int l = 1; l <= 16; ++l) {
        t.bits[l] = table->bits[l];
        count += table->bits[l];
    }
    t.count = std::min(count, 256);
    std::memcpy(t.values, table->huffval, std::size_t(t.count));
    return t;
}

} // namespace tessarine
