/*
 * Draws a one-line progress bar on standard error, redrawn in place with a carriage return, only
 * when enabled and standard error is a terminal. printLine and printLineTo first erase a shown bar
 * so that printed lines never run into it; the next show draws it again below them. finish erases
 * the bar at the end.
 */
#include "cli/terminalprogress.h"

#include <unistd.h>

namespace tessarine {

namespace {

constexpr int kBarWidth = 30;
constexpr int kNameWidth = 30;

} // namespace

TerminalProgress::TerminalProgress(bool enabled) : m_terminal(enabled && ::isatty(STDERR_FILENO) == 1) {}

void TerminalProgress::show(int done, int count, qint64 tiles, const QString& name)
{
    if (!m_terminal || count <= 0)
        return;
    // Done 3 of 8 gives 3 * 30 / 8 = 11 '#' marks; the qint64 keeps the product from overflowing.
    const int filled = int(qint64(done) * kBarWidth / count);
    QString shownName = name;
    // A long name keeps its end: "..." and the last 27 characters, 30 in all.
    if (shownName.size() > kNameWidth)
        shownName = QStringLiteral("...") + shownName.right(kNameWidth - 3);
    const QString bar = QStringLiteral("\r[") + QString(filled, QLatin1Char('#')) +
                        QString(kBarWidth - filled, QLatin1Char('.')) + QStringLiteral("] ") + QString::number(done) +
                        QLatin1Char('/') + QString::number(count) + QStringLiteral(" pictures, ") +
                        QString::number(tiles) + (tiles == 1 ? QStringLiteral(" tile ") : QStringLiteral(" tiles ")) +
                        shownName.leftJustified(kNameWidth);
    // An unchanged bar is not written again, which saves output on frequent calls.
    if (m_barShown && bar == m_lastBar)
        return;
    std::fputs(bar.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    m_barShown = true;
    m_lastBar = bar;
}

void TerminalProgress::printLine(const QString& line)
{
    printLineTo(stderr, line);
}

void TerminalProgress::printLineTo(std::FILE* stream, const QString& line)
{
    clearBar();
    std::fputs((line + QLatin1Char('\n')).toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

void TerminalProgress::finish()
{
    clearBar();
}

void TerminalProgress::clearBar()
{
    if (!m_barShown)
        return;
    // Carriage return, then the escape sequence that erases to the end of the line.
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    m_barShown = false;
}

} // namespace tessarine
