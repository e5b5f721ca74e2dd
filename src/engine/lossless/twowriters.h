#pragma once
// The two writers of a lossless cut from coefficients: a helper thread writes tiles from the start, each as soon as
// the rows it needs have been read, while the calling thread still reads the source; then the calling thread
// writes too, beating the pulse between its tiles. Tiles are taken in the order of the rows they need, each by one writer.
//
// The first failure (a CutFailure thrown by a write) or decline (a write that answers false: the tile cannot be
// made this way) stops both writers; finish() then throws the first failure, or else answers false after a
// decline. Nothing else is
// reported, and nothing of the tiles is committed here: the caller does that when finish() answers true.

#include "engine/base/cutfailure.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tessarine {

class Pulse;

class TwoWriters {
public:
    // write(tile, writer) writes tile `tile` (writer 0: the calling thread, 1: the helper); false declines.
    using Write = std::function<bool(int tile, int writer)>;

    // need[i]: how many rows (in the reader's own unit) must be read before tile i can be written.
    TwoWriters(std::vector<int> need, Write write);
    ~TwoWriters(); // stops and joins the helper
    TwoWriters(const TwoWriters&) = delete;
    TwoWriters& operator=(const TwoWriters&) = delete;

    // Starts the helper thread, when there are at least two tiles.
    void startHelper();
    bool hasHelper() const { return m_helper.joinable(); }

    // The reader's side: rows read so far (never less than before), and work that the helper runs once, without
    // the lock, while it waits for rows (a hint that speeds the reader up; it must not throw).
    void markRead(int rows);
    void offerIdleWork(std::function<void()> work);
    bool stopped() const;

    // Either side: stops both writers.
    void fail(const CutFailure& failure);
    void decline();

    // Writes the tiles left on the calling thread, then waits for the helper. Throws the first failure; false when
    // a write declined; true when every tile is written.
    bool finish(Pulse& pulse);

private:
    void run(int writer, Pulse* pulse);
    // Waits until tile i can be written; false when the writers have stopped.
    bool waitFor(int tile, int writer);

    std::vector<int> m_need;
    std::vector<int> m_order; // tiles by the rows they need
    Write m_write;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_rowsRead = 0;
    std::size_t m_next = 0; // in m_order, under the lock
    bool m_stop = false;
    bool m_declined = false;
    std::optional<CutFailure> m_failure;
    std::function<void()> m_idleWork;
    std::thread m_helper;
};

} // namespace tessarine
