#pragma once
// The dialogs Tessarine shows, made with Qt's message boxes, input dialog and file dialogs.

#include "services/dialogs.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace tessarine {

class QtDialogs : public Dialogs {
public:
    // Boxes are modal to the owner (may be null before the window exists).
    explicit QtDialogs(QWidget* owner = nullptr) : m_owner(owner) {}
    void setOwner(QWidget* owner) { m_owner = owner; }

    void setApplicationTitle(const QString& title) override { m_title = title; }
    QString applicationTitle() const override { return m_title; }

    void errorBox(const QString& text) override;
    void plainMessage(const QString& text) override;
    bool question(const QString& text) override;
    QString inputBox(const QString& prompt, const QString& defaultAnswer) override;
    QString browseForFolder(const QString& prompt, const QString& startFolder) override;
    QString openFiles(const QString& title, const QString& filter, int bufferChars) override;
    void openFolder(const QString& folder) override;

private:
    QPointer<QWidget> m_owner;
    QString m_title = QStringLiteral("Tessarine");
};

// The result text of the file-open dialog (see Dialogs::openFiles) for the files selected in it, in the
// dialog's order: "" for none; the full path for one; for several in one folder, the folder, a NUL and the
// names separated by NULs; for several from more than one folder, an empty folder part, a NUL and the full
// paths separated by NULs (joined to the empty folder with a separator and collapsed, each gives its path).
QString FileDialogResult(const QStringList& selected);

} // namespace tessarine
