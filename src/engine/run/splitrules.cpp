/*
 * Keeps the split run's checks, messages, cutter counts and output folder in one place, so the
 * grid preview and the run itself apply the same rules.
 */
#include "engine/run/splitrules.h"

#include "engine/run/splithost.h"
#include "services/conversions.h"
#include "services/pathhelpers.h"

namespace tessarine {

bool GridTextAccepted(const QString& text)
{
    // A text such as "0.4" passes this check yet still becomes 0 in CutterGridCount.
    return leadingNumber(text) > 0;
}

QString RowsRefusal()
{
    return QStringLiteral("You must enter a valid row number.");
}

QString ColumnsRefusal()
{
    return QStringLiteral("You must enter a valid column number.");
}

int CutterGridCount(const QString& text)
{
    return toInteger16(leadingNumber(text));
}

QString OutputFolderOf(const SplitHost& host, const QString& jobPath)
{
    if (host.saveToFolder())
        return host.folderText();
    return GetFolderPath(jobPath);
}

} // namespace tessarine
