#pragma once
// Files and folders dropped from a file manager onto the job list.

#include <QObject>
#include <QStringList>

namespace tessarine {

class Dialogs;
class JobListView;

class DropAdder : public QObject {
public:
    DropAdder(JobListView& list, Dialogs& dialogs, QObject* parent = nullptr);

    // Appends the dropped paths in drop order: a folder as every file in it and below it, breadth-first and
    // of any extension (less "~" names, hidden regular files and files that cannot be opened); anything
    // else, also a path that names nothing, exactly as dropped. No extension prompt, no hourglass, no
    // message of its own.
    void ListView1_OLEDragDrop(const QStringList& paths);

private:
    JobListView& m_list;
    Dialogs& m_dialogs;
};

} // namespace tessarine
