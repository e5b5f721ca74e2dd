#pragma once
// Form_Load: Tessarine's start-up, run once before the window is first shown. It applies the optional skin
// and hand cursor beside the program, names the window and the application, records the sample files when
// none are recorded, makes the list's column and puts the option controls in their stored state.

#include <QString>
#include <functional>

namespace tessarine {

class Dialogs;
class MainWindow;
class SettingsStore;

// The product name the window caption and the application title are made from.
QString productName();

// The application title made from a product name: the name cut before its last space, and again while the
// result is longer than 40 characters; the cut happens at least once. A name of one word has nothing to cut
// and is its own title; a word longer than 40 characters is cut to its first 40.
QString AppTitleFor(const QString& productName);

class StartUp {
public:
    StartUp(MainWindow& window, SettingsStore& settings, Dialogs& dialogs);

    // Where the default of the output folder comes from (GetDesktopFolder; it throws when the desktop
    // folder cannot be determined). Tests replace it. When that folder does not exist, a first start takes the
    // user's pictures folder, or home, and stores the one it took.
    void setDesktopFolderSource(std::function<QString()> source) { m_desktopFolder = std::move(source); }

    // The 21 start-up steps. A failing step is reported with its line number and start-up goes on with the
    // next one; a failing test counts as holding. Restoring the option controls runs none of their handlers,
    // so start-up writes nothing back to the store (only the sample record when it is missing).
    void Form_Load();

    // With x/o.cjs beside the program: the button-face colour for the window, its frames, labels and option
    // buttons, then the skin file's colours. Without it nothing changes. Throws Failure for a skin file that
    // cannot be read; the colours set before stay.
    void ApplySkin();

    // Hands the application title to the dialogs (the title of every box without a title of its own).
    void SetAppTitle();

private:
    MainWindow& m_window;
    SettingsStore& m_settings;
    Dialogs& m_dialogs;
    std::function<QString()> m_desktopFolder;
};

} // namespace tessarine
