#pragma once
// The manifest entries of a tessarine-split run as its pictures finish, on whichever thread each finishes, so
// that the manifest can be written at any moment: at the run's end, and when a stop signal ends the run early
// (then the pictures not finished are listed as stopped). The early end writes it from ExitCleanup's last step,
// on the thread that ends the program, never from a signal handler.

#include "cli/picturejob.h"
#include "engine/output/manifest.h"

#include <QList>

#include <mutex>
#include <optional>

namespace tessarine {

class RunLedger {
public:
    RunLedger(const QList<PicturePlan>& plans, const SplitArguments& arguments);
    // Takes the early end's manifest writing back.
    ~RunLedger();
    RunLedger(const RunLedger&) = delete;
    RunLedger& operator=(const RunLedger&) = delete;

    // Records picture `index`'s entry (only when the arguments ask for a manifest); any thread.
    void record(int index, const Manifest::Picture& entry);
    // The manifest in the order of the pictures: each recorded entry, "stopped" for the others; any thread.
    Manifest manifest() const;
    // From now until the ledger is destroyed, an early end of the program (ExitCleanup::exitNow) writes the
    // manifest to the arguments' target before the program ends, and says so on standard error when it cannot.
    void writeOnEarlyEnd();

private:
    const QList<PicturePlan>& m_plans;
    const SplitArguments& m_arguments;
    mutable std::mutex m_mutex;
    QList<std::optional<Manifest::Picture>> m_entries;
    bool m_armed = false;
};

} // namespace tessarine
