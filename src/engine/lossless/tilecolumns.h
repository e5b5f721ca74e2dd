#pragma once
// The columns of tiles on a picture's grid of coding units: where each starts and ends, in units.

#include <cstddef>
#include <vector>

namespace tessarine {

class TileColumns {
public:
    // starts: the stored left edge, in pixels, of every column, in increasing order from 0, each on the unit
    // grid and inside the picture; false when they are not so.
    bool set(const std::vector<int>& starts, int unitWidth, int pictureWidth, int unitsAcross);

    int count() const { return int(m_starts.size()) - 1; }
    // The units of column j: [first(j), end(j)).
    int first(int j) const { return m_starts[std::size_t(j)]; }
    int end(int j) const { return m_starts[std::size_t(j) + 1]; }
    // The column that starts at unit `unit`; -1 for none.
    int startingAt(int unit) const;

private:
    std::vector<int> m_starts; // in units, with the units across the picture at the end
};

} // namespace tessarine
