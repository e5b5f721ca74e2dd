#include "engine/run/splitrun.h"

#include "engine/base/cutfailure.h"
#include "engine/converter/converter.h"
#include "engine/base/padnumber.h"
#include "engine/output/stagingfolders.h"
#include "engine/picture/pictureloader.h"
#include "engine/picture/qualityestimator.h"
#include "engine/run/splithost.h"
#include "engine/run/splitrules.h"
#include "services/conversions.h"
#include "services/dialogs.h"
#include "services/errortrap.h"
#include "services/failure.h"
#include "services/fileops.h"
#include "services/pathhelpers.h"
#include "services/supportaddress.h"

#include <optional>

namespace tessarine {

namespace {

constexpr int kDefaultQuality = 85;

// Clears SplitRunning however the handler is left.
class RunningFlag {
public:
    explicit RunningFlag(bool& flag) : m_flag(flag) { m_flag = true; }
    ~RunningFlag() { m_flag = false; }
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;

private:
    bool& m_flag;
};

// Loads the picture to cut. A picture too big to hold is said at once in a plain message, before the run reports
// it as invalid like any other it could not load; that message can never fail the step (the load as such never
// does).
bool loadSayingTooBig(PictureHolder& holder, const QString& path, Dialogs& dialogs)
{
    try {
        LoadPicture(holder, path);
        return true;
    } catch (const CutFailure& failure) {
        if (failure.cause() == CutFailure::Cause::TooBig) {
            try {
                dialogs.plainMessage(failure.description());
            } catch (...) {
                // Not shown: the run goes on to its own boxes all the same.
            }
        }
        return false;
    }
}

} // namespace

SplitRun::SplitRun(SplitHost& host, Dialogs& dialogs) : m_host(host), m_dialogs(dialogs) {}

QString SplitRun::invalidPictureMessage(const QString& path)
{
    return QStringLiteral("Error #195434: Invalid picture: ") + QStringLiteral("\r\n") + path +
           QStringLiteral("\r\n") + QStringLiteral("Please email ") + supportAddress() +
           QStringLiteral(" with a screenshot of this message if you have any questions.");
}

QString SplitRun::couldBeTooBigMessage(const QString& path, const QString& fastMethodCaption)
{
    return QStringLiteral("Picture ") + path + QStringLiteral(" could be too big.") + QStringLiteral("\r\n") +
           QStringLiteral("Please try to:") + QStringLiteral("\r\n") + QStringLiteral("1. Reduce file size") +
           QStringLiteral("\r") + QStringLiteral("2. Reduce the number of row and column values") +
           QStringLiteral("\r\n") + QStringLiteral("3. Try the ") + fastMethodCaption + QStringLiteral(" option.");
}

void SplitRun::PushButton2_Click()
{
    // 100, 102: one run at a time; a click arriving while a run pumps events is dropped without a word.
    if (m_splitRunning)
        return;
    const RunningFlag running(m_splitRunning);
    ErrorTrap trap(m_dialogs, ErrorTrap::location(QStringLiteral("Form1"), QStringLiteral("PushButton2_Click")));

    if (!checksPass(trap))
        return;
    // Each run clears the output folders it writes into of staging folders stranded since the last one.
    StagingFolders::lookForStrandedAgain();

    trap.step(112, [&] { m_host.pointer().setMousePointer(BusyPointer); });

    // The converter lives for this run only: its policy folder goes when the run ends, whichever method is
    // selected by then.
    Converter converter;
    m_grid = Grid::NotSetUp;
    m_converterPrepared = false;
    if (trap.test(114, [&] { return m_host.fastMethod(); }))
        setUpGrid(trap);
    else if (trap.test(120, [&] { return m_host.slowMethod(); }))
        prepareConverter(trap, converter);

    // N is fixed here: entries added during the run are not split by it.
    int jobs = 0;
    trap.step(130, [&] { jobs = m_host.jobCount(); });
    for (int i = 1; i <= jobs; ++i)
        runJob(trap, converter, i);

    finish(trap, converter);
}

bool SplitRun::checksPass(ErrorTrap& trap)
{
    if (trap.test(104, [&] { return m_host.jobCount() < 1; })) {
        trap.step(270, [&] { m_dialogs.plainMessage(QStringLiteral("No files added.")); });
        return false;
    }
    if (trap.test(106, [&] { return !IsFolder(m_host.folderText()) && !m_host.saveBesideOriginal(); })) {
        trap.step(268, [&] {
            m_dialogs.plainMessage(QStringLiteral("Folder does not exist. Please select another folder."));
        });
        return false;
    }
    if (trap.test(108, [&] { return !GridTextAccepted(m_host.rowsText()); })) {
        trap.step(266, [&] { m_dialogs.plainMessage(RowsRefusal()); });
        return false;
    }
    if (trap.test(110, [&] { return !GridTextAccepted(m_host.colsText()); })) {
        trap.step(264, [&] { m_dialogs.plainMessage(ColumnsRefusal()); });
        return false;
    }
    return true;
}

void SplitRun::setUpGrid(ErrorTrap& trap)
{
    // A value that passed the check can still round to 0 (0.4) or overflow 16 bits; the cutter refuses it, the
    // refusal is reported here once, and no job of this run is cut with a grid left over from an earlier run.
    const bool rowsSet = trap.step(116, [&] { m_picClipImage.setRows(CutterGridCount(m_host.rowsText())); });
    const bool colsSet = trap.step(118, [&] { m_picClipImage.setCols(CutterGridCount(m_host.colsText())); });
    m_grid = rowsSet && colsSet ? Grid::Ready : Grid::Refused;
}

void SplitRun::prepareConverter(ErrorTrap& trap, Converter& converter)
{
    // Tried once per run: a missing converter is reported once, and its jobs then fail one by one.
    m_converterPrepared = true;
    trap.step(122, [&] { converter.locateProgram(); });
    trap.step(124, [&] { converter.writePolicy(); });
}

QString SplitRun::outputFolder(const QString& path) const
{
    return OutputFolderOf(m_host, path);
}

void SplitRun::runJob(ErrorTrap& trap, Converter& converter, int i)
{
    QString path;
    // An entry that is gone is reported and its job skipped.
    if (!trap.step(132, [&] { path = m_host.jobText(i); }))
        return;

    trap.step(134, [&] {
        const int count = m_host.jobCount();
        if (count < 1)
            throw Failure(FailureNumber::DivisionByZero, QStringLiteral("Division by zero"));
        m_host.progress().setValue(static_cast<int>(static_cast<double>(i) / count * 100));
    });
    trap.step(136, [&] { m_host.progress().setText(QStringLiteral("Processing: ") + GetFileName(path)); });
    trap.step(138, [&] { m_host.pumpEvents(); });
    trap.step(140, [&] { m_host.pointer().setMousePointer(BusyPointer); });

    QString baseName;
    trap.step(142, [&] { baseName = BaseNameOf(path); });
    bool failed = false;

    const int quality = chooseQuality(trap, path);

    if (trap.test(162, [&] { return m_host.fastMethod(); }))
        splitInProcess(trap, path, baseName, quality, failed);
    else if (trap.test(196, [&] { return m_host.slowMethod(); }))
        splitWithConverter(trap, converter, path, baseName, quality, failed);

    if (trap.test(242, [&] { return failed; }))
        trap.step(244, [&] { m_dialogs.plainMessage(couldBeTooBigMessage(path, m_host.fastMethodCaption())); });
}

int SplitRun::chooseQuality(ErrorTrap& trap, const QString& path)
{
    // 85 also when the estimate itself fails: the tiles still get a sensible quality.
    int quality = kDefaultQuality;
    if (trap.test(150, [&] { return m_host.smartDetect(); })) {
        bool loaded = false;
        trap.step(152, [&] { loaded = LoadPictureInto(m_picture1, path); });
        if (loaded)
            trap.step(154, [&] { quality = EstimateJPGQuality(m_picture1, path); });
        m_picture1.clear();
    } else if (trap.test(158, [&] { return m_host.fixedQuality(); })) {
        trap.step(160, [&] { quality = toInteger16(m_host.sliderValue()); });
    }
    return quality;
}

void SplitRun::splitInProcess(ErrorTrap& trap, const QString& path, const QString& baseName, int quality,
                              bool& failed)
{
    bool loaded = false;
    trap.step(164, [&] { loaded = loadSayingTooBig(m_picClipImage, path, m_dialogs); });
    const auto invalidPicture = [&] {
        trap.step(192, [&] { failed = true; });
        trap.step(194, [&] {
            m_host.pumpEvents(); // as before "Done.": a pending close ends the program instead
            m_dialogs.errorBox(invalidPictureMessage(path));
        });
    };
    if (!loaded) {
        invalidPicture();
        return;
    }

    // The method may have been switched to "Fast Method" during the run: the grid is then set up now.
    if (m_grid == Grid::NotSetUp)
        setUpGrid(trap);
    if (m_grid != Grid::Ready) {
        m_picClipImage.clear();
        return;
    }

    std::optional<CutFailure> failure;
    trap.step(172, [&] {
        try {
            m_picClipImage.writeTiles(
                [&](int cell) {
                    // 176-184: the output folder is looked up afresh for every tile.
                    return TileFileName(outputFolder(path), baseName, cell + 1);
                },
                quality,
                // 174, the pulse: window events run before every tile and, while the picture is decoded and cut,
                // at least every few hundredths of a second.
                [&] { trap.step(174, [&] { m_host.pumpEvents(); }); });
        } catch (const CutFailure& f) {
            failure = f; // one failure at most: a picture is written whole or not at all
        }
    });
    m_picClipImage.clear();

    if (!failure)
        return;
    // A tile that cannot be written, and a quality the writer cannot take, are failures of the step. The picture
    // itself that cannot be decoded (damaged, truncated, too large) is told like a picture that does not load.
    if (failure->cause() == CutFailure::Cause::Tile || failure->number() == FailureNumber::Overflow) {
        trap.report(*failure, 186);
        return;
    }
    if (failure->cause() == CutFailure::Cause::TooBig)
        m_dialogs.plainMessage(failure->description());
    invalidPicture();
}

void SplitRun::splitWithConverter(ErrorTrap& trap, Converter& converter, const QString& path,
                                  const QString& baseName, int quality, bool& failed)
{
    // The method may have been switched to "Slow Method" during the run: the converter is prepared now.
    if (!m_converterPrepared)
        prepareConverter(trap, converter);

    QString folder;
    trap.step(198, [&] { folder = outputFolder(path); });
    bool written = false;
    trap.step(210, [&] {
        ProgressSink& bar = m_host.progress();
        const ConverterJob job{path, folder, baseName, m_host.colsText(), m_host.rowsText(), quality};
        written = converter.convertJob(job, &bar, bar.text(), bar.value(), m_host.jobCount());
    });
    // The first tile decides, and only one that this job wrote counts.
    if (trap.test(222, [&] { return !written || !CheckFileExists(Converter::firstTileName(folder, baseName)); }))
        trap.step(224, [&] { failed = true; });
}

void SplitRun::finish(ErrorTrap& trap, Converter& converter)
{
    if (trap.test(248, [&] { return m_host.slowMethod(); }))
        trap.step(250, [&] { converter.remove(); });
    trap.step(252, [&] { m_host.pointer().setMousePointer(DefaultPointer); });
    trap.step(254, [&] { m_host.progress().setValue(0); });
    trap.step(256, [&] { m_host.progress().setText(QStringLiteral("Progress Bar")); });
    trap.step(262, [&] {
        // A close that arrived since the last tile's pulse is handled before the box: once the box is up, the
        // window behind it refuses to close.
        m_host.pumpEvents();
        m_dialogs.plainMessage(QStringLiteral("Done."));
    });
}

} // namespace tessarine
