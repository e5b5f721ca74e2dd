#pragma once
// A window pointer that only holds its value and remembers every value set, for controllers tested without
// the main window.

#include "services/windowpointer.h"

#include <QList>

namespace tessarine {

class ValuePointer : public WindowPointer {
public:
    explicit ValuePointer(int value = DefaultPointer) : m_value(value) {}
    int mousePointer() const override { return m_value; }
    void setMousePointer(int value) override {
        m_value = value;
        history << value;
    }
    QList<int> history;

private:
    int m_value;
};

} // namespace tessarine
