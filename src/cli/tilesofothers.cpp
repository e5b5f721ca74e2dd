#include "cli/tilesofothers.h"

#include "services/pathhelpers.h"

#include <QHash>

namespace tessarine {

void TilesOfOthers::markTiles(const QStringList& pictures, const QList<qsizetype>& folder, QList<bool>& tile) const
{
    // A tile's name starts with the fixed start of its picture's names, so only the pictures whose start is a
    // start of the file's name are asked (all of them for a template that begins with a number).
    QHash<QString, QList<qsizetype>> byStart;
    for (const qsizetype i : folder)
        byStart[m_names.fixedStart(pictures[i])] << i;
    for (const qsizetype i : folder) {
        const QString name = GetFileName(pictures[i]);
        for (qsizetype length = 0; length <= name.size() && !tile[i]; ++length) {
            const auto candidates = byStart.constFind(name.left(length));
            if (candidates == byStart.constEnd())
                continue;
            for (const qsizetype other : *candidates) {
                if (other != i && m_names.namesTileOf(name, pictures[other])) {
                    tile[i] = true;
                    break;
                }
            }
        }
    }
}

QStringList TilesOfOthers::withoutTiles(const QStringList& pictures, qsizetype& skipped) const
{
    QHash<QString, QList<qsizetype>> folders;
    for (qsizetype i = 0; i < pictures.size(); ++i)
        folders[GetFolderPath(pictures[i])] << i;
    QList<bool> tile(pictures.size(), false);
    for (const QList<qsizetype>& folder : std::as_const(folders))
        markTiles(pictures, folder, tile);
    QStringList kept;
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        if (tile[i])
            ++skipped;
        else
            kept << pictures[i];
    }
    return kept;
}

} // namespace tessarine
