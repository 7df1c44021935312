#pragma once

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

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

// Opens a regular file for reading the same way; the caller closes the descriptor.
int OpenRegularFile(const std::string &path);

// The error the wizard raises for a file that is there but can't be read, with the reason.
[[noreturn]] void ThrowCannotOpen(const std::string &fileName, const std::string &reason);
