#pragma once
// The arguments of tessarine-split.

#include <QString>
#include <QStringList>
#include <optional>

namespace tessarine {

class CommandLine {
public:
    enum class Method { Fast, Slow };

    // Reads the arguments (without the program name). ok() is false when they are not usable; error() says why.
    static CommandLine parse(const QStringList& arguments);
    static QString usage();

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    bool helpAsked() const { return m_help; }

    int rows() const { return m_rows; }
    int cols() const { return m_cols; }
    std::optional<int> quality() const { return m_quality; } // none: estimated per picture
    QString outputFolder() const { return m_outputFolder; }  // "" with beside()
    bool beside() const { return m_beside; }
    Method method() const { return m_method; }
    QStringList paths() const { return m_paths; }

private:
    int m_rows = 2;
    int m_cols = 3;
    std::optional<int> m_quality;
    QString m_outputFolder;
    bool m_beside = false;
    Method m_method = Method::Fast;
    QStringList m_paths;
    QString m_error;
    bool m_help = false;
};

} // namespace tessarine
