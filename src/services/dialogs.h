#pragma once
// Every box and picker Tessarine shows goes through this interface. The program uses the Qt implementation
// (platform/qtdialogs.h); tests use a scripted double that answers from a script and records every call.

#include <QString>

namespace tessarine {

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // The title of plain messages and questions (the application title made at start-up).
    virtual void setApplicationTitle(const QString& title) = 0;
    virtual QString applicationTitle() const = 0;

    // Error report and error message style: OK button, exclamation icon, title "Application Error".
    virtual void errorBox(const QString& text) = 0;
    // Plain message style: OK button, no icon, the application title.
    virtual void plainMessage(const QString& text) = 0;
    // Question style: Yes and No, no icon, the application title. True when the user answers Yes.
    virtual bool question(const QString& text) = 0;

    // Input box with the application title. Returns the answer, or "" when the user cancels.
    virtual QString inputBox(const QString& prompt, const QString& defaultAnswer) = 0;
    // Folder picker opened at startFolder (when it exists). Returns the chosen folder without a trailing
    // separator (except the root "/"), or "" when the user cancels.
    virtual QString browseForFolder(const QString& prompt, const QString& startFolder) = 0;
    // File-open dialog for several files. Returns "" on cancel, the full path for one file, or the folder,
    // a NUL and the names separated by NULs for several; several files from more than one folder come as an
    // empty folder, a NUL and their full paths separated by NULs. Throws Failure 20476
    // (DialogBufferTooSmall) when that text would be longer than bufferChars characters.
    virtual QString openFiles(const QString& title, const QString& filter, int bufferChars) = 0;
    // Asks the desktop to open a folder in its file manager; the outcome is not reported.
    virtual void openFolder(const QString& folder) = 0;
};

} // namespace tessarine
