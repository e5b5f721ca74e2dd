#pragma once
// Tessarine's skin layer. A skin file holds colours for the window's palette, one "role = colour" per line:
//
//     # comment
//     window = #d4d0c8
//     button = #d4d0c8
//     button-text = black
//
// Roles: window, window-text, base, alternate-base, text, button, button-text, highlight, highlighted-text,
// tooltip-base, tooltip-text. Colours: "#rgb", "#rrggbb", "#aarrggbb" or an SVG colour name. Blank lines and
// lines starting with "#" are ignored. Anything else makes the file invalid.

#include <QColor>
#include <QList>
#include <QPalette>
#include <QString>
#include <utility>

class QWidget;

namespace tessarine {

class Skin {
public:
    // Reads a skin file. Throws Failure when it is no regular file (a pipe, device or folder is never opened),
    // cannot be read, is larger than 64 KiB or holds a line that is not a known role with a valid colour.
    static Skin load(const QString& path);
    // Reads skin text; the source name only appears in failure descriptions.
    static Skin parse(const QString& text, const QString& sourceName);

    // Gives the window its colours, and every control below it that has colours of its own the same ones.
    void applyTo(QWidget* window) const;

    const QList<std::pair<QPalette::ColorRole, QColor>>& colours() const { return m_colours; }

private:
    QList<std::pair<QPalette::ColorRole, QColor>> m_colours;
};

} // namespace tessarine
