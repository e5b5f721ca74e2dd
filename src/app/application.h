#pragma once
// Tessarine's window program put together: the settings store, the dialogs, the main window Form1 and every
// controller that gives the window's controls their behaviour. connectComponents() is the one place where the
// controllers are created and connected to the controls.

#include <QStringList>

#include <memory>

namespace tessarine {

class Dialogs;
class DropAdder;
class FileAdder;
class FolderScanner;
class ListClearer;
class MainWindow;
class OptionsPanel;
class PreviewWindow;
class ProgressBarSink;
class QtDialogs;
class SampleLoader;
class SettingsStore;
class SplitRun;
class StartUp;
class WindowSplitHost;

class Application {
public:
    // The program: the user's settings store and Qt's dialogs.
    Application();
    // Tests: a store and a dialogs double of the caller's, both outliving the application.
    Application(SettingsStore& settings, Dialogs& dialogs);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Form_Load, then the window is shown centred on the screen.
    void start();
    // Form_Load alone; the window stays hidden (tests).
    void load();
    // Paths named on the command line (`tessarine FILE|FOLDER...`), added to the job list as a drop of those
    // paths would add them: files appended as they are, folders scanned with all their sub-folders. A relative
    // path is taken from the current folder.
    void openPaths(const QStringList& paths);
    // SIGINT, SIGTERM and SIGHUP end the program like closing the window, with the exit clean-up, as soon as
    // events are processed (also during a run), with status 128 + the signal number. The program does this when
    // it is made; tests that stop a window program call it themselves.
    void endOnStopSignals();

    MainWindow& window() { return *m_window; }
    StartUp& startUp() { return *m_startUp; }
    ProgressBarSink& progress() { return *m_progress; }
    SplitRun& splitRun() { return *m_splitRun; }
    PreviewWindow& preview() { return *m_preview; }

private:
    void connectComponents();

    std::unique_ptr<SettingsStore> m_ownedSettings;
    std::unique_ptr<QtDialogs> m_ownedDialogs;
    SettingsStore& m_settings;
    Dialogs& m_dialogs;

    // The window first: every controller below refers to its controls and goes before it.
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<ProgressBarSink> m_progress;
    std::unique_ptr<StartUp> m_startUp;
    std::unique_ptr<OptionsPanel> m_optionsPanel;

    // The job list's controllers (ListView1, PushButton1, PushButton4, PushButton5, PushButton6).
    std::unique_ptr<FileAdder> m_fileAdder;
    std::unique_ptr<FolderScanner> m_folderScanner;
    std::unique_ptr<ListClearer> m_listClearer;
    std::unique_ptr<SampleLoader> m_sampleLoader;
    std::unique_ptr<DropAdder> m_dropAdder;

    // The split run (PushButton2 "Start Splitting").
    std::unique_ptr<WindowSplitHost> m_splitHost;
    std::unique_ptr<SplitRun> m_splitRun;

    // The grid preview of a list entry (Space or the list's context menu); reads the options as the run does.
    std::unique_ptr<PreviewWindow> m_preview;
};

} // namespace tessarine
