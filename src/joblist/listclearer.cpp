/*
 * Empties the job list for its button as one trapped statement; clearEntries itself does nothing
 * while the window is busy.
 */
#include "joblist/listclearer.h"

#include "joblist/joblistview.h"
#include "services/errortrap.h"

namespace tessarine {

ListClearer::ListClearer(JobListView& list, Dialogs& dialogs, QObject* parent)
    : QObject(parent), m_list(list), m_dialogs(dialogs) {}

void ListClearer::PushButton5_Click() {
    ErrorTrap trap(m_dialogs,
                   ErrorTrap::location(QStringLiteral("Form1"), QStringLiteral("PushButton5_Click")));
    trap.step(100, [&] { m_list.clearEntries(); });
}

} // namespace tessarine
