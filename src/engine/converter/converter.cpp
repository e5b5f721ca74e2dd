#include "engine/converter/converter.h"

#include "engine/base/cutfailure.h"
#include "engine/base/padnumber.h"
#include "engine/output/stagingfolders.h"
#include "engine/output/tilebatch.h"
#include "engine/output/writeprotection.h"
#include "services/failure.h"
#include "services/fileops.h"
#include "services/pathhelpers.h"
#include "services/processrunner.h"
#include "services/strandedfolders.h"
#include "services/temporaryfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace tessarine {

namespace {

const QString kConfigureVariable = QStringLiteral("MAGICK_CONFIGURE_PATH");
const QString kTemporaryVariable = QStringLiteral("MAGICK_TEMPORARY_PATH");
const QByteArray kPrivatePrefix = QByteArrayLiteral("tessarine-converter-");
// Inside the private folder: the folder of the policy file and of the links shown to the converter. The private
// folder itself holds it, the owner's mark and the converter's temporary files.
const QString kPolicySubfolder = QStringLiteral("policy");
const QString kPolicyResource = QStringLiteral(":/tessarine/engine/converterpolicy.xml");

// ImageMagick expands "%" sequences in output names; "%%" is a literal "%".
QString escapePercent(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return escaped;
}

} // namespace

Converter::Converter() = default;

Converter::~Converter()
{
    remove();
}

