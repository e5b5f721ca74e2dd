#include "cli/terminalprogress.h"

#include <cstdio>
#include <unistd.h>

namespace tessarine {

namespace {

constexpr int kBarWidth = 30;
constexpr int kNameWidth = 36;

} // namespace

TerminalProgress::TerminalProgress() : m_terminal(::isatty(STDERR_FILENO) == 1) {}

void TerminalProgress::show(int index, int count, const QString& name)
{
    if (!m_terminal || count <= 0)
        return;
    const int filled = index * kBarWidth / count;
    QString shownName = name;
    if (shownName.size() > kNameWidth)
        shownName = QStringLiteral("...") + shownName.right(kNameWidth - 3);
    const QString bar = QStringLiteral("\r[") + QString(filled, QLatin1Char('#')) +
                        QString(kBarWidth - filled, QLatin1Char('.')) + QStringLiteral("] ") +
                        QString::number(index) + QLatin1Char('/') + QString::number(count) + QLatin1Char(' ') +
                        shownName.leftJustified(kNameWidth);
    std::fputs(bar.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    m_barShown = true;
}

void TerminalProgress::printLine(const QString& line)
{
    clearBar();
    std::fputs((line + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

void TerminalProgress::finish()
{
    clearBar();
}

void TerminalProgress::clearBar()
{
    if (!m_barShown)
        return;
    std::fputs("\r\033[K", stderr);
    m_barShown = false;
}

} // namespace tessarine
