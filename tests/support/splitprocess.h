#pragma once
// tessarine-split run as the user runs it: the built program (in TESSARINE_BIN_DIR) started in a folder, its
// exit status and what it printed, and its manifest read back.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

class QProcess;

namespace tessarine::test {

struct SplitRun {
    int exitCode = -1; // -1 when it did not end by itself within two minutes
    QString out;
    QStringList errLines;
};

// The built tessarine-split.
QString splitProgram();
// Runs `program` as runSplit runs tessarine-split.
SplitRun runProgram(const QString& program, const QStringList& arguments, const QString& workingFolder,
                    const QByteArray& input = {});
// Runs it with the arguments in workingFolder, `input` on its standard input, and waits for its end.
SplitRun runSplit(const QStringList& arguments, const QString& workingFolder, const QByteArray& input = {});
// The built tessarine-join, and a run of it as runSplit runs tessarine-split.
QString joinProgram();
SplitRun runJoin(const QStringList& arguments, const QString& workingFolder);
// The JSON document in a file; empty when there is none.
QJsonObject readManifest(const QString& path);
// The program that `process` starts gets the stop signals at their defaults, unblocked: a test run in the
// background of a script would otherwise hand down ignored ones, which the program rightly leaves ignored.
void withDefaultStopSignals(QProcess& process);

} // namespace tessarine::test
