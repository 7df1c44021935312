#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

// Why a file could not be read; the text is the reason alone, for callers to put after the
// file's name ("No such file or directory", "Not a regular file", ...).
class TReadFileError : public std::runtime_error
{
  public:
    TReadFileError(int error, const std::string &reason);

    bool Missing() const; // there is nothing at that path
    int Error() const;    // the system's error number

  private:
    int error_;
};

// Reads a whole file. A FIFO, terminal or device named where a file is expected must neither
// hang the program nor feed it without end: the file is opened without waiting and refused
// unless it is a regular file, and refused unread when larger than maxSize.
// Throws TReadFileError.
std::string ReadRegularFile(const std::string &path,
                            std::uint64_t maxSize = std::numeric_limits<std::uint64_t>::max());

// Reads a regular file line by line through one reused buffer, so that a large file is never
// held whole: an image is most of what the loader touches, and every fresh page costs. Opened
// and refused as ReadRegularFile does, which a standard stream can't be made to do; a line
// longer than the buffer grows it.
class TLineReader
{
  public:
    // Throws TReadFileError.
    TLineReader(const std::string &path, std::uint64_t maxSize, std::size_t bufferSize = 16384);
    ~TLineReader();
    TLineReader(const TLineReader &) = delete;
    TLineReader &operator=(const TLineReader &) = delete;

    // The file's size when it was opened.
    std::uint64_t Size() const { return size_; }

    // The next line without its '\n'; false past the last one. The view lasts until the next
    // call. Throws TReadFileError, also when the file has grown past maxSize.
    bool Next(std::string_view &line);

  private:
    void Fill();

    int fd_;
    std::uint64_t size_;
    std::uint64_t maxSize_;
    std::uint64_t read_ = 0;
    std::unique_ptr<char[]> buffer_; // not zero-filled: every byte used is read first
    std::size_t capacity_;
    std::size_t begin_ = 0; // of the unfinished line
    std::size_t end_ = 0;   // of the bytes read
    bool atEnd_ = false;
};

// Opens a regular file for reading the same way; the caller closes the descriptor.
int OpenRegularFile(const std::string &path);

// The error for a file that is there but can't be read, with the reason.
[[noreturn]] void ThrowCannotOpen(const std::string &fileName, const std::string &reason);
