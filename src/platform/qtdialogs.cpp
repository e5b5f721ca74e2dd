#include "platform/qtdialogs.h"

#include "services/failure.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QUrl>

namespace tessarine {

namespace {

// Message texts use CR LF and lone CRs as line breaks; Qt's boxes break lines at LF only.
QString displayText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// One modal box. Plain text always: a description or file name holding "<b>" or "&amp;" must show as written.
int showBox(QMessageBox::Icon icon, const QString& title, const QString& text, QMessageBox::StandardButtons buttons,
            QWidget* owner)
{
    QMessageBox box(icon, title, displayText(text), buttons, owner);
    box.setTextFormat(Qt::PlainText);
    return box.exec();
}

} // namespace

void QtDialogs::errorBox(const QString& text)
{
    showBox(QMessageBox::Warning, QStringLiteral("Application Error"), text, QMessageBox::Ok, m_owner);
}

void QtDialogs::plainMessage(const QString& text)
{
    showBox(QMessageBox::NoIcon, m_title, text, QMessageBox::Ok, m_owner);
}

bool QtDialogs::question(const QString& text)
{
    return showBox(QMessageBox::NoIcon, m_title, text, QMessageBox::Yes | QMessageBox::No, m_owner) ==
           QMessageBox::Yes;
}

QString QtDialogs::inputBox(const QString& prompt, const QString& defaultAnswer)
{
    bool ok = false;
    const QString answer =
        QInputDialog::getText(m_owner, m_title, displayText(prompt), QLineEdit::Normal, defaultAnswer, &ok);
    return ok ? answer : QString();
}

QString QtDialogs::browseForFolder(const QString& prompt, const QString& startFolder)
{
    const QString start = QFileInfo(startFolder).isDir() ? startFolder : QString();
    const QString chosen = QFileDialog::getExistingDirectory(m_owner, prompt, start, QFileDialog::ShowDirsOnly);
    return chosen.isEmpty() ? QString() : QDir::cleanPath(chosen);
}

QString QtDialogs::openFiles(const QString& title, const QString& filter, int bufferChars)
{
    const QString result = FileDialogResult(QFileDialog::getOpenFileNames(m_owner, title, QString(), filter));
    if (result.size() > bufferChars)
        throw Failure(FailureNumber::DialogBufferTooSmall, QStringLiteral("The file name buffer is too small."));
    return result;
}

QString FileDialogResult(const QStringList& files)
{
    if (files.size() <= 1)
        return files.value(0);
    // Several files: the folder, a NUL, then the names separated by NULs. The dialog may return files of
    // several folders (full paths typed in quotes, recent places); then no folder serves them all, and the
    // folder part stays empty before the full paths, which the adder's join and clean-up give back whole.
    const QString folder = QFileInfo(files.first()).absolutePath();
    bool oneFolder = true;
    for (const QString& f : files)
        oneFolder = oneFolder && QFileInfo(f).absolutePath() == folder;
    QString result = oneFolder ? folder : QString();
    for (const QString& f : files)
        result += QChar(0) + (oneFolder ? QFileInfo(f).fileName() : f);
    return result;
}

void QtDialogs::openFolder(const QString& folder)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace tessarine
