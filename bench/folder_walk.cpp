// folder_walk FOLDER [EXTENSION]: the window's folder walk (the folder scan's enumeration and file listing)
// over a real folder, "/" included, without a window. Prints the folders and matching files found, the time
// taken and the peak resident size, so that one can see the walk end and its memory follow the folders found.

#include "joblist/subdirectories.h"
#include "services/dialogs.h"
#include "services/fileops.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <sys/resource.h>

namespace {

// Error reports go to the standard error stream; nothing is ever asked.
class ConsoleDialogs : public tessarine::Dialogs {
public:
    void setApplicationTitle(const QString&) override {}
    QString applicationTitle() const override { return QStringLiteral("folder_walk"); }
    void errorBox(const QString& text) override { QTextStream(stderr) << text << '\n'; }
    void plainMessage(const QString& text) override { errorBox(text); }
    bool question(const QString&) override { return false; }
    QString inputBox(const QString&, const QString&) override { return {}; }
    QString browseForFolder(const QString&, const QString&) override { return {}; }
    QString openFiles(const QString&, const QString&, int) override { return {}; }
    void openFolder(const QString&) override {}
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2) {
        QTextStream(stderr) << "usage: folder_walk FOLDER [EXTENSION]\n";
        return 2;
    }
    QString folder = arguments.at(1);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const QString pattern = QStringLiteral("*.") + (arguments.size() > 2 ? arguments.at(2) : QStringLiteral("jpg"));

    ConsoleDialogs dialogs;
    QElapsedTimer timer;
    timer.start();
    QStringList folders{folder};
    tessarine::GetSubDirectories2016(folders, true, dialogs);
    const qint64 walkMs = timer.elapsed();
    qint64 files = 0;
    for (const QString& f : folders)
        files += tessarine::ListFilesInFolder(f, pattern).size();

    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    QTextStream(stdout) << "folders " << folders.size() << ", files " << files << ", walk " << walkMs
                        << " ms, total " << timer.elapsed() << " ms, peak " << usage.ru_maxrss / 1024 << " MB\n";
    return 0;
}
