#pragma once
// "Add All JPG File(s) In Folder" (PushButton4): asks for an extension and a folder, then appends every
// matching file of that folder and of all its sub-folders, level by level.

#include <QObject>
#include <QString>

namespace tessarine {

class Dialogs;
class JobListView;
class SettingsStore;
class WindowPointer;

class FolderScanner : public QObject {
public:
    FolderScanner(JobListView& list, Dialogs& dialogs, SettingsStore& settings, WindowPointer& pointer,
                  QObject* parent = nullptr);

    // "Enter file extension to load:", two CRs and the explanation of "*".
    static QString extensionPrompt();
    static QString folderPrompt();

    // The scan. The answer is stored as "Extension" and used as typed ("jpg" lists "*.jpg", "*" lists
    // "*.*"); the chosen folder is stored as "LastFolder" and opens the picker next time. The window shows
    // the hourglass while the folders are walked and the files appended; cancelling either box ends the click
    // without changing anything. Unexpected failures are reported with
    // "in Tessarine2021/08/31.Form1.PushButton4_Click " and the scan goes on with its next statement.
    void PushButton4_Click();

    // The folder chosen last in this run of the program.
    const QString& lastFolder() const { return m_lastFolder; }

private:
    JobListView& m_list;
    Dialogs& m_dialogs;
    SettingsStore& m_settings;
    WindowPointer& m_pointer;
    QString m_lastFolder;
};

} // namespace tessarine
