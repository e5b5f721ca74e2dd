#include "app/progressbarsink.h"

namespace tessarine {

ProgressBarSink::ProgressBarSink(QProgressBar* bar) : m_bar(bar), m_text(QStringLiteral("Progress Bar"))
{
    if (m_bar)
        setText(m_text);
}

int ProgressBarSink::value() const
{
    return m_bar ? m_bar->value() : 0;
}

void ProgressBarSink::setValue(int value)
{
    if (m_bar)
        m_bar->setValue(qBound(m_bar->minimum(), value, m_bar->maximum()));
}

void ProgressBarSink::setText(const QString& text)
{
    m_text = text;
    // The bar draws its format string, in which "%p", "%v" and "%m" are placeholders: a literal "%" is "%%".
    if (m_bar)
        m_bar->setFormat(QString(text).replace(QLatin1Char('%'), QStringLiteral("%%")));
}

} // namespace tessarine
