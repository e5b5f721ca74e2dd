// tessarine-split: the command-line splitter. See tessarine-split --help.

#include "cli/splitarguments.h"
#include "cli/splitcommand.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessarine-split"));
    // TESSARINE_VERSION must be a string literal, because the version line below pastes it between
    // other literals.
    QCoreApplication::setApplicationVersion(QStringLiteral(TESSARINE_VERSION));
    // Takes the full argument list, which starts with the program name.
    const tessarine::SplitArguments arguments = tessarine::SplitArguments::parse(QCoreApplication::arguments());
    switch (arguments.action) {
    case tessarine::SplitArguments::Action::Help:
        std::fputs(arguments.helpText.toLocal8Bit().constData(), stdout);
        return 0;
    case tessarine::SplitArguments::Action::Version:
        std::fputs("tessarine-split " TESSARINE_VERSION "\n", stdout);
        return 0;
    case tessarine::SplitArguments::Action::Bad:
        std::fprintf(stderr, "tessarine-split: %s\n%s\n", arguments.error.toLocal8Bit().constData(),
                     tessarine::SplitArguments::hint().toLocal8Bit().constData());
        // Status 2 marks arguments that cannot be used, and nothing is split; the error and the
        // hint go to standard error.
        return 2;
    case tessarine::SplitArguments::Action::Split:
        break;
    }
    tessarine::SplitCommand command;
    // The split's own status becomes the process's exit status.
    return command.run(arguments);
}
