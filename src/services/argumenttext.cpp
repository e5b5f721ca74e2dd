/*
 * Checks and rewords command-line arguments; each function returns a value or message and never
 * throws.
 */
#include "services/argumenttext.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace tessarine {

std::optional<int> WholeNumberIn(const QString& text, int low, int high)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    // Bounds are inclusive: WholeNumberIn("9", 1, 9) gives 9, while "10" gives nothing.
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

QString FolderProblem(const QString& folder, const QString& what)
{
    const QFileInfo info(folder);
    if (!info.exists())
        return what + QStringLiteral(" ") + folder + QStringLiteral(" does not exist");
    if (!info.isDir())
        return what + QStringLiteral(" ") + folder + QStringLiteral(" is not a folder");
    // Write and search permission are both needed to create entries in the folder.
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return what + QStringLiteral(" ") + folder + QStringLiteral(" cannot be written");
    return QString();
}

QString AsArgumentLine(QString text)
{
    text = text.trimmed();
    // "Unknown option 'x'." becomes "unknown option 'x'".
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    return text;
}

} // namespace tessarine
