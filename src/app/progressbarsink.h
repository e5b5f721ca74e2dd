#pragma once
// ProgressBar1 as long operations see it: a value from 0 to 100 and the text drawn in the bar. The text is
// shown exactly as given, also when it holds "%" (a file name such as "100%.jpg").

#include "services/progresssink.h"

#include <QPointer>
#include <QProgressBar>

namespace tessarine {

class ProgressBarSink : public ProgressSink {
public:
    explicit ProgressBarSink(QProgressBar* bar);

    int value() const override;
    void setValue(int value) override;
    QString text() const override { return m_text; }
    void setText(const QString& text) override;

private:
    QPointer<QProgressBar> m_bar;
    QString m_text;
};

} // namespace tessarine
