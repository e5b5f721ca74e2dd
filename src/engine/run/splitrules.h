#pragma once
// Rules of the split run that other parts of Tessarine show ahead of a run (the grid preview): the check of the
// Rows and Columns texts with its messages, the whole counts the cutter is set to, and the output folder of a
// job. The split run itself uses these, so what is shown beforehand is what the run does.

#include <QString>

namespace tessarine {

class SplitHost;

// The run's check of a Rows or Columns text: its leading number (leadingNumber) is greater than 0. There is no
// upper bound and no check for a whole number.
bool GridTextAccepted(const QString& text);

// The messages of a Rows or Columns text that fails the check.
QString RowsRefusal();
QString ColumnsRefusal();

// The count the "Fast Method"'s cutter is set to: the leading number made whole (halves to the even neighbour)
// and held in 16 bits. Throws Failure 6 (Overflow) outside 16 bits; the cutter itself refuses values below 1.
int CutterGridCount(const QString& text);

// OutputFolder of a job: the text of the output folder box with "Save results to this folder:" selected,
// otherwise the job's own folder (up to and including its last separator).
QString OutputFolderOf(const SplitHost& host, const QString& jobPath);

} // namespace tessarine
