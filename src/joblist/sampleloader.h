#pragma once
// "Load Sample/Example Files" (PushButton6): appends the recorded sample pictures that still exist and are
// not yet listed, then offers to open the Samples folder.

#include <QObject>
#include <QString>

namespace tessarine {

class Dialogs;
class JobListView;
class SettingsStore;

class SampleLoader : public QObject {
public:
    SampleLoader(JobListView& list, Dialogs& dialogs, SettingsStore& settings, QObject* parent = nullptr);

    static QString openFolderQuestion();

    // LoadSampleFiles on the job list; an unexpected failure is reported with
    // "in Tessarine2021/08/31.Form1.PushButton6_Click " at line 100.
    void PushButton6_Click();

    // Reads "Snapshot" (absent: "False"), unscrambles it, and appends every recorded path that exists and is
    // not listed with exactly that text. Then asks, whatever was added, whether to open the Samples folder,
    // and opens <program folder>/Samples/ on Yes.
    void LoadSampleFiles(JobListView& list);

private:
    JobListView& m_list;
    Dialogs& m_dialogs;
    SettingsStore& m_settings;
};

// True when some entry's text equals the text exactly (case-sensitive).
bool ListContains(const JobListView& list, const QString& text);

} // namespace tessarine
