/*
 * Makes the folder through its owner at construction and removes it with its contents at
 * destruction; a failed make keeps the error text.
 */
#include "services/temporaryfolder.h"

#include "services/exitcleanup.h"

#include <QDir>
#include <QFile>

#include <cstring>

namespace tessarine {

TemporaryFolder::TemporaryFolder(const QString& nameTemplate)
{
    QByteArray path = QFile::encodeName(nameTemplate);
    // A nonzero return is an errno value kept as text; zero means path now names the made folder.
    if (const int err = m_owner.makeAndClaim(path))
        m_error = QString::fromLocal8Bit(std::strerror(err));
    else
        m_path = QFile::decodeName(path);
}

TemporaryFolder::~TemporaryFolder()
{
    if (m_path.isEmpty())
        return;
    QDir(m_path).removeRecursively();
    ExitCleanup::dropFolder(QFile::encodeName(m_path));
}

} // namespace tessarine
