#pragma once
// Runs the in-process splitter on one picture the way the split run does, for engine tests: load into a ReencodeCutter,
// write every cell as <folder>/<base name>_NNNN.jpg, and collect what happened.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace tessarine::test {

struct CutResult {
    bool loaded = false;
    QStringList tileNames;                 // the names asked for, in the order asked
    QList<QPair<int, QString>> failures;   // cell (-1: the picture itself) and description
    QList<int> failureNumbers;
    int pulseCalls = 0;
    int tilesAfterPulse = 0;               // tile names asked right after a pulse call
};

CutResult cutPicture(const QString& picture, const QString& folder, int rows, int cols, int quality = 90);

// The file names in a folder (hidden ones included), sorted.
QStringList filesIn(const QString& folder);
// Every name in a folder, files and folders, hidden ones included, sorted.
QStringList entriesIn(const QString& folder);

// The tile names base_NNNN.jpg numbered from first on, count of them (four digits at least).
QStringList tileNames(const QString& base, int first, int count);

} // namespace tessarine::test
