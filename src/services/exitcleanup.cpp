#include "services/exitcleanup.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <sys/wait.h>
#include <unistd.h>

namespace tessarine::ExitCleanup {

namespace {

struct Registry {
    std::shared_mutex endGate; // shared by withEndHeld, taken whole by exitNow
    std::mutex mutex;
    std::set<QByteArray> files;
    std::set<QByteArray> folders;
    std::set<pid_t> processes;
    std::function<void()> lastStep;
};

Registry& registry()
{
    static Registry* instance = new Registry; // never destroyed: exitNow may run while statics are torn down
    return *instance;
}

template <class T> void add(std::set<T>& set, const T& value)
{
    std::lock_guard lock(registry().mutex);
    set.insert(value);
}

template <class T> void drop(std::set<T>& set, const T& value)
{
    std::lock_guard lock(registry().mutex);
    set.erase(value);
}

} // namespace

void addFile(const QByteArray& path) { add(registry().files, path); }
void dropFile(const QByteArray& path) { drop(registry().files, path); }

bool createFolder(QByteArray& pattern)
{
    std::lock_guard lock(registry().mutex);
    if (!::mkdtemp(pattern.data()))
        return false;
    registry().folders.insert(pattern);
    return true;
}
void addFolder(const QByteArray& path) { add(registry().folders, path); }
void dropFolder(const QByteArray& path) { drop(registry().folders, path); }
void addProcess(pid_t pid) { add(registry().processes, pid); }
void dropProcess(pid_t pid) { drop(registry().processes, pid); }

void setLastStep(std::function<void()> step)
{
    std::lock_guard lock(registry().mutex);
    registry().lastStep = std::move(step);
}

void withEndHeld(const std::function<void()>& work)
{
    std::shared_lock gate(registry().endGate);
    work();
}

void exitNow(int status)
{
    Registry& r = registry();
    // An early end waits for the work that holds it back (a picture's tiles being renamed), and is never let go.
    r.endGate.lock();
    // Held to the end: no other thread registers anything new (a tile started after the clean-up) meanwhile.
    r.mutex.lock();
    for (const pid_t pid : r.processes) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    for (const QByteArray& file : r.files)
        ::unlink(file.constData());
    // Other threads may still be writing tiles into a registered folder. Renamed first, it can get no new entry
    // (their paths no longer lead there) and is then removed whole; where renaming is refused (a read-only
    // output folder), removing is tried again until nothing new appeared.
    for (const QByteArray& folder : r.folders) {
        const QByteArray ending = folder + kEndingSuffix;
        const QByteArray& gone = ::rename(folder.constData(), ending.constData()) == 0 ? ending : folder;
        for (int attempt = 0; attempt < 100 && !QDir(QFile::decodeName(gone)).removeRecursively(); ++attempt) {
        }
    }
    if (r.lastStep) {
        try {
            r.lastStep();
        } catch (...) {
            // The program ends all the same.
        }
    }
    std::fflush(nullptr);
    std::_Exit(status);
}

} // namespace tessarine::ExitCleanup
