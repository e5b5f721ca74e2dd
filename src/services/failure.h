#pragma once
// A failure: what Tessarine's handlers catch, report and then carry on after. It carries a number that a
// handler may test before reporting (see FailureNumber) and the description the user sees.

#include <QString>
#include <stdexcept>

namespace tessarine {

// Failure numbers that callers test or that users may quote back to us.
namespace FailureNumber {
constexpr int InvalidCall = 5;
constexpr int Overflow = 6;
constexpr int OutOfMemory = 7;
constexpr int DivisionByZero = 11;
constexpr int TypeMismatch = 13;
constexpr int FileNotFound = 53;
constexpr int PermissionDenied = 70;
constexpr int PathNotFound = 76;
constexpr int DialogBufferTooSmall = 20476;
} // namespace FailureNumber

class Failure : public std::runtime_error {
public:
    Failure(int number, const QString& description)
        : std::runtime_error(description.toStdString()), m_number(number), m_description(description) {}

    int number() const noexcept { return m_number; }
    const QString& description() const noexcept { return m_description; }

    // Maps an errno value to the failure numbers above (53, 70, 76, 7 for ENOMEM; anything else is 5).
    static Failure fromErrno(int err, const QString& action);

private:
    int m_number;
    QString m_description;
};

} // namespace tessarine
