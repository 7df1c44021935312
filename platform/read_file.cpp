#include "read_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

[[noreturn]] void Fail(int error)
{
    throw TReadFileError(error, std::strerror(error));
}

void CheckRegular(const struct stat &st)
{
    if (S_ISDIR(st.st_mode))
        Fail(EISDIR);
    if (!S_ISREG(st.st_mode))
        throw TReadFileError(EINVAL, "Not a regular file");
}

[[noreturn]] void FailTooLarge(int fd, std::uint64_t maxSize)
{
    close(fd);
    throw TReadFileError(EFBIG, "Larger than the limit of " + std::to_string(maxSize) + " bytes");
}

} // namespace

TReadFileError::TReadFileError(int error, const std::string &reason)
    : std::runtime_error(reason), FError(error)
{
}

bool TReadFileError::Missing() const
{
    return FError == ENOENT;
}

int TReadFileError::Error() const
{
    return FError;
}

int OpenRegularFile(const std::string &path)
{
    // Looked at before opening, since opening some devices already does something.
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        Fail(errno);
    CheckRegular(st);
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        Fail(errno);
    // The path may have been replaced in between.
    if (fstat(fd, &st) != 0)
        st.st_mode = 0;
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        CheckRegular(st);
    }
    return fd;
}

std::string ReadRegularFile(const std::string &path, std::uint64_t maxSize)
{
    const int fd = OpenRegularFile(path);
    struct stat st;
    std::string content;
    int error = 0;
    if (fstat(fd, &st) != 0) {
        error = errno;
    } else if (std::uint64_t(st.st_size) > maxSize) {
        FailTooLarge(fd, maxSize);
    } else {
        content.reserve(std::size_t(st.st_size));
    }
    char buffer[65536];
    while (error == 0) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0 && content.size() + std::uint64_t(n) > maxSize)
            FailTooLarge(fd, maxSize);
        if (n > 0)
            content.append(buffer, std::size_t(n));
        else if (n == 0)
            break;
        else if (errno != EINTR)
            error = errno;
    }
    close(fd);
    if (error != 0)
        Fail(error);
    return content;
}
