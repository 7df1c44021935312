/*
 * Tells an image by its first byte alone, without checking the rest; failing to open or read
 * throws.
 */
#include "image_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace {
[[noreturn]] void Fail(const std::string &fileName, int error)
{
    if (error == ENOENT)
        throw std::runtime_error("File not found");
    throw std::runtime_error("Cannot open file \"" + fileName + "\". " + std::strerror(error));
}
} // namespace

bool IsImageFile(const std::string &fileName)
{
    const int fd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        Fail(fileName, errno);
    char first = 0;
    ssize_t n;
    // A signal may interrupt the read before any data arrives.
    do
        n = read(fd, &first, 1);
    while (n < 0 && errno == EINTR);
    // Saved at once, since close may overwrite errno.
    const int error = errno;
    close(fd);
    if (n < 0)
        Fail(fileName, error);
    return n == 1 && (first == 'S' || first == ':');
}
