/*
 * Reads skin text into an ordered list of palette role and colour pairs and merges that list into
 * a window's palette. load opens only a regular file, reads at most one byte past the 64 KiB cap
 * and passes the text to parse, which throws on the first bad line with its 1-based number.
 * applyTo writes the list into the window and into each descendant whose palette was set on its
 * own. The list keeps file order, so a role named twice ends with its later colour once merged.
 */
#include "platform/skin.h"

#include "services/failure.h"
#include "services/fileops.h"

#include <QFile>
#include <QWidget>

namespace tessarine {

namespace {

// 65536 bytes; load reads up to 65537 to tell a file of exactly this size from a larger one.
constexpr qint64 kMaxSkinBytes = 64 * 1024;

// Linear search of the eleven names; on a match sets role and returns true, otherwise leaves role
// untouched. Names must already be lower case, which parse ensures.
bool roleNamed(const QString& name, QPalette::ColorRole& role) {
    static const QList<std::pair<QString, QPalette::ColorRole>> roles = {
        {QStringLiteral("window"), QPalette::Window},
        {QStringLiteral("window-text"), QPalette::WindowText},
        {QStringLiteral("base"), QPalette::Base},
        {QStringLiteral("alternate-base"), QPalette::AlternateBase},
        {QStringLiteral("text"), QPalette::Text},
        {QStringLiteral("button"), QPalette::Button},
        {QStringLiteral("button-text"), QPalette::ButtonText},
        {QStringLiteral("highlight"), QPalette::Highlight},
        {QStringLiteral("highlighted-text"), QPalette::HighlightedText},
        {QStringLiteral("tooltip-base"), QPalette::ToolTipBase},
        {QStringLiteral("tooltip-text"), QPalette::ToolTipText},
    };
    for (const auto& [n, r] : roles) {
        if (n == name) {
            role = r;
            return true;
        }
    }
    return false;
}

Failure invalidSkin(const QString& sourceName, int lineNumber, const QString& why) {
    return Failure(
        FailureNumber::InvalidCall,
        QStringLiteral("Invalid skin file %1, line %2: %3").arg(sourceName).arg(lineNumber).arg(why));
}

// Starts from the widget's current palette, so roles the skin does not name keep their colours.
void mergeColours(QWidget* widget, const QList<std::pair<QPalette::ColorRole, QColor>>& colours) {
    QPalette palette = widget->palette();
    for (const auto& [role, colour] : colours)
        palette.setColor(role, colour);
    widget->setPalette(palette);
}

} // namespace

Skin Skin::load(const QString& path) {
    // Only a regular file is opened: a pipe of that name would wait for a writer for ever.
    QFile file;
    if (!OpenRegularFile(file, path))
        throw Failure(FailureNumber::FileNotFound, QStringLiteral("Cannot read the skin file %1").arg(path));
    // Read one byte past the limit: the file's reported size cannot be trusted for every kind of file.
    const QByteArray bytes = file.read(kMaxSkinBytes + 1);
    // A 65536-byte file passes; a 65537-byte one reads 65537 bytes here and fails.
    if (bytes.size() > kMaxSkinBytes)
        throw Failure(FailureNumber::InvalidCall, QStringLiteral("The skin file %1 is too large").arg(path));
    return parse(QString::fromUtf8(bytes), path);
}

Skin Skin::parse(const QString& text, const QString& sourceName) {
    Skin skin;
    // Splitting on LF alone still reads CR LF files: the CR left at each line end is removed by
    // trimmed below.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        const int lineNumber = static_cast<int>(i + 1);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Only the first '=' splits, so "window = a=b" gives the value "a=b", which then fails as
        // a colour.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            throw invalidSkin(sourceName, lineNumber, QStringLiteral("expected \"role = colour\""));
        // Role names ignore case: "Button-Text = red" sets button-text.
        const QString name = line.left(eq).trimmed().toLower();
        const QString value = line.mid(eq + 1).trimmed();
        QPalette::ColorRole role{};
        if (!roleNamed(name, role))
            throw invalidSkin(sourceName, lineNumber, QStringLiteral("unknown role \"%1\"").arg(name));
        const QColor colour = QColor::fromString(value);
        if (!colour.isValid())
            throw invalidSkin(sourceName, lineNumber, QStringLiteral("invalid colour \"%1\"").arg(value));
        skin.m_colours.append({role, colour});
    }
    return skin;
}

void Skin::applyTo(QWidget* window) const {
    // A null window or an empty skin leaves every palette unchanged.
    if (!window || m_colours.isEmpty())
        return;
    mergeColours(window, m_colours);
    // Controls with colours of their own do not inherit the window's; they take the skin's colours too.
    for (QWidget* child : window->findChildren<QWidget*>())
        if (child->testAttribute(Qt::WA_SetPalette))
            mergeColours(child, m_colours);
}

} // namespace tessarine
