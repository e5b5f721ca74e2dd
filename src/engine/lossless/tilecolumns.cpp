/*
 * Turns the columns' left edges, given in pixels, into unit indices and appends the picture's unit
 * count, so column j spans units [m_starts[j], m_starts[j+1]).
 */
#include "engine/lossless/tilecolumns.h"

#include <algorithm>

namespace tessarine {

bool TileColumns::set(const std::vector<int>& starts, int unitWidth, int pictureWidth, int unitsAcross)
{
    m_starts.clear();
    for (int x : starts) {
        // Example: with unitWidth 16, {0, 32, 32} fails on the repeat; {0, 32, 96} with 10 units
        // across gives {0, 2, 6, 10}.
        if (x % unitWidth != 0 || x >= pictureWidth || (!m_starts.empty() && x / unitWidth <= m_starts.back()))
            return false;
        m_starts.push_back(x / unitWidth);
    }
    if (m_starts.empty() || m_starts.front() != 0)
        return false;
    m_starts.push_back(unitsAcross);
    return true;
}

int TileColumns::startingAt(int unit) const
{
    if (m_starts.empty())
        return -1;
    // The appended count starts no column, so the search stops short of it.
    const auto column = std::find(m_starts.begin(), m_starts.end() - 1, unit);
    return column == m_starts.end() - 1 ? -1 : int(column - m_starts.begin());
}

} // namespace tessarine
