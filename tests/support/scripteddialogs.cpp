/*
 * Stands in for the dialog service: every call is logged in order and passed to onCall. Answers
 * are dequeued from the replies the test queued, and an empty queue answers false or an empty
 * string.
 */
#include "support/scripteddialogs.h"

#include "services/failure.h"

namespace tessarine {

void ScriptedDialogs::record(Call call)
{
    // The call is logged before onCall runs, so the callback already finds it in m_calls.
    m_calls.push_back(call);
    if (onCall)
        onCall(call);
}

void ScriptedDialogs::errorBox(const QString& text)
{
    // Uses a fixed title, not m_title.
    record({Kind::ErrorBox, text, QStringLiteral("Application Error"), {}});
}

void ScriptedDialogs::plainMessage(const QString& text)
{
    record({Kind::PlainMessage, text, m_title, {}});
}

bool ScriptedDialogs::question(const QString& text)
{
    record({Kind::Question, text, m_title, {}});
    return questionAnswers.isEmpty() ? false : questionAnswers.dequeue();
}

QString ScriptedDialogs::inputBox(const QString& prompt, const QString& defaultAnswer)
{
    record({Kind::InputBox, prompt, m_title, defaultAnswer});
    return inputAnswers.isEmpty() ? QString() : inputAnswers.dequeue();
}

QString ScriptedDialogs::browseForFolder(const QString& prompt, const QString& startFolder)
{
    record({Kind::BrowseForFolder, prompt, {}, startFolder});
    return folderAnswers.isEmpty() ? QString() : folderAnswers.dequeue();
}

QString ScriptedDialogs::openFiles(const QString& title, const QString& filter, int bufferChars)
{
    record({Kind::OpenFiles, title, {}, filter});
    // The answer is dequeued and the call logged even when the size check below throws.
    const QString answer = fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
    if (answer.size() > bufferChars)
        throw Failure(FailureNumber::DialogBufferTooSmall, QStringLiteral("Buffer too small"));
    return answer;
}

void ScriptedDialogs::openFolder(const QString& folder)
{
    record({Kind::OpenFolder, folder, {}, {}});
}

QStringList ScriptedDialogs::boxes() const
{
    QStringList texts;
    // Only calls that show text in a box count; input, folder, file and open-folder calls are left
    // out.
    for (const Call& c : m_calls)
        if (c.kind == Kind::ErrorBox || c.kind == Kind::PlainMessage || c.kind == Kind::Question)
            texts << c.text;
    return texts;
}

} // namespace tessarine
