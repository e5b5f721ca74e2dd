#pragma once
// RunAndWait: starts a program as a child process (a program and a list of arguments, never a shell), waits
// until it ends while keeping the window responsive, and meanwhile shows a growing "Please wait.. " counter in
// the progress bar and creeps its value forward within the current job's share. No time-out.
//
// The child never outlives Tessarine: it is registered with the exit clean-up while it runs (an early end kills
// it), it is killed by the system when Tessarine dies without clean-up (SIGKILL), and a stop signal received
// during the wait ends the program at once through the exit clean-up.

#include "services/progresssink.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

namespace tessarine {

// Returns the child's exit code (128 + the signal number for a child killed by a signal), or a negative value
// (start failure number + -2147221504) when the program cannot be started. windowStyle: 0..6, anything else (or
// none) counts as 6; a child has no window here, so the style changes nothing. bar may be null: then nothing is
// shown and no cycles are counted. environment: the child's whole environment (Tessarine's own is never changed
// for a child); by default Tessarine's.
int RunAndWait(const QString& program, const QStringList& arguments, std::optional<int> windowStyle,
               ProgressSink* bar, const QString& caption, int startValue, int jobCount,
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// The bar's value RunAndWait sets at a counted wait cycle: at cycle 50 and every 150 cycles after it the bar
// creeps by step = 100 / jobCount / 10 (halves to even) from startValue, up to startValue + 100 / jobCount -
// step; no value at other cycles. Throws Failure 11 (Division by zero) for no jobs, 6 (Overflow) when the value
// does not fit.
std::optional<int> creepingBarValue(int cycle, int startValue, int jobCount);

} // namespace tessarine
