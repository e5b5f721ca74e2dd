/*
 * Keeps one manifest entry slot per planned picture, indexed as the plans are, and fills the slots
 * under a mutex as pictures finish on any thread. manifest() builds the whole manifest from those
 * slots, standing in a "stopped" entry, made from the plan and the arguments, for each empty slot.
 * writeOnEarlyEnd hands that same building and writing to ExitCleanup's last step, and the
 * destructor takes it back. The plans and arguments are held by reference, so both must outlive
 * the ledger.
 */
#include "cli/runledger.h"

#include "services/exitcleanup.h"
#include "services/failure.h"

#include <QCoreApplication>

#include <cstdio>

namespace tessarine {

RunLedger::RunLedger(const QList<PicturePlan>& plans, const SplitArguments& arguments)
    : m_plans(plans), m_arguments(arguments), m_entries(plans.size())
{
}

RunLedger::~RunLedger()
{
    // The last step captures `this`; clearing it keeps an early end after destruction from reading
    // a dead ledger.
    if (m_armed)
        ExitCleanup::setLastStep({});
}

void RunLedger::record(int index, const Manifest::Picture& entry)
{
    // Without a manifest nothing reads the entries, and keeping them (every tile's path) would make a run's memory
    // grow with its number of pictures.
    if (m_arguments.manifest.isEmpty())
        return;
    std::lock_guard lock(m_mutex);
    // `index` must lie within the plans: the slots were sized to them at construction.
    m_entries[index] = entry;
}

Manifest RunLedger::manifest() const
{
    Manifest manifest(QStringLiteral("tessarine-split"), QCoreApplication::applicationVersion());
    manifest.setDryRun(m_arguments.dryRun);
    std::lock_guard lock(m_mutex);
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i]) {
            manifest.add(*m_entries[i]);
            continue;
        }
        // A picture never recorded gets its planned grid counts and the arguments' shape; the slow
        // method is described as lossless too.
        Manifest::Picture stopped;
        stopped.path = m_plans[i].shown;
        stopped.rows = m_plans[i].rows;
        stopped.cols = m_plans[i].cols;
        PictureJob::describeGrid(stopped, m_arguments.shape(),
                                 m_arguments.lossless || m_arguments.method == SplitArguments::Method::Slow);
        stopped.stopped = true;
        manifest.add(stopped);
    }
    return manifest;
}

void RunLedger::writeOnEarlyEnd()
{
    m_armed = true;
    ExitCleanup::setLastStep([this] {
        try {
            manifest().write(m_arguments.manifest);
        } catch (const Failure& failure) {
            const QString line = QStringLiteral("tessarine-split: --manifest ") + m_arguments.manifest +
                                 QStringLiteral(": ") + failure.description() + QLatin1Char('\n');
            std::fputs(line.toLocal8Bit().constData(), stderr);
        }
    });
}

} // namespace tessarine
