#pragma once
// Puts an environment variable back as it was (set or unset) when the guard goes, for tests that change PATH
// or the converter's variables.

#include <QByteArray>
#include <QtGlobal>

namespace tessarine::test {

class EnvironmentGuard {
public:
    explicit EnvironmentGuard(const char* name)
        : m_name(name), m_was(qEnvironmentVariableIsSet(name)), m_value(qgetenv(name))
    {
    }
    ~EnvironmentGuard()
    {
        if (m_was)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

private:
    const char* m_name;
    bool m_was;
    QByteArray m_value;
};

} // namespace tessarine::test
