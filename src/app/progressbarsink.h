#pragma once
// ProgressBar1 as long operations see it: a value from 0 to 100 and the text drawn in the bar. The text is
// shown exactly as given, also when it holds "%" (a file name such as "100%.jpg"): ProgressBar1 is a
// LiteralProgressBar, which draws its format string as it stands.

#include "services/progresssink.h"

#include <QPointer>
#include <QProgressBar>

namespace tessarine {

class ProgressBarSink : public ProgressSink {
public:
    explicit ProgressBarSink(QProgressBar* bar);

    int value() const override;
    void setValue(int value) override;
    QString text() const override;
    void setText(const QString& text) override;

private:
    QPointer<QProgressBar> m_bar;
};

} // namespace tessarine
