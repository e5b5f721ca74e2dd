#pragma once
// A progress bar whose text is drawn exactly as set with setFormat. QProgressBar reads "%p", "%v" and "%m" in
// its format as placeholders (and has no escape for "%" in Qt 6.4), so a file name such as "100%p.jpg" would
// come out changed; Tessarine's bar shows texts as they are.

#include <QProgressBar>

namespace tessarine {

class LiteralProgressBar : public QProgressBar {
    Q_OBJECT
public:
    explicit LiteralProgressBar(QWidget* parent = nullptr) : QProgressBar(parent) {}
    QString text() const override { return format(); }
};

} // namespace tessarine
