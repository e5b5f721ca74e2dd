#include "cli/splitcommand.h"

#include "cli/picturelist.h"
#include "engine/converter.h"
#include "engine/cutter.h"
#include "engine/padnumber.h"
#include "engine/pictureloader.h"
#include "engine/qualityestimator.h"
#include "services/dialogs.h"
#include "services/fileops.h"
#include "services/pathhelpers.h"
#include "services/programfolder.h"
#include "services/stopsignals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <unistd.h>

namespace tessarine {

namespace {

constexpr int kFallbackQuality = 85;

// The loader's one message (a picture too big to hold) becomes the failure reason; nothing else is asked here.
class CapturingDialogs : public Dialogs {
public:
    void setApplicationTitle(const QString& title) override { m_title = title; }
    QString applicationTitle() const override { return m_title; }
    void errorBox(const QString& text) override { m_last = text; }
    void plainMessage(const QString& text) override { m_last = text; }
    bool question(const QString&) override { return false; }
    QString inputBox(const QString&, const QString&) override { return QString(); }
    QString browseForFolder(const QString&, const QString&) override { return QString(); }
    QString openFiles(const QString&, const QString&, int) override { return QString(); }
    void openFolder(const QString&) override {}
    QString takeLast() { return std::exchange(m_last, QString()); }

private:
    QString m_title;
    QString m_last;
};

void printOut(const QString& text)
{
    std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

} // namespace

QString SplitCommand::checkOutputFolder(const QString& folder) const
{
    if (!IsFolder(folder))
        return QStringLiteral("the output folder ") + folder + QStringLiteral(" does not exist");
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return QStringLiteral("the output folder ") + folder + QStringLiteral(" cannot be written");
    return QString();
}

int SplitCommand::chooseQuality(const PictureHolder* loaded, const QString& picture) const
{
    if (m_commandLine->quality())
        return *m_commandLine->quality();
    if (!loaded)
        return kFallbackQuality;
    try {
        return EstimateJPGQuality(*loaded, picture);
    } catch (const Failure&) {
        return kFallbackQuality;
    }
}

QString SplitCommand::splitFast(Cutter& cutter, const QString& picture, const QString& outputFolder,
                                int& tilesWritten)
{
    CapturingDialogs dialogs;
    if (!LoadPictureInto(cutter, picture, true, &dialogs)) {
        const QString tooBig = dialogs.takeLast();
        if (!tooBig.isEmpty())
            return QStringLiteral("too big to split");
        if (!QFileInfo::exists(picture))
            return QStringLiteral("no such file");
        if (!CheckFileExists(picture))
            return QStringLiteral("cannot be read");
        return QStringLiteral("not a picture, or a damaged one");
    }
    const int quality = chooseQuality(&cutter, picture);
    const QString baseName = BaseNameOf(picture);
    QString firstReason;
    int failedTiles = 0;
    bool sourceFailed = false;
    cutter.writeTiles([&](int cell) { return TileFileName(outputFolder, baseName, cell + 1); }, quality,
                      [] { StopSignals::exitIfReceived(); },
                      [&](int cell, const Failure& failure) {
                          if (cell < 0) {
                              sourceFailed = true;
                              firstReason = failure.description();
                              return;
                          }
                          ++failedTiles;
                          if (firstReason.isEmpty())
                              firstReason = GetFileName(TileFileName(outputFolder, baseName, cell + 1)) +
                                            QStringLiteral(": ") + failure.description();
                      });
    if (sourceFailed)
        return firstReason;
    // A picture is written whole or not at all: after a tile that failed, none of its tiles is there.
    if (failedTiles > 0)
        return QStringLiteral("no tile written, ") + firstReason;
    tilesWritten += cutter.cellCount();
    return QString();
}

QString SplitCommand::splitSlow(Converter& converter, const QString& picture, const QString& outputFolder,
                                int& tilesWritten)
{
    if (!CheckFileExists(picture))
        return QFileInfo::exists(picture) ? QStringLiteral("cannot be read") : QStringLiteral("no such file");
    ConverterJob job;
    job.jobPath = picture;
    job.outputFolder = outputFolder;
    job.baseName = BaseNameOf(picture);
    job.rowsText = QString::number(m_commandLine->rows());
    job.colsText = QString::number(m_commandLine->cols());
    PictureHolder picture1;
    job.quality = chooseQuality(LoadPictureInto(picture1, picture, false, nullptr) ? &picture1 : nullptr, picture);
    if (!converter.convertJob(job, nullptr, QString(), 0, 1))
        return QStringLiteral("the converter could not split it");
    tilesWritten += m_commandLine->rows() * m_commandLine->cols();
    return QString();
}

int SplitCommand::run(const CommandLine& commandLine)
{
    m_commandLine = &commandLine;
    QStringList paths = commandLine.paths();
    if (paths.isEmpty())
        paths << programFolder() + QStringLiteral("/Samples");
    QStringList missing;
    const QStringList pictures = CollectPictures(paths, missing);
    int failed = 0;
    for (const QString& path : missing) {
        m_progress.printLine(QStringLiteral("tessarine-split: ") + path + QStringLiteral(": no such file or folder"));
        ++failed;
    }
    // Until here a stop signal simply ends the program: nothing temporary exists yet. From here on the signal is
    // recorded and the split ends at its next check, with the exit clean-up.
    StopSignals::install();
    const bool slow = commandLine.method() == CommandLine::Method::Slow;
    Converter converter;
    if (slow) {
        try {
            converter.locateProgram();
            converter.writePolicy();
        } catch (const Failure& failure) {
            m_progress.printLine(QStringLiteral("tessarine-split: --method slow: ") + failure.description());
            return 1;
        }
    }

    Cutter cutter;
    cutter.setRows(commandLine.rows());
    cutter.setCols(commandLine.cols());
    int tilesWritten = 0;
    int index = 0;
    for (const QString& picture : pictures) {
        StopSignals::exitIfReceived();
        ++index;
        m_progress.show(index, int(pictures.size()), GetFileName(picture));
        const QString outputFolder = commandLine.beside() ? GetFolderPath(picture)
                                     : commandLine.outputFolder().isEmpty() ? QDir::currentPath()
                                                                           : commandLine.outputFolder();
        QString reason = checkOutputFolder(outputFolder);
        if (reason.isEmpty())
            reason = slow ? splitSlow(converter, picture, outputFolder, tilesWritten)
                          : splitFast(cutter, picture, outputFolder, tilesWritten);
        if (!reason.isEmpty()) {
            ++failed;
            m_progress.printLine(QStringLiteral("tessarine-split: ") + picture + QStringLiteral(": ") + reason);
        }
    }
    StopSignals::exitIfReceived();
    m_progress.finish();
    converter.remove();
    const int split = int(pictures.size()) - (failed - int(missing.size()));
    printOut(QString::number(split) + QStringLiteral(" of ") + QString::number(pictures.size() + missing.size()) +
             QStringLiteral(" pictures split, ") + QString::number(tilesWritten) + QStringLiteral(" tiles written."));
    if (pictures.isEmpty() && missing.isEmpty()) {
        m_progress.printLine(QStringLiteral("tessarine-split: no .jpg or .jpeg pictures found"));
        return 1;
    }
    return failed > 0 ? 1 : 0;
}

} // namespace tessarine
