/*
 * Handles the add-files button: shows a multi-select file dialog, splits what it returns and
 * appends each chosen path to the job list. Every statement runs through one ErrorTrap, so a
 * failure is reported under its statement number and the handler carries on.
 */
#include "joblist/fileadder.h"

#include "joblist/joblistview.h"
#include "services/dialogs.h"
#include "services/errortrap.h"
#include "services/pathhelpers.h"

#include <QStringList>

namespace tessarine {

FileAdder::FileAdder(JobListView& list, Dialogs& dialogs, QObject* parent)
    : QObject(parent), m_list(list), m_dialogs(dialogs) {}

QString FileAdder::dialogTitle() {
    return QStringLiteral("Add File(s) - Use Ctrl & Shift to select multiple files");
}

QString FileAdder::dialogFilter() {
    return QtFilterFromDialogFilter(QStringLiteral("JPG Files (*.jpg;*.jpeg)|*.jpg;*.jpeg;"));
}

QString FileAdder::tooManyFilesMessage() {
    return QStringLiteral("You've selected too many files to add.") + QStringLiteral("\r\r") +
           QStringLiteral("Please try adding via the \"Add All\" button.");
}

void FileAdder::PushButton1_Click() {
    ErrorTrap trap(m_dialogs,
                   ErrorTrap::location(QStringLiteral("Form1"), QStringLiteral("PushButton1_Click")));

    QString fileName;
    // Statement 108 is attempted rather than stepped so its failure can be inspected first: a
    // buffer that is too small shows the hint and ends the click, while any other failure is
    // reported and the click goes on.
    const auto failure = trap.attempt(
        108, [&] { fileName = m_dialogs.openFiles(dialogTitle(), dialogFilter(), BufferChars); });
    if (failure) {
        if (failure->number() == FailureNumber::DialogBufferTooSmall) {
            m_dialogs.plainMessage(tooManyFilesMessage());
            return;
        }
        trap.report(*failure, 108);
    }
    if (fileName.isEmpty())
        return;

    QStringList parts;
    // One part is a single full path. Several parts are the folder first, then each file name.
    trap.step(112, [&] { parts = fileName.split(QChar(0)); });
    if (parts.size() == 1) {
        trap.step(118, [&] { m_list.appendEntry(parts.first()); });
        return;
    }
    // Starts at 1 because part 0 is the folder. For example, "/pics", "a.jpg", "b.jpg" appends
    // "/pics/a.jpg" and then "/pics/b.jpg".
    for (qsizetype i = 1; i < parts.size(); ++i) {
        QString path;
        trap.step(128, [&] { path = parts.first() + kSeparator + parts.at(i); });
        trap.step(130, [&] { path = CollapseBackslashes(path); });
        trap.step(132, [&] { m_list.appendEntry(path); });
    }
}

QString QtFilterFromDialogFilter(const QString& filter) {
    const qsizetype bar = filter.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return filter;
    QString description = filter.left(bar).trimmed();
    if (description.endsWith(QLatin1Char(')'))) {
        const qsizetype open = description.lastIndexOf(QLatin1Char('('));
        if (open >= 0)
            description = description.left(open).trimmed();
    }
    const QStringList patterns = filter.mid(bar + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

} // namespace tessarine
