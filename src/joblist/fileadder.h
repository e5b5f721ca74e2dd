#pragma once
// "Add JPG File(s)" (PushButton1): picks files in the file dialog and appends them to the job list.

#include <QObject>
#include <QString>

namespace tessarine {

class Dialogs;
class JobListView;

class FileAdder : public QObject {
public:
    FileAdder(JobListView& list, Dialogs& dialogs, QObject* parent = nullptr);

    // The dialog's title, its filter and the size of its result buffer in characters.
    static QString dialogTitle();
    static QString dialogFilter();
    static constexpr int BufferChars = 30000;
    // "You've selected too many files to add.", two CRs and the hint to use "Add All".
    static QString tooManyFilesMessage();

    // Shows the dialog and appends what was chosen: one file as returned, several as folder + "/" + name
    // with doubled separators collapsed. A result too long for the buffer shows tooManyFilesMessage() and
    // adds nothing. Nothing is tested before appending (existence, extension, duplicates). Unexpected
    // failures are reported with "in Tessarine2021/08/31.Form1.PushButton1_Click " and the handler goes on.
    void PushButton1_Click();

private:
    JobListView& m_list;
    Dialogs& m_dialogs;
};

// Turns a file-dialog filter of the "description|pattern;pattern;" form into Qt's "description (pattern
// pattern)" form: the patterns after the bar replace any list in parentheses at the end of the description.
QString QtFilterFromDialogFilter(const QString& filter);

} // namespace tessarine
