/*
 * Moves a whole buffer through write, pwrite or pread, looping in TransferAll until every byte has
 * gone, and closes the descriptor a FileDescriptor owns. Each wrapper passes a lambda that
 * advances the buffer, and for the At forms the file offset, by the bytes already done.
 */
#include "services/filedescriptor.h"

#include <cerrno>
#include <unistd.h>

namespace tessarine {

namespace {

// call(done, left) moves up to `left` bytes after the first `done` and returns how many, or -1 with errno.
template <typename Call>
int TransferAll(std::size_t length, Call call)
{
    for (std::size_t done = 0; done < length;) {
        const ssize_t moved = call(done, length - done);
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved < 0)
            return errno != 0 ? errno : EIO;
        // Zero bytes moved would loop forever, so it is reported as EIO; for pread this is the
        // file ending before length bytes.
        if (moved == 0)
            return EIO;
        done += std::size_t(moved);
    }
    return 0;
}

} // namespace

int WriteAll(int fd, const void* data, std::size_t length)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    return TransferAll(length, [&](std::size_t done, std::size_t left) { return ::write(fd, bytes + done, left); });
}

int WriteAllAt(int fd, const void* data, std::size_t length, off_t offset)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    return TransferAll(length, [&](std::size_t done, std::size_t left) {
        return ::pwrite(fd, bytes + done, left, offset + off_t(done));
    });
}

int ReadAllAt(int fd, void* data, std::size_t length, off_t offset)
{
    auto* bytes = static_cast<unsigned char*>(data);
    return TransferAll(length, [&](std::size_t done, std::size_t left) {
        return ::pread(fd, bytes + done, left, offset + off_t(done));
    });
}

void FileDescriptor::reset()
{
    // Exchanging first leaves m_fd at -1, so a later reset or the destructor never closes twice.
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
}

} // namespace tessarine
