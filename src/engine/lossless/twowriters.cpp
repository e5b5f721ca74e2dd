/*
 * Shares the tiles between the calling thread and a helper thread. Both take the next tile from
 * m_order under the mutex, so each tile goes to at most one writer, in order of the rows it needs.
 * A writer waits on the condition variable until markRead() covers its tile's need; meanwhile the
 * helper runs any idle work offered. A stop, failure or decline wakes every waiter. finish() makes
 * the calling thread a writer, then joins the helper and reports the result.
 */
#include "engine/lossless/twowriters.h"

#include "engine/base/pulse.h"

#include <algorithm>
#include <numeric>

namespace tessarine {

TwoWriters::TwoWriters(std::vector<int> need, Write write)
    : m_need(std::move(need)), m_order(m_need.size()), m_write(std::move(write))
{
    std::iota(m_order.begin(), m_order.end(), 0);
    // stable_sort keeps tiles with equal needs in index order: needs {3, 1, 3} give order {1, 0,
    // 2}.
    std::stable_sort(m_order.begin(), m_order.end(),
                     [&](int a, int b) { return m_need[std::size_t(a)] < m_need[std::size_t(b)]; });
}

TwoWriters::~TwoWriters()
{
    {
        std::lock_guard lock(m_mutex);
        // Setting the stop under the lock, then notifying, wakes a waiting helper so that it
        // returns and the join can end.
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_helper.joinable())
        m_helper.join();
}

void TwoWriters::startHelper()
{
    if (m_order.size() > 1 && !m_helper.joinable())
        m_helper = std::thread([this] { run(1, nullptr); });
}

void TwoWriters::markRead(int rows)
{
    {
        std::lock_guard lock(m_mutex);
        m_rowsRead = std::max(m_rowsRead, rows);
    }
    m_changed.notify_all();
}

void TwoWriters::offerIdleWork(std::function<void()> work)
{
    {
        std::lock_guard lock(m_mutex);
        m_idleWork = std::move(work);
    }
    m_changed.notify_all();
}

bool TwoWriters::stopped() const
{
    std::lock_guard lock(m_mutex);
    return m_stop;
}

void TwoWriters::fail(const CutFailure& failure)
{
    {
        std::lock_guard lock(m_mutex);
        // Only the first failure is kept; later ones only stop the writers.
        if (!m_failure)
            m_failure = failure;
        m_stop = true;
    }
    m_changed.notify_all();
}

void TwoWriters::decline()
{
    {
        std::lock_guard lock(m_mutex);
        m_declined = true;
        m_stop = true;
    }
    m_changed.notify_all();
}

bool TwoWriters::waitFor(int tile, int writer)
{
    const int need = m_need[std::size_t(tile)];
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Only the helper waits with idle work to do; the calling thread comes here once all is read.
        m_changed.wait(lock, [&] { return m_stop || m_rowsRead >= need || (writer == 1 && m_idleWork); });
        if (m_stop)
            return false;
        if (m_rowsRead >= need)
            return true;
        // The work is taken out so that it runs once, and it runs without the lock so that the
        // reader can mark rows meanwhile.
        const std::function<void()> work = std::exchange(m_idleWork, nullptr);
        lock.unlock();
        work();
        lock.lock();
    }
}

void TwoWriters::run(int writer, Pulse* pulse)
{
    for (;;) {
        if (pulse)
            pulse->beat();
        int tile = 0;
        {
            std::lock_guard lock(m_mutex);
            // Both writers draw from the same m_next: the helper, started first, takes the tiles
            // needing the fewest rows, and the calling thread joins in wherever the order stands.
            if (m_stop || m_next >= m_order.size())
                return;
            tile = m_order[m_next++];
        }
        if (!waitFor(tile, writer))
            return;
        try {
            if (!m_write(tile, writer)) {
                decline();
                return;
            }
        } catch (const CutFailure& failure) {
            fail(failure);
            return;
        } catch (const Failure& failure) {
            // Any other Failure is reported as a tile failure, carrying its number and
            // description.
            fail(CutFailure(failure.number(), failure.description(), CutFailure::Cause::Tile, failure.description()));
            return;
        }
    }
}

bool TwoWriters::finish(Pulse& pulse)
{
    // The calling thread writes as writer 0 and beats the pulse before each tile. The helper is
    // joined only after that, so m_failure and m_declined are final when read.
    run(0, &pulse);
    if (m_helper.joinable())
        m_helper.join();
    std::lock_guard lock(m_mutex);
    if (m_failure)
        throw *m_failure;
    return !m_declined;
}

} // namespace tessarine
