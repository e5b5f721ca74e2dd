#pragma once
// The arguments of tessarine-join, read with QCommandLineParser as tessarine-split reads its own: bad values, an
// output that names a folder or lies in a folder that does not exist or cannot be written, and not exactly one
// manifest are found here, before anything is read.

#include <QString>

namespace tessarine {

class JoinArguments {
public:
    enum class Action { Join, Help, Version, Bad };

    // Reads the arguments, the program name first (as QCoreApplication::arguments() gives them).
    static JoinArguments parse(const QStringList& arguments);
    // The "Try ..." line that follows a bad argument.
    static QString hint();

    Action action = Action::Bad;
    QString error;    // with Action::Bad: what is wrong, one line, no program name
    QString helpText; // with Action::Help

    QString manifest;
    QString output;       // "" for the default name
    int quality = 0;      // 1..100; 0 for source: the tiles' own quality, as the manifest gives it
    QString picture;      // --picture, "" when not given
    bool quiet = false;
};

} // namespace tessarine
