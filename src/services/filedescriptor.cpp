#include "services/filedescriptor.h"

#include <unistd.h>

namespace tessarine {

void FileDescriptor::reset()
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
}

} // namespace tessarine
