// tessarine-join: the tiles of a manifest joined back into one picture. See tessarine-join --help.

#include "join/joinarguments.h"
#include "join/joincommand.h"

#include <QCoreApplication>

#include <cstdio>

// Entry point of tessarine-join. It registers the program's name and version with Qt, then parses
// the arguments. Help and version print to standard output and exit 0, and a bad argument prints
// the error with the hint and exits 2. Only a join request reaches JoinCommand, whose status
// becomes the exit status.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessarine-join"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TESSARINE_VERSION));
    const tessarine::JoinArguments arguments = tessarine::JoinArguments::parse(QCoreApplication::arguments());
    switch (arguments.action) {
    case tessarine::JoinArguments::Action::Help:
        std::fputs(arguments.helpText.toLocal8Bit().constData(), stdout);
        return 0;
    case tessarine::JoinArguments::Action::Version:
        std::fputs("tessarine-join " TESSARINE_VERSION "\n", stdout);
        return 0;
    case tessarine::JoinArguments::Action::Bad:
        tessarine::JoinCommand::usageError(arguments.error);
        return 2;
    case tessarine::JoinArguments::Action::Join:
        break;
    }
    return tessarine::JoinCommand().run(arguments);
}
