#pragma once
// What must not outlive the program when it ends early (the window closed, or a stop signal): temporary tile
// files, staging and private folders, converter processes. Whoever creates such a thing registers it and
// unregisters it once it is renamed into place, removed, or waited for; exitNow() removes or ends whatever is
// still registered and ends the program at once. Every function may be called from any thread.

#include <QByteArray>

#include <functional>

#include <sys/types.h>

namespace tessarine::ExitCleanup {

// A temporary file (native path) to unlink on an early end.
void addFile(const QByteArray& path);
void dropFile(const QByteArray& path);

// A private or staging folder (native path) to remove with everything in it on an early end. The end first renames
// it to its name followed by kEndingSuffix, so that no other thread can put anything new into it.
inline constexpr char kEndingSuffix[] = "-ending";
void addFolder(const QByteArray& path);
void dropFolder(const QByteArray& path);
// Makes a folder with mkdtemp(pattern) and registers it in one step, so that an early end on another thread comes
// either before the folder exists or after it is registered (and removes it). Returns false with errno set when it
// cannot be made.
bool createFolder(QByteArray& pattern);

// A child process to kill (SIGKILL, then waited for) on an early end.
void addProcess(pid_t pid);
void dropProcess(pid_t pid);

// Runs work() with an early end held back until it returns (on any number of threads at once), so that what it
// does (renaming a picture's finished tiles into place) is done whole before the program ends. work() must not
// end the program itself, and must not wait for long.
void withEndHeld(const std::function<void()>& work);

// What exitNow() does last, after the clean-up and before the program ends, on the thread that ends it
// (tessarine-split writes the manifest of a stopped run there). It runs with the clean-up's registry locked: it
// must not call anything here nor end the program itself, and what it throws is ignored. An empty step (the
// default) does nothing; a later call replaces the step.
void setLastStep(std::function<void()> step);

// Kills the registered processes, removes the registered files and folders, runs the last step, flushes the
// standard streams and ends the program with `status`, without returning and without running destructors or
// handlers.
[[noreturn]] void exitNow(int status);

} // namespace tessarine::ExitCleanup
