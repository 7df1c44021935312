/*
 * Opens the file, reads a single byte to classify it, and turns a failure to open or read into an
 * exception with a readable reason.
 */
#include "image_file.h"

#include "platform/read_file.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

namespace
{
[[noreturn]] void Fail(const std::string &fileName, bool missing, const std::string &reason)
{
    if (missing)
        throw std::runtime_error("File not found");
    ThrowCannotOpen(fileName, reason);
}
} // namespace

bool IsImageFile(const std::string &fileName)
{
    int fd;
    try {
        fd = OpenRegularFile(fileName);
    } catch (const TReadFileError &e) {
        Fail(fileName, e.Missing(), e.what());
    }
    char first = 0;
    ssize_t n;
    do
        n = read(fd, &first, 1);
    while (n < 0 && errno == EINTR);
    // close may overwrite errno, so the reason of a failed read is kept first.
    const int error = errno;
    close(fd);
    if (n < 0)
        Fail(fileName, false, std::strerror(error));
    return n == 1 && (first == 'S' || first == ':');
}
