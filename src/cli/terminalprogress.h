#pragma once
// A progress bar on stderr, drawn only when stderr is a terminal (so logs and pipes get plain lines only).

#include <QString>

namespace tessarine {

class TerminalProgress {
public:
    TerminalProgress();
    // Shows picture `index` (1-based) of `count`, with its file name.
    void show(int index, int count, const QString& name);
    // Prints a line of its own (a failure) without mixing it into the bar.
    void printLine(const QString& line);
    // Removes the bar.
    void finish();

private:
    void clearBar();
    bool m_terminal = false;
    bool m_barShown = false;
};

} // namespace tessarine
