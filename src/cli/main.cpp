// tessarine-split: the command-line splitter. See CommandLine::usage().

#include "cli/commandline.h"
#include "cli/splitcommand.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessarine-split"));
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const tessarine::CommandLine commandLine = tessarine::CommandLine::parse(arguments);
    if (commandLine.helpAsked() && commandLine.ok()) {
        std::fputs(tessarine::CommandLine::usage().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (!commandLine.ok()) {
        std::fprintf(stderr, "tessarine-split: %s\n%s", commandLine.error().toLocal8Bit().constData(),
                     tessarine::CommandLine::usage().toLocal8Bit().constData());
        return 2;
    }
    tessarine::SplitCommand command;
    return command.run(commandLine);
}
