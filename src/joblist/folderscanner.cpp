/*
 * Runs the scan-folder button. It asks for an extension and a folder and stores both in the
 * settings, then walks the folder and its sub-folders and appends the matching files through
 * AddFilesOfFolders. The busy pointer is set before the walk and reset after it. Every statement
 * goes through one ErrorTrap, whose numbering continues into the shared file loop.
 */
#include "joblist/folderscanner.h"

#include "services/settingsstore.h"
#include "joblist/folderfiles.h"
#include "joblist/joblistview.h"
#include "joblist/subdirectories.h"
#include "services/dialogs.h"
#include "services/errortrap.h"
#include "services/windowpointer.h"

#include <QStringList>

namespace tessarine {

FolderScanner::FolderScanner(JobListView& list, Dialogs& dialogs, SettingsStore& settings,
                             WindowPointer& pointer, QObject* parent)
    : QObject(parent), m_list(list), m_dialogs(dialogs), m_settings(settings), m_pointer(pointer) {}

QString FolderScanner::extensionPrompt() {
    return QStringLiteral("Enter file extension to load:") + QStringLiteral("\r\r") +
           QStringLiteral("(* for all files, txt for all txt files, doc for all doc files, etc.)");
}

QString FolderScanner::folderPrompt() {
    return QStringLiteral("Please select folder:");
}

void FolderScanner::PushButton4_Click() {
    ErrorTrap trap(m_dialogs,
                   ErrorTrap::location(QStringLiteral("Form1"), QStringLiteral("PushButton4_Click")));

    QString extension;
    trap.step(100, [&] {
        extension =
            m_dialogs.inputBox(extensionPrompt(), m_settings.readSetting(SettingKey::Extension, "jpg"));
    });
    // An empty answer, as from cancelling, ends the click before anything is stored.
    if (extension.isEmpty())
        return;
    trap.step(104, [&] { m_settings.writeSetting(SettingKey::Extension, extension); });

    QString chosen;
    trap.step(106, [&] {
        // m_lastFolder is reloaded from the settings on every click, so the picker opens at the
        // stored folder. A cancelled pick leaves m_lastFolder at that stored value.
        m_lastFolder = m_settings.readSetting(SettingKey::LastFolder, "");
        chosen = m_dialogs.browseForFolder(folderPrompt(), m_lastFolder);
    });
    if (chosen.isEmpty())
        return;
    trap.step(333, [&] { m_lastFolder = chosen; });
    trap.step(334, [&] { m_settings.writeSetting(SettingKey::LastFolder, chosen); });

    trap.step(110, [&] { m_pointer.setMousePointer(BusyPointer); });
    QStringList folders{FolderWithSeparator(chosen)};
    trap.step(114, [&] { GetSubDirectories2016(folders, true, m_dialogs); });
    AddFilesOfFolders(m_list, folders, QStringLiteral("*.") + extension, trap);
    trap.step(132, [&] { m_pointer.setMousePointer(DefaultPointer); });
}

} // namespace tessarine