QString Converter::findInstalledConverter()
{
    const QString chosen = qEnvironmentVariable("TESSARINE_CONVERTER");
    if (!chosen.isEmpty())
        return chosen;
    // Only absolute entries of the search path count: an empty or relative entry would pick up whatever
    // program of that name lies in the current folder.
    QStringList folders;
    for (const QString& folder : qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(folder))
            folders << folder;
    if (folders.isEmpty())
        return {};
    for (const QString& name : {QStringLiteral("magick"), QStringLiteral("convert")}) {
        const QString found = QStandardPaths::findExecutable(name, folders);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

void Converter::locateProgram()
{
    if (m_program.isEmpty())
        m_program = findInstalledConverter();
    if (m_program.isEmpty())
        throw Failure(FailureNumber::FileNotFound,
                      QStringLiteral("The Slow Method needs ImageMagick, which is not installed "
                                     "(neither magick nor convert was found)."));
}

void Converter::writePolicy()
{
    if (m_privateDir && m_privateDir->isValid())
        return;
    auto dir = std::make_unique<TemporaryFolder>(QDir::tempPath() + QLatin1Char('/') +
                                                 QString::fromLatin1(kPrivatePrefix) + QStringLiteral("XXXXXX"));
    QString reason = dir->errorString();
    if (dir->isValid() && ::mkdir(QFile::encodeName(dir->filePath(kPolicySubfolder)).constData(), 0700) != 0)
        reason = QString::fromLocal8Bit(std::strerror(errno));
    if (!reason.isEmpty())
        throw Failure(FailureNumber::PathNotFound,
                      QStringLiteral("Cannot create a temporary folder for the converter's policy: ") + reason);
    QFile source(kPolicyResource);
    if (!source.open(QIODevice::ReadOnly))
        throw Failure(FailureNumber::FileNotFound, QStringLiteral("The converter's policy is missing."));
    const QByteArray policy = source.readAll();
    QFile target(dir->filePath(kPolicySubfolder + QStringLiteral("/policy.xml")));
    if (!target.open(QIODevice::WriteOnly) || target.write(policy) != policy.size() || !target.flush())
        throw Failure(FailureNumber::PermissionDenied,
                      QStringLiteral("Cannot write the converter's policy: ") + target.errorString());
    target.close();
    m_privateDir = std::move(dir);
}

bool Converter::isPrepared() const
{
    return !m_program.isEmpty() && m_privateDir && m_privateDir->isValid();
}

QString Converter::policyFolder() const
{
    return m_privateDir && m_privateDir->isValid() ? m_privateDir->filePath(kPolicySubfolder) : QString();
}

bool Converter::isPlainCount(const QString& text)
{
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QString Converter::outputPattern(const QString& outputFolder, const QString& baseName)
{
    return CollapseBackslashes(escapePercent(outputFolder) + kSeparator + escapePercent(baseName) +
                               QStringLiteral("_%04d.jpg"));
}

QString Converter::firstTileName(const QString& outputFolder, const QString& baseName)
{
    return TileFileName(outputFolder, baseName, 0);
}

QString Converter::inputArgument(const QString& jobPath)
{
    return jobPath.startsWith(kSeparator) ? jobPath : QStringLiteral("./") + jobPath;
}

QStringList Converter::arguments(const QString& input, const QString& colsText, const QString& rowsText,
                                 int quality, const QString& pattern)
{
    return {input,
            QStringLiteral("-auto-orient"),
            QStringLiteral("-crop"),
            colsText + QLatin1Char('x') + rowsText + QLatin1Char('@'),
            QStringLiteral("-quality"),
            QString::number(quality),
            pattern};
}

bool Converter::convertJob(const ConverterJob& job, ProgressSink* bar, const QString& caption, int startValue,
                           int jobCount)
{
    // Never run the converter without the policy, and never hand it a name that is not a readable file (it
    // would expand wildcards in a missing name and read other files instead).
    if (!isPrepared() || !CheckFileExists(job.jobPath))
        return false;
    // The Rows and Columns texts go into the geometry as typed, but only when they are plain digits: the row check
    // also accepts texts such as "+3", which the converter reads as an offset instead of a count (and then works
    // for minutes on a huge canvas). Such a job fails as one the converter refuses.
    if (!isPlainCount(job.colsText) || !isPlainCount(job.rowsText))
        return false;

    const QString firstTile = firstTileName(job.outputFolder, job.baseName);
    const QString tileFolder = GetFolderPath(firstTile);
    // The staging folder is named to the converter through a link, so its path must not be relative.
    StagingFolders folders;
    QByteArray staging;
    if (folders.folderFor(QFile::encodeName(QDir(tileFolder).absolutePath() + kSeparator), staging) != 0)
        return false;
    const QString stagingFolder = QFile::decodeName(staging.chopped(1));

    const int exitCode = runConverter(job, stagingFolder, bar, caption, startValue, jobCount);
    const QString stagedFirst = firstTileName(stagingFolder, QStringLiteral("tile"));
    if (exitCode != 0 || !CheckFileExists(stagedFirst))
        return false;
    try {
        moveTiles(stagingFolder, tileFolder, job.baseName);
    } catch (const CutFailure&) {
        return false;
    }
    return CheckFileExists(firstTile);
}

int Converter::runConverter(const ConverterJob& job, const QString& stagingFolder, ProgressSink* bar,
                            const QString& caption, int startValue, int jobCount)
{
    // The converter reads some names as patterns ("%d" with "[n]", wildcards) even when the file exists. So it
    // is shown the job and the staging folder through links of plain names in the private folder, and writes
    // tiles named tile_NNNN.jpg, which get the job's base name when they are moved into place.
    ++m_jobSerial;
    const QString serial = QString::number(m_jobSerial);
    const QString suffix = QFileInfo(job.jobPath).suffix();
    const bool plainSuffix = suffix.size() <= 8 && !suffix.isEmpty() &&
                             std::all_of(suffix.begin(), suffix.end(), [](QChar c) {
                                 return c.isDigit() || (c.unicode() < 128 && c.isLetter());
                             });
    const QString inputLink = policyFolder() + QStringLiteral("/job-") + serial +
                              (plainSuffix ? QLatin1Char('.') + suffix : QString());
    const QString stagingLink = policyFolder() + QStringLiteral("/tiles-") + serial;
    const bool inputLinked = QFile::link(QFileInfo(job.jobPath).absoluteFilePath(), inputLink);
    const bool stagingLinked = QFile::link(stagingFolder, stagingLink);

    const QStringList args =
        arguments(inputLinked ? inputLink : inputArgument(job.jobPath), job.colsText, job.rowsText, job.quality,
                  outputPattern(stagingLinked ? stagingLink : stagingFolder, QStringLiteral("tile")));
    // The policy is named in the converter's environment alone (Tessarine's own stays as it is), its folder
    // ahead of any the user named. The converter's own temporary files (its pixel cache on disk, hundreds of
    // megabytes for a large picture) go into the private folder too, so that whatever ends the converter, the
    // folder's removal takes them along.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString userSearchPath = environment.value(kConfigureVariable);
    environment.insert(kConfigureVariable,
                       userSearchPath.isEmpty() ? policyFolder() : policyFolder() + QLatin1Char(':') + userSearchPath);
    environment.insert(kTemporaryVariable, m_privateDir->path());
    const int exitCode = RunAndWait(m_program, args, 0, bar, caption, startValue, jobCount, environment);
    if (inputLinked)
        QFile::remove(inputLink);
    if (stagingLinked)
        QFile::remove(stagingLink);
    return exitCode;
}

void Converter::moveTiles(const QString& stagingFolder, const QString& tileFolder, const QString& baseName)
{
    // The first tile goes last, so a tile set interrupted while moving is not taken for a complete one.
    static const QRegularExpression tileName(QStringLiteral("^tile_([0-9]+)\\.jpg$"));
    TileBatch tiles(TileBatch::Wording::Status);
    const auto add = [&](const QString& name) {
        const QRegularExpressionMatch match = tileName.match(name);
        if (!match.hasMatch())
            return;
        const QString target = tileFolder + baseName + QLatin1Char('_') + match.captured(1) + QStringLiteral(".jpg");
        refuseWriteProtected(target, match.captured(1).toInt());
        tiles.add(match.captured(1).toInt(), QFile::encodeName(stagingFolder + kSeparator + name),
                  QFile::encodeName(target));
    };
    const QString firstName = QFileInfo(firstTileName(stagingFolder, QStringLiteral("tile"))).fileName();
    for (const QString& name : QDir(stagingFolder).entryList(QDir::Files, QDir::Name))
        if (name != firstName)
            add(name);
    add(firstName);
    tiles.commit();
}

void Converter::removeStrandedFolders()
{
    StrandedFolders::removeStranded(QFile::encodeName(QDir::tempPath()), kPrivatePrefix);
}

void Converter::remove()
{
    m_privateDir.reset();
}

} // namespace tessarine
