#pragma once
// A progress line on stderr, drawn only when stderr is a terminal (so logs and pipes get plain lines only): how
// many pictures of the run are done and how many tiles are written so far.

#include <QString>

#include <cstdio>

namespace tessarine {

class TerminalProgress {
public:
    // enabled false: never draws (quiet runs); lines are still printed.
    explicit TerminalProgress(bool enabled = true);
    // Shows `done` pictures of `count` finished, `tiles` tiles written, and the name of a picture under way.
    void show(int done, int count, qint64 tiles, const QString& name);
    // Prints a line of its own (a failure) on stderr without mixing it into the bar.
    void printLine(const QString& line);
    // The same on another stream (notes on stdout), with the bar removed first.
    void printLineTo(std::FILE* stream, const QString& line);
    // Removes the bar.
    void finish();

private:
    void clearBar();
    bool m_terminal = false;
    bool m_barShown = false;
    QString m_lastBar;
};

} // namespace tessarine
