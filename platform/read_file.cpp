#include "read_file.h"

#include <algorithm>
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
    : std::runtime_error(reason), error_(error)
{
}

bool TReadFileError::Missing() const
{
    return error_ == ENOENT;
}

int TReadFileError::Error() const
{
    return error_;
}

namespace
{

// Opens path when it is a regular file; st then describes the open file.
int OpenChecked(const std::string &path, struct stat &st)
{
    // Looked at before opening, since opening some devices already does something.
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

} // namespace

int OpenRegularFile(const std::string &path)
{
    struct stat st;
    return OpenChecked(path, st);
}

std::string ReadRegularFile(const std::string &path, std::uint64_t maxSize)
{
    struct stat st;
    const int fd = OpenChecked(path, st);
    if (std::uint64_t(st.st_size) > maxSize)
        FailTooLarge(fd, maxSize);
    // Read straight into the result, sized once from fstat: an image is most of what the
    // loader touches. The byte to spare shows a file that grew in the meantime.
    std::string content(std::size_t(st.st_size) + 1, '\0');
    std::size_t size = 0;
    int error = 0;
    while (error == 0) {
        if (size == content.size()) {
            if (size > maxSize)
                FailTooLarge(fd, maxSize);
            content.resize(size + std::size_t(std::min<std::uint64_t>(size, maxSize - size + 1)));
        }
        const ssize_t n = read(fd, &content[size], content.size() - size);
        if (n > 0)
            size += std::size_t(n);
        else if (n == 0)
            break;
        else if (errno != EINTR)
            error = errno;
    }
    if (error == 0 && size > maxSize)
        FailTooLarge(fd, maxSize);
    close(fd);
    if (error != 0)
        Fail(error);
    content.resize(size);
    return content;
}

void ThrowCannotOpen(const std::string &fileName, const std::string &reason)
{
    throw std::runtime_error("Cannot open file \"" + fileName + "\". " + reason);
}
