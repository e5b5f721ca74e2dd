#pragma once
// A scripted stand-in for the dialogs a human would answer. Answers are queued by the test; every box and
// picker that the code under test opens is recorded in order.

#include "services/dialogs.h"

#include <QQueue>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace tessarine {

class ScriptedDialogs : public Dialogs {
public:
    enum class Kind { ErrorBox, PlainMessage, Question, InputBox, BrowseForFolder, OpenFiles, OpenFolder };
    struct Call {
        Kind kind;
        QString text;   // message text, prompt, title or folder
        QString title;  // the title the box showed (error boxes: "Application Error")
        QString extra;  // default answer, start folder or filter
    };

    void setApplicationTitle(const QString& title) override { m_title = title; }
    QString applicationTitle() const override { return m_title; }

    void errorBox(const QString& text) override;
    void plainMessage(const QString& text) override;
    bool question(const QString& text) override;
    QString inputBox(const QString& prompt, const QString& defaultAnswer) override;
    QString browseForFolder(const QString& prompt, const QString& startFolder) override;
    QString openFiles(const QString& title, const QString& filter, int bufferChars) override;
    void openFolder(const QString& folder) override;

    // Answers, used in order; when a queue is empty: No, "" (cancel).
    QQueue<bool> questionAnswers;
    QQueue<QString> inputAnswers;
    QQueue<QString> folderAnswers;
    QQueue<QString> fileAnswers;
    // Runs inside every box, while it would be open (for tests that act during a modal box).
    std::function<void(const Call&)> onCall;

    const QVector<Call>& calls() const { return m_calls; }
    // The texts of the message boxes (error, plain, question), in order.
    QStringList boxes() const;
    void clear() { m_calls.clear(); }

private:
    void record(Call call);
    QString m_title = QStringLiteral("Tessarine");
    QVector<Call> m_calls;
};

} // namespace tessarine
