#include "services/temporaryfolder.h"

#include "services/exitcleanup.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace tessarine {

TemporaryFolder::TemporaryFolder(const QString& nameTemplate)
{
    QByteArray path = QFile::encodeName(nameTemplate);
    int err = 0;
    ExitCleanup::withEndHeld([&] {
        if (!::mkdtemp(path.data())) {
            err = errno;
            return;
        }
        ExitCleanup::addFolder(path);
        err = m_owner.claim(path);
        if (err != 0) {
            ::rmdir(path.constData());
            ExitCleanup::dropFolder(path);
        }
    });
    if (err == 0)
        m_path = QFile::decodeName(path);
    else
        m_error = QString::fromLocal8Bit(std::strerror(err));
}

TemporaryFolder::~TemporaryFolder()
{
    if (m_path.isEmpty())
        return;
    QDir(m_path).removeRecursively();
    ExitCleanup::dropFolder(QFile::encodeName(m_path));
}

} // namespace tessarine
