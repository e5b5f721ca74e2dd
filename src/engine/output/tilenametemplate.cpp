/*
 * Parses a tile-name template once into pieces (literal text or a placeholder), stopping at the
 * first problem, which it keeps in m_error. fileName() joins the pieces' values and adds ".jpg"
 * when needed, and tilePath() puts the folder in front. gridError() checks that every tile of a
 * grid gets its own name. namesTileOf() runs the pieces the other way, as a pattern matched
 * against an existing file name, backtracking over runs of digits. fixedStart() gives the literal
 * prefix that every tile name of a picture shares.
 */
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
    // The checks run in this order, and the first one that fails sets m_error and returns; pieces
    // parsed before an error in the loop stay in m_pieces.
    if (text.isEmpty()) {
        m_error = QStringLiteral("the name template is empty");
        return;
    }
    if (text.contains(QLatin1Char('/'))) {
        m_error = QStringLiteral("the name template \"") + text + QStringLiteral("\" contains \"/\"; tiles go into "
                                                                                 "the output folder, use --out");
        return;
    }
    // Names that begin with a dot are hidden (and Tessarine's own staging folders are named so); a control
    // character would make one tile name look like two in every listing.
    if (text.startsWith(QLatin1Char('.'))) {
        m_error = QStringLiteral("the name template \"") + text +
                  QStringLiteral("\" begins with \".\"; the tiles would be hidden files");
        return;
    }
    // A tab (0x9) is reported as U+0009: the code point in upper-case hex, padded to four digits.
    const auto control = std::find_if(text.begin(), text.end(),
                                      [](QChar c) { return c.category() == QChar::Other_Control; });
    if (control != text.end()) {
        m_error = QStringLiteral("the name template contains the control character U+%1; tile names must be "
                                 "printable")
                      .arg(QString::number(control->unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0')));
        return;
    }
    static const QList<QPair<QString, Part>> names = {
        {QStringLiteral("base"), Part::Base}, {QStringLiteral("stem"), Part::Stem},
        {QStringLiteral("n"), Part::Number},  {QStringLiteral("row"), Part::Row},
        {QStringLiteral("col"), Part::Col},   {QStringLiteral("rows"), Part::Rows},
        {QStringLiteral("cols"), Part::Cols}};
    // Collects the characters between placeholders; it becomes one Text piece when a placeholder
    // or the end is reached.
    QString literal;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A matched placeholder is skipped whole by i = end, so any '}' reached here stands alone.
        if (c == QLatin1Char('}')) {
            m_error = QStringLiteral("the name template \"") + text + QStringLiteral("\" has a \"}\" without \"{\"");
            return;
        }
        if (c != QLatin1Char('{')) {
            literal += c;
            continue;
        }
        const qsizetype end = text.indexOf(QLatin1Char('}'), i + 1);
        // The placeholder ends at the next '}'; a '{' before it means an unclosed one, so
        // "{n{row}" fails here.
        if (end < 0 || text.mid(i + 1, end - i - 1).contains(QLatin1Char('{'))) {
            m_error = QStringLiteral("the name template \"") + text + QStringLiteral("\" has a \"{\" without \"}\"");
            return;
        }
        const QString name = text.mid(i + 1, end - i - 1);
        const auto found = std::find_if(names.begin(), names.end(), [&](const auto& n) { return n.first == name; });
        // Names are compared exactly, so "{N}" and "{ n }" are unknown.
        if (found == names.end()) {
            m_error = QStringLiteral("unknown placeholder {") + name +
                      QStringLiteral("} in the name template (known: {base} {stem} {n} {row} {col} {rows} {cols})");
            return;
        }
        if (!literal.isEmpty())
            m_pieces.append({Part::Text, std::exchange(literal, QString())});
        // For example, "{base}_{n}" parses to Base, Text "_", Number.
        m_pieces.append({found->second, QString()});
        i = end;
    }
    if (!literal.isEmpty())
        m_pieces.append({Part::Text, literal});
    // Looks at the whole text, so in "{n}.jpg" the ".jpg" is both a Text piece and the reason no
    // second extension is added.
    m_hasExtension = text.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive) ||
                     text.endsWith(QLatin1String(".jpeg"), Qt::CaseInsensitive);
}

