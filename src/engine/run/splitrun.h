#pragma once
// The split run: what "Start Splitting" (PushButton2 of Form1) does. It checks the options, prepares the chosen
// method, walks the job list from the first entry to the last and cuts every picture into rows x columns tiles,
// in process ("Fast Method", tiles from 0001) or with the installed converter ("Slow Method", tiles from 0000).
// Progress, pointer and options go through SplitHost; messages and error reports through Dialogs. Failures of
// single steps are reported (location "in Tessarine2021/08/31.Form1.PushButton2_Click ") and the run goes on; a
// failing job never stops the run, and every run that passed the checks ends with "Done.".

#include "engine/reencode/reencodecutter.h"
#include "engine/picture/pictureholder.h"

#include <QString>

namespace tessarine {

class Dialogs;
class ErrorTrap;
class SplitHost;
class Converter;

class SplitRun {
public:
    SplitRun(SplitHost& host, Dialogs& dialogs);

    // The click handler of "Start Splitting". Returns at once, showing nothing, while a run is going on (a click
    // that reaches it through the window's event processing during a run).
    void PushButton2_Click();

    // SplitRunning: true from the start of a run until its end.
    bool isRunning() const { return m_splitRunning; }

    // The messages the run shows.
    static QString invalidPictureMessage(const QString& path);
    static QString couldBeTooBigMessage(const QString& path, const QString& fastMethodCaption);

private:
    enum class Grid { NotSetUp, Ready, Refused };

    bool checksPass(ErrorTrap& trap);
    void setUpGrid(ErrorTrap& trap);
    void prepareConverter(ErrorTrap& trap, Converter& converter);
    void runJob(ErrorTrap& trap, Converter& converter, int i);
    int chooseQuality(ErrorTrap& trap, const QString& path);
    void splitInProcess(ErrorTrap& trap, const QString& path, const QString& baseName, int quality, bool& failed);
    void splitWithConverter(ErrorTrap& trap, Converter& converter, const QString& path, const QString& baseName,
                            int quality, bool& failed);
    QString outputFolder(const QString& path) const;
    void finish(ErrorTrap& trap, Converter& converter);

    SplitHost& m_host;
    Dialogs& m_dialogs;
    bool m_splitRunning = false;
    ReencodeCutter m_picClipImage;   // the cutter; keeps its grid between runs
    PictureHolder m_picture1; // the picture the quality estimate reads
    Grid m_grid = Grid::NotSetUp;
    bool m_converterPrepared = false;
};

} // namespace tessarine
