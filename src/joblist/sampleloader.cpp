/*
 * Loads the sample files for their button. The recorded list is read from the settings,
 * unscrambled and split, and each existing path not already listed is appended. The user is then
 * asked whether to open the Samples folder.
 */
#include "joblist/sampleloader.h"

#include "services/settingsstore.h"
#include "joblist/joblistview.h"
#include "joblist/samplesnapshot.h"
#include "services/dialogs.h"
#include "services/errortrap.h"
#include "services/fileops.h"
#include "services/programfolder.h"

#include <QStringList>

namespace tessarine {

SampleLoader::SampleLoader(JobListView& list, Dialogs& dialogs, SettingsStore& settings, QObject* parent)
    : QObject(parent), m_list(list), m_dialogs(dialogs), m_settings(settings) {}

QString SampleLoader::openFolderQuestion() {
    return QStringLiteral(
        "Would you like this software to open the folder where these sample files are stored "
        "(so that you can view them before working with them)?");
}

void SampleLoader::PushButton6_Click() {
    ErrorTrap trap(m_dialogs,
                   ErrorTrap::location(QStringLiteral("Form1"), QStringLiteral("PushButton6_Click")));
    trap.step(100, [&] { LoadSampleFiles(m_list); });
}

void SampleLoader::LoadSampleFiles(JobListView& list) {
    const QString recorded =
        UnscrambleText(m_settings.readSetting(SettingKey::Snapshot, false), snapshotKey());
    // An empty recording gives no parts rather than one empty part. Paths are appended in recorded
    // order, and a repeated path is added only once.
    const QStringList parts = recorded.isEmpty() ? QStringList() : recorded.split(QLatin1Char('|'));
    for (const QString& part : parts)
        if (FileExists(part) && !ListContains(list, part))
            list.appendEntry(part);
    if (m_dialogs.question(openFolderQuestion()))
        m_dialogs.openFolder(programFolder() + QStringLiteral("/Samples/"));
}

bool ListContains(const JobListView& list, const QString& text) {
    // Whole entry texts are compared case-sensitively, so a path that differs only in letter case
    // counts as new.
    return list.entries().contains(text, Qt::CaseSensitive);
}

} // namespace tessarine
