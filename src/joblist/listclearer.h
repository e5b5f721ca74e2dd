#pragma once
// "Clear List" (PushButton5): empties the job list unless the window is busy.

#include <QObject>

namespace tessarine {

class Dialogs;
class JobListView;

class ListClearer : public QObject {
public:
    ListClearer(JobListView& list, Dialogs& dialogs, QObject* parent = nullptr);

    // Removes every entry, and with them the dragged entry, when the window does not show the hourglass.
    // The busy test and the clearing are statement 100 of "in Tessarine2021/08/31.Form1.PushButton5_Click ".
    void PushButton5_Click();

private:
    JobListView& m_list;
    Dialogs& m_dialogs;
};

} // namespace tessarine
