#pragma once
// An open file descriptor that is closed when the object goes (the one owner of a raw descriptor). Moving hands
// the descriptor over.

#include <utility>

namespace tessarine {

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
