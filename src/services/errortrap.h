#pragma once
// The error trap of a reporting handler. A handler runs each of its numbered statements through the trap;
// a failure in a statement shows the error report (description, the handler's location text, "at line " and
// the statement number, and the request to e-mail a screenshot) and the handler goes on with its next
// statement. A failure in a test that opens a conditional block counts as the test holding, so the block runs.
//
//     ErrorTrap trap(dialogs, ErrorTrap::location("Form1", "Form_Load"));
//     trap.step(100, [&] { applySkin(); });
//     if (trap.test(102, [&] { return FileExists(cursorPath); }))
//         trap.step(104, [&] { loadCursor(); });
//
// Failures of called procedures without a trap of their own reach the caller's trap and are reported with
// the caller's location and statement number.

#include "services/dialogs.h"
#include "services/failure.h"

#include <QString>
#include <new>
#include <optional>
#include <utility>

namespace tessarine {

class ErrorTrap {
public:
    ErrorTrap(Dialogs& dialogs, QString location) : m_dialogs(dialogs), m_location(std::move(location)) {}

    // "in Tessarine2021/08/31.<module>.<procedure> ", the location text of the window's handlers.
    static QString location(const QString& module, const QString& procedure,
                            const QString& projectTag = QStringLiteral("Tessarine2021/08/31"));

    // The text of the report box.
    static QString reportText(const QString& description, const QString& location, int line);

    // Runs one statement. Returns true when it ran through; on a failure shows the report and returns false.
    template <class F> bool step(int line, F&& statement)
    {
        if (auto failure = attempt(line, std::forward<F>(statement))) {
            report(*failure, line);
            return false;
        }
        return true;
    }

    // Runs the test that opens a conditional block. A failing test is reported and counts as true.
    template <class F> bool test(int line, F&& condition)
    {
        bool result = true;
        step(line, [&] { result = static_cast<bool>(condition()); });
        return result;
    }

    // Runs one statement and hands its failure back unreported, for a handler that tests the number first.
    template <class F> std::optional<Failure> attempt(int line, F&& statement)
    {
        m_line = line;
        try {
            statement();
        } catch (const Failure& f) {
            return f;
        } catch (const std::bad_alloc&) {
            return Failure(FailureNumber::OutOfMemory, QStringLiteral("Out of memory"));
        } catch (const std::exception& e) {
            return Failure(FailureNumber::InvalidCall, QString::fromLocal8Bit(e.what()));
        }
        return std::nullopt;
    }

    // Shows the report for a failure at the given statement.
    void report(const Failure& failure, int line);

    // The statement the handler is executing (or last executed).
    int currentLine() const { return m_line; }
    const QString& locationText() const { return m_location; }

private:
    Dialogs& m_dialogs;
    QString m_location;
    int m_line = 0;
};

} // namespace tessarine
