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

[[noreturn]] void FailTooLarge(std::uint64_t maxSize)
{
    throw TReadFileError(EFBIG, "Larger than the limit of " + std::to_string(maxSize) + " bytes");
}

[[noreturn]] void FailTooLarge(int fd, std::uint64_t maxSize)
{
    close(fd);
    FailTooLarge(maxSize);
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

TLineReader::TLineReader(const std::string &path, std::uint64_t maxSize, std::size_t bufferSize)
    : maxSize_(maxSize), buffer_(new char[std::max<std::size_t>(bufferSize, 1)]),
      capacity_(std::max<std::size_t>(bufferSize, 1))
{
    struct stat st;
    fd_ = OpenChecked(path, st);
    size_ = std::uint64_t(st.st_size);
    if (size_ > maxSize)
        FailTooLarge(fd_, maxSize);
}

TLineReader::~TLineReader()
{
    close(fd_);
}

bool TLineReader::Next(std::string_view &line)
{
    std::size_t searched = begin_;
    for (;;) {
        const char *begin = buffer_.get() + begin_;
        const void *nl = std::memchr(buffer_.get() + searched, '\n', end_ - searched);
        if (nl) {
            line = std::string_view(begin, std::size_t(static_cast<const char *>(nl) - begin));
            begin_ += line.size() + 1;
            return true;
        }
        if (atEnd_) {
            if (begin_ == end_)
                return false;
            line = std::string_view(begin, end_ - begin_);
            begin_ = end_;
            return true;
        }
        searched = end_ - begin_; // where the search goes on once Fill moved the line to the front
        Fill();
    }
}

// Moves the unfinished line to the front, or grows the buffer when the line fills it, and
// reads what fits behind it.
void TLineReader::Fill()
{
    if (begin_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    } else if (end_ == capacity_) {
        std::unique_ptr<char[]> grown(new char[capacity_ * 2]);
        std::memcpy(grown.get(), buffer_.get(), end_);
        buffer_ = std::move(grown);
        capacity_ *= 2;
    }
    ssize_t n;
    do
        n = read(fd_, buffer_.get() + end_, capacity_ - end_);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        Fail(errno);
    if (n == 0)
        atEnd_ = true;
    end_ += std::size_t(n);
    read_ += std::uint64_t(n);
    if (read_ > maxSize_)
        FailTooLarge(maxSize_);
}

void ThrowCannotOpen(const std::string &fileName, const std::string &reason)
{
    throw std::runtime_error("Cannot open file \"" + fileName + "\". " + reason);
}
