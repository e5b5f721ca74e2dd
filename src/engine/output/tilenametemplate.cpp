#include "engine/output/tilenametemplate.h"

#include "engine/base/padnumber.h"
#include "services/pathhelpers.h"

#include <QSet>

namespace tessarine {

namespace {

// Grids with more tiles than this are checked by the placeholders they use rather than name by name.
constexpr qint64 kNamesChecked = 1000000;

} // namespace

TileNameTemplate::TileNameTemplate(const QString& text)
{
    if (text.isEmpty()) {
        m_error = QStringLiteral("the name template is empty");
        return;
    }
    if (text.contains(QLatin1Char('/'))) {
        m_error = QStringLiteral("the name template \"") + text + QStringLiteral("\" contains \"/\"; tiles go into "
                                                                                 "the output folder, use --out");
        return;
    }
    static const QList<QPair<QString, Part>> names = {
        {QStringLiteral("base"), Part::Base}, {QStringLiteral("stem"), Part::Stem},
        {QStringLiteral("n"), Part::Number},  {QStringLiteral("row"), Part::Row},
        {QStringLiteral("col"), Part::Col},   {QStringLiteral("rows"), Part::Rows},
        {QStringLiteral("cols"), Part::Cols}};
    QString literal;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('}')) {
            m_error = QStringLiteral("the name template \"") + text + QStringLiteral("\" has a \"}\" without \"{\"");
            return;
        }
        if (c != QLatin1Char('{')) {
            literal += c;
            continue;
        }
        const qsizetype end = text.indexOf(QLatin1Char('}'), i + 1);
        if (end < 0 || text.mid(i + 1, end - i - 1).contains(QLatin1Char('{'))) {
            m_error = QStringLiteral("the name template \"") + text + QStringLiteral("\" has a \"{\" without \"}\"");
            return;
        }
        const QString name = text.mid(i + 1, end - i - 1);
        const auto found = std::find_if(names.begin(), names.end(), [&](const auto& n) { return n.first == name; });
        if (found == names.end()) {
            m_error = QStringLiteral("unknown placeholder {") + name +
                      QStringLiteral("} in the name template (known: {base} {stem} {n} {row} {col} {rows} {cols})");
            return;
        }
        if (!literal.isEmpty())
            m_pieces.append({Part::Text, std::exchange(literal, QString())});
        m_pieces.append({found->second, QString()});
        i = end;
    }
    if (!literal.isEmpty())
        m_pieces.append({Part::Text, literal});
    m_hasExtension = text.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive) ||
                     text.endsWith(QLatin1String(".jpeg"), Qt::CaseInsensitive);
}

QString TileNameTemplate::gridError(int rows, int cols) const
{
    if (!m_error.isEmpty())
        return m_error;
    const qint64 count = qint64(rows) * cols;
    bool distinct = true;
    if (count <= kNamesChecked) {
        QSet<QString> seen;
        seen.reserve(qsizetype(count));
        for (qint64 k = 0; k < count && distinct; ++k) {
            const int row = int(k / cols) + 1;
            const int col = int(k % cols) + 1;
            const QString name = fileName(QStringLiteral("picture.jpg"), k + 1, row, col, rows, cols);
            distinct = !seen.contains(name);
            seen.insert(name);
        }
    } else {
        auto uses = [&](Part part) {
            return std::any_of(m_pieces.begin(), m_pieces.end(), [&](const Piece& p) { return p.part == part; });
        };
        distinct = uses(Part::Number) || (uses(Part::Row) && uses(Part::Col));
    }
    if (distinct)
        return QString();
    return QStringLiteral("the name template gives two tiles of a %1 x %2 grid the same name; use {n}, or "
                          "{row} and {col}")
        .arg(rows)
        .arg(cols);
}

QString TileNameTemplate::fileName(const QString& picturePath, qint64 number, int row, int col, int rows,
                                   int cols) const
{
    const QString name = GetFileName(picturePath);
    QString out;
    for (const Piece& piece : m_pieces) {
        switch (piece.part) {
        case Part::Text: out += piece.text; break;
        case Part::Base: out += BaseNameOf(picturePath); break;
        case Part::Stem: {
            const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
            out += dot < 0 ? name : name.left(dot);
            break;
        }
        case Part::Number: out += PadNumber(number, 4); break;
        case Part::Row: out += QString::number(row); break;
        case Part::Col: out += QString::number(col); break;
        case Part::Rows: out += QString::number(rows); break;
        case Part::Cols: out += QString::number(cols); break;
        }
    }
    if (!m_hasExtension)
        out += QStringLiteral(".jpg");
    return out;
}

QString TileNameTemplate::tilePath(const QString& folder, const QString& picturePath, qint64 number, int row,
                                   int col, int rows, int cols) const
{
    return CollapseBackslashes(folder + kSeparator + fileName(picturePath, number, row, col, rows, cols));
}

} // namespace tessarine
