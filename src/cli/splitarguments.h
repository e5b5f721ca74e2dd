#pragma once
// The arguments of tessarine-split, read with QCommandLineParser. Everything that can be wrong with them is found
// here, before any picture is read: bad values, options that do not go together, a tile-name template that is
// unknown, gives hidden or unprintable names or gives two tiles one name, an output folder (or the manifest's
// folder) that does not exist or cannot be written, a --from list that cannot be read, and no picture named.

#include "engine/base/tilegrid.h"

#include <QSize>
#include <QString>
#include <QStringList>

namespace tessarine {

class SplitArguments {
public:
    enum class Action { Split, Help, Version, Bad };
    enum class Method { Fast, Slow };
    enum class Quality { Source, Estimate, Fixed };

    // Reads the arguments, the program name first (as QCoreApplication::arguments() gives them). A --from list
    // is read here too (standard input for "-").
    static SplitArguments parse(const QStringList& arguments);
    // The "Try ..." line that follows a bad argument.
    static QString hint();

    Action action = Action::Bad;
    QString error;    // with Action::Bad: what is wrong, one line, no program name
    QString helpText; // with Action::Help

    int rows = 2;
    int cols = 3;
    QSize size = QSize(0, 0);    // -s: fixed-size tiles (rows and cols then unused)
    QSize overlap = QSize(0, 0); // columns and rows neighbouring tiles share
    PartialTiles partial = PartialTiles::Keep;
    bool verify = false;         // decode every tile written and hold it against the source
    Quality quality = Quality::Source;
    int fixedQuality = 0; // with Quality::Fixed, 1..100
    bool lossless = false;
    QString outputFolder; // "" with beside: each picture's own folder
    bool beside = false;
    bool quiet = false;
    QString nameTemplate;
    bool noClobber = false;
    QString manifest; // "" none, "-" standard output
    int jobs = 1;
    bool samples = false;
    Method method = Method::Fast;
    bool includeTiles = false; // folder walks keep the files that are tiles of another picture of their folder
    bool dryRun = false;       // grids from the headers, nothing written but the manifest
    QStringList paths;         // as typed, then those read with --from

    // The grid asked for: rows x cols or the fixed size, with the overlap and the partial rule.
    GridShape shape() const;
};

} // namespace tessarine
