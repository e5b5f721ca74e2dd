#pragma once
// The "Slow Method" converter: the installed ImageMagick cuts one picture into equal tiles and writes them as
// JPEG files itself, numbered from 0000. It cuts the picture as displayed: "-auto-orient" turns a picture with
// an EXIF orientation first, and ImageMagick then writes the tiles' orientation as 1 (TopLeft), so every tile
// shows as its cell of the displayed picture (the ICC profile stays).
//
// Safety. Tessarine never writes or runs an executable of its own: it runs the installed converter (magick, else
// convert, found on the search path; TESSARINE_CONVERTER or setProgram() name another program), always with a
// list of arguments and never through a shell. The converter runs under Tessarine's security policy (the data
// file converterpolicy.xml, written into a private temporary folder and named to the converter through
// MAGICK_CONFIGURE_PATH in the converter's environment only, never in Tessarine's own): it reads raster pictures
// only (no script, vector, document, text or URL formats, no "@" file lists, no delegate programs) and its
// memory, disk and time are bounded. A job is never run without that policy in place. The converter reads some
// names as patterns ("%d" with "[n]", wildcards, "coder:" prefixes, a leading "-"), so it never sees a name of
// the user's: the job and the staging folder are shown to it through links of plain names in the private folder,
// and where a link cannot be made the path is handed over with "./" in front of a relative name and every "%"
// written "%%", so that it is taken literally.
//
// Tiles. The converter writes tile_0000.jpg, tile_0001.jpg, ... into the picture's staging folder inside the
// output folder (see StagingFolders); only when it ends with success and has written the first tile are its tiles
// moved to their names, baseName_0000.jpg and on (replacing files of those names), all or none (see TileBatch):
// a job whose tiles cannot all be moved leaves none of them, and a job one of whose tiles' names is a
// write-protected file fails before any is moved (see writeprotection.h). So a failed job leaves no half-written
// tile behind, and an old tile of the same name is never taken for this job's success.
//
// Early ends. The private folder, the staging folder and the converter process are registered with the exit
// clean-up while they exist: closing the window or a stop signal during a job removes both folders and kills the
// converter, and the tiles of earlier jobs stay. The converter keeps its temporary files (its pixel cache on
// disk) in the private folder (MAGICK_TEMPORARY_PATH, in its environment only), so they go with the folder. Both
// folders carry their owner (see FolderOwner): those of a program killed outright are removed by a later one
// (removeStrandedFolders, and the staging folders when tiles are next written into their output folder).

#include "services/progresssink.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace tessarine {

class TemporaryFolder;

// One job of the converter.
struct ConverterJob {
    QString jobPath;      // the picture
    QString outputFolder; // where its tiles go
    QString baseName;     // the tiles are baseName_0000.jpg, baseName_0001.jpg, ...
    QString colsText;     // the Columns and Rows texts, exactly as typed: the geometry is cols x rows "@"
    QString rowsText;
    int quality = 85;
};

class Converter {
public:
    Converter();
    ~Converter();
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // The converter installed on this machine: TESSARINE_CONVERTER when set, else magick, else convert on the
    // search path; "" when there is none.
    static QString findInstalledConverter();

    // Converter preparation, in two statements. locateProgram() finds the converter (unless setProgram() named
    // one) and throws Failure 53 when none is installed. writePolicy() writes the security policy into a
    // private temporary folder and throws Failure when it cannot.
    void locateProgram();
    void writePolicy();
    bool isPrepared() const;
    // Names the converter program to run instead of the installed one.
    void setProgram(const QString& program) { m_program = program; }
    QString program() const { return m_program; }
    // The folder holding the policy file (inside the private folder), "" before writePolicy().
    QString policyFolder() const;

    // The name pattern handed to the converter for a job's tiles: folder, "/", base name, "_%04d.jpg", with
    // doubled separators collapsed and every "%" of the folder and base name written "%%".
    static QString outputPattern(const QString& outputFolder, const QString& baseName);
    // The name of a job's first tile: folder, "/", base name, "_0000.jpg", doubled separators collapsed.
    static QString firstTileName(const QString& outputFolder, const QString& baseName);
    // The job path as the converter must see it: a path that does not start with "/" gets "./" in front, so a
    // leading "-", "@" or "coder:" in a name is read as part of a file name.
    static QString inputArgument(const QString& jobPath);
    // True when a Rows or Columns text is one the converter's geometry reads as a count: decimal digits only.
    static bool isPlainCount(const QString& text);
    // The converter's arguments: input, "-auto-orient", "-crop", cols "x" rows "@", "-quality", quality, output
    // pattern.
    static QStringList arguments(const QString& input, const QString& colsText, const QString& rowsText,
                                 int quality, const QString& pattern);

    // Job conversion: runs the converter for one job with RunAndWait (window style 0; bar may be null) and moves
    // its tiles into the output folder. True when the converter ended with success and the job's first tile is
    // in place. Never throws for a job that fails; nothing runs when the converter is not prepared or the job
    // file cannot be read.
    bool convertJob(const ConverterJob& job, ProgressSink* bar, const QString& caption, int startValue,
                    int jobCount);

    // Converter removal: removes the policy folder. There is no program to delete.
    void remove();

    // Removes the private folders of converters whose program has ended without removing them (killed
    // outright) from the temporary folder; those of running programs stay. Called when a program starts.
    static void removeStrandedFolders();

private:
    // Runs the converter on the job, its tiles going to stagingFolder; its exit code (see RunAndWait).
    int runConverter(const ConverterJob& job, const QString& stagingFolder, ProgressSink* bar, const QString& caption,
                     int startValue, int jobCount);
    // Moves the tiles the converter wrote into stagingFolder to their names in tileFolder, all or none; throws
    // CutFailure when they cannot be moved (none is moved then).
    static void moveTiles(const QString& stagingFolder, const QString& tileFolder, const QString& baseName);

    QString m_program;
    std::unique_ptr<TemporaryFolder> m_privateDir; // holds the policy folder
    int m_jobSerial = 0;
};

} // namespace tessarine
