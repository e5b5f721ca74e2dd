#pragma once
// An open file descriptor that is closed when the object goes (the one owner of a raw descriptor). Moving hands
// the descriptor over.

#include <cstddef>
#include <sys/types.h>
#include <utility>

namespace tessarine {

// Write or read all of `length` bytes, going on after short transfers and interruptions: 0 when all went, else the
// errno of the failure (EIO for a call that moves nothing: a full device that says so, or the file's end first).
// WriteAll writes where the descriptor stands; the At forms at `offset`, leaving it where it stands.
int WriteAll(int fd, const void* data, std::size_t length);
int WriteAllAt(int fd, const void* data, std::size_t length, off_t offset);
int ReadAllAt(int fd, void* data, std::size_t length, off_t offset);

class FileDescriptor {
public:
    FileDescriptor() = default;
    // Takes over fd; a negative value holds nothing.
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    bool isValid() const { return m_fd >= 0; }
    int get() const { return m_fd; }
    // Closes the descriptor held, if any.
    void reset();

private:
    int m_fd = -1;
};

} // namespace tessarine
