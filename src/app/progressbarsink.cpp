/*
 * Forwards value and text to a QProgressBar held by a QPointer. Once the bar is gone, reads give 0
 * or empty text and writes do nothing. Values are clamped to the bar's range.
 */
#include "app/progressbarsink.h"

namespace tessarine {

ProgressBarSink::ProgressBarSink(QProgressBar* bar) : m_bar(bar) {}

int ProgressBarSink::value() const {
    return m_bar ? m_bar->value() : 0;
}

void ProgressBarSink::setValue(int value) {
    if (m_bar)
        m_bar->setValue(qBound(m_bar->minimum(), value, m_bar->maximum()));
}

QString ProgressBarSink::text() const {
    return m_bar ? m_bar->format() : QString();
}

void ProgressBarSink::setText(const QString& text) {
    if (m_bar)
        m_bar->setFormat(text);
}

} // namespace tessarine