QString TileNameTemplate::gridError(int rows, int cols) const
{
    if (!m_error.isEmpty())
        return m_error;
    // Computed in 64 bits, so a 100000 x 100000 grid does not overflow int.
    const qint64 count = qint64(rows) * cols;
    bool distinct = true;
    // Up to the limit, every name is built and compared with those before it, stopping at the
    // first repeat. Any picture path serves, since {base} and {stem} are the same for every tile
    // of one picture; so "{base}_{col}" passes on a 1 x 5 grid.
    if (count <= kNamesChecked) {
        QSet<QString> seen;
        seen.reserve(qsizetype(count));
        for (qint64 k = 0; k < count && distinct; ++k) {
            // Tile k from 0 is at row k / cols + 1 and column k % cols + 1; in a 2 x 3 grid, k = 4
            // gives row 2, column 2 and number 5.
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
        // Above the limit, names count as distinct only with {n} or both {row} and {col}, so
        // "{base}_{row}" fails on a 2000 x 1000 grid.
        distinct = uses(Part::Number) || (uses(Part::Row) && uses(Part::Col));
    }
    if (distinct)
        return QString();
    return QStringLiteral("the name template gives two tiles of a %1 x %2 grid the same name; use {n}, or "
                          "{row} and {col}")
        .arg(rows)
        .arg(cols);
}

QString TileNameTemplate::textOf(const Piece& piece, const QString& picturePath) const
{
    switch (piece.part) {
    case Part::Text: return piece.text;
    case Part::Base: return BaseNameOf(picturePath);
    // Cuts at the last dot of the file name: "holiday.2020.jpg" gives "holiday.2020"; a name
    // without a dot is kept whole.
    case Part::Stem: {
        const QString name = GetFileName(picturePath);
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        return dot < 0 ? name : name.left(dot);
    }
    default: return QString();
    }
}

QString TileNameTemplate::fileName(const QString& picturePath, qint64 number, int row, int col, int rows,
                                   int cols) const
{
    QString out;
    for (const Piece& piece : m_pieces) {
        switch (piece.part) {
        case Part::Number: out += PadNumber(number, 4); break;
        case Part::Row: out += QString::number(row); break;
        case Part::Col: out += QString::number(col); break;
        case Part::Rows: out += QString::number(rows); break;
        case Part::Cols: out += QString::number(cols); break;
        default: out += textOf(piece, picturePath); break;
        }
    }
    // Only lower-case ".jpg" is added, and matchesFrom() expects exactly that.
    if (!m_hasExtension)
        out += QStringLiteral(".jpg");
    return out;
}

QString TileNameTemplate::tilePath(const QString& folder, const QString& picturePath, qint64 number, int row,
                                   int col, int rows, int cols) const
{
    return CollapseBackslashes(folder + kSeparator + fileName(picturePath, number, row, col, rows, cols));
}

bool TileNameTemplate::matchesFrom(qsizetype piece, const QString& name, qsizetype at,
                                   const QString& picturePath) const
{
    // After the last piece, a template with its own extension must match to the end of the name;
    // otherwise exactly ".jpg" must remain.
    if (piece == m_pieces.size())
        return m_hasExtension ? at == name.size() : QStringView(name).mid(at) == QLatin1String(".jpg");
    const Piece& p = m_pieces[piece];
    const bool number = p.part == Part::Number || p.part == Part::Row || p.part == Part::Col ||
                        p.part == Part::Rows || p.part == Part::Cols;
    if (!number) {
        // Text, {base} and {stem} must appear verbatim at `at` before the rest is tried.
        const QString text = textOf(p, picturePath);
        return QStringView(name).mid(at).startsWith(text) &&
               matchesFrom(piece + 1, name, at + text.size(), picturePath);
    }
    // {n} is four digits at least (the converter's numbers from 0000 too); the others have no leading zero.
    qsizetype digitsEnd = at;
    while (digitsEnd < name.size() && name[digitsEnd] >= QLatin1Char('0') && name[digitsEnd] <= QLatin1Char('9'))
        ++digitsEnd;
    // {row}, {col}, {rows} and {cols} need at least one digit and no leading zero, so "07" fails
    // while {n} accepts "0000".
    if (p.part != Part::Number && (at == digitsEnd || name[at] == QLatin1Char('0')))
        return false;
    // Tries every length of the digit run, shortest first, because the next piece may itself start
    // with digits: "{row}{col}" against "123.jpg" can split as 1|23 or 12|3. For {n},
    // "x_00012.jpg" under "x_{n}" matches with five digits.
    for (qsizetype end = at + (p.part == Part::Number ? 4 : 1); end <= digitsEnd; ++end)
        if (matchesFrom(piece + 1, name, end, picturePath))
            return true;
    return false;
}

bool TileNameTemplate::namesTileOf(const QString& fileName, const QString& picturePath) const
{
    // A template with an error matches no name.
    return m_error.isEmpty() && matchesFrom(0, fileName, 0, picturePath);
}

QString TileNameTemplate::fixedStart(const QString& picturePath) const
{
    QString start;
    for (const Piece& piece : m_pieces) {
        // Stops at the first numeric placeholder: "t{row}x{col}" gives "t", and "{n}_{base}" gives
        // "".
        if (piece.part != Part::Text && piece.part != Part::Base && piece.part != Part::Stem)
            break;
        start += textOf(piece, picturePath);
    }
    return start;
}

} // namespace tessarine
