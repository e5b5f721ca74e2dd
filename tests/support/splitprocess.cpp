/*
 * Runs the built tessarine-split and tessarine-join as a user would and collects what they report.
 * runSplit and runJoin only build the program's path from TESSARINE_BIN_DIR and hand over to
 * runProgram. runProgram starts the program in the given working folder, with TESSARINE_DATA_DIR
 * removed from the inherited environment, and feeds it standard input. It returns the exit code,
 * standard output and the non-empty standard error lines as a SplitRun. readManifest and
 * withDefaultStopSignals are separate helpers and do not depend on a run.
 */
#include "support/splitprocess.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>

#include <csignal>

namespace tessarine::test {

QString splitProgram()
{
    return qEnvironmentVariable("TESSARINE_BIN_DIR") + QStringLiteral("/tessarine-split");
}

SplitRun runProgram(const QString& program, const QStringList& arguments, const QString& workingFolder,
                    const QByteArray& input)
{
    QProcess p;
    p.setWorkingDirectory(workingFolder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("TESSARINE_DATA_DIR"));
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    if (p.waitForStarted()) {
        p.write(input);
        p.closeWriteChannel();
    }
    SplitRun run;
    // A program that does not start, runs past two minutes or crashes leaves the SplitRun at its
    // defaults: exit code -1 and no output. This lets callers tell such a run from one that ended
    // by itself.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = p.exitCode();
    run.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    // SkipEmptyParts drops blank lines and the empty piece after the final newline. As a result, a
    // program that printed nothing to stderr gives an empty list.
    run.errLines = QString::fromLocal8Bit(p.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return run;
}

SplitRun runSplit(const QStringList& arguments, const QString& workingFolder, const QByteArray& input)
{
    return runProgram(splitProgram(), arguments, workingFolder, input);
}

QString joinProgram()
{
    return qEnvironmentVariable("TESSARINE_BIN_DIR") + QStringLiteral("/tessarine-join");
}

SplitRun runJoin(const QStringList& arguments, const QString& workingFolder)
{
    return runProgram(joinProgram(), arguments, workingFolder, QByteArray());
}

QJsonObject readManifest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

void withDefaultStopSignals(QProcess& process)
{
    // The modifier runs in the child before the program is executed. Ignored dispositions and the
    // blocked mask survive exec, so they have to be reset here.
    process.setChildProcessModifier([] {
        for (const int s : {SIGINT, SIGTERM, SIGHUP})
            ::signal(s, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
    });
}

} // namespace tessarine::test
