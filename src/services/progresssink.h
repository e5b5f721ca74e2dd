#pragma once
// The progress bar as long operations see it: a value from 0 to 100 and a text drawn in the bar.

#include <QString>

namespace tessarine {

class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual int value() const = 0;
    virtual void setValue(int value) = 0;
    virtual QString text() const = 0;
    virtual void setText(const QString& text) = 0;
};

} // namespace tessarine
