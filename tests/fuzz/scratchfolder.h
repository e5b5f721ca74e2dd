#pragma once
// A private folder for one fuzzing run (under $TMPDIR when it is set, else /dev/shm when it is there, else /tmp),
// removed with everything in it when the object goes.

#include <QString>
#include <QStringList>

namespace tessarine::fuzz {

class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const QString& path() const { return m_path; }
    // A subfolder, made at once.
    QString subfolder(const QString& name) const;
    // Writes bytes to a file of the folder and answers its path.
    QString file(const QString& name, const unsigned char* data, std::size_t size) const;
    // Every entry of a folder, files and folders, hidden ones included, by name.
    static QStringList entries(const QString& folder);
    // Removes what is in a folder (used between the two cuts of one run).
    static void empty(const QString& folder);

private:
    QString m_path;
};

} // namespace tessarine::fuzz
