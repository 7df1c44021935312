#include "programmer.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;

const char *const ProgrammerFlashFile = "flash.bin";
const char *const ProgrammerEEPROMFile = "eeprom.bin";
const char *const ProgrammerJobFile = "job.txt";
const char *const ProgrammerCounterFile = "transfers.txt";
const char *const ProgrammerMarkerFile = ".zvsend-programmer";
const char *const ProgrammerDefaultFolder = "zelvane-programmer";

namespace
{

[[noreturn]] void Fail(const fs::path &dir, const std::string &reason)
{
    throw std::runtime_error("Cannot write the programmer folder " + dir.string() + ": " + reason);
}

unsigned ReadCounter(const fs::path &file)
{
    std::FILE *f = std::fopen(file.c_str(), "rb");
    if (!f)
        return 0;
    unsigned long count = 0;
    if (std::fscanf(f, "%lu", &count) != 1)
        count = 0;
    std::fclose(f);
    return static_cast<unsigned>(count);
}

void WriteFile(const fs::path &dir, const fs::path &file, std::string_view bytes)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        Fail(dir, file.filename().string() + ": " + std::strerror(errno));
    int error = 0;
    for (std::size_t done = 0; done < bytes.size() && error == 0;) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += std::size_t(n);
        else if (n == 0 || errno != EINTR)
            error = n == 0 ? EIO : errno;
    }
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        Fail(dir, file.filename().string() + ": " + std::strerror(error));
}

// The first bytes of a regular file, at most limit of them; empty for anything else.
std::string Head(const fs::directory_entry &entry, std::size_t limit)
{
    std::error_code ec;
    if (!entry.is_regular_file(ec) || entry.is_symlink(ec))
        return {};
    std::FILE *f = std::fopen(entry.path().c_str(), "rb");
    if (!f)
        return {};
    std::string bytes(limit, '\0');
    bytes.resize(std::fread(bytes.data(), 1, limit, f));
    std::fclose(f);
    return bytes;
}

// A file as only the loader writes it: a regular file of one of its names, with the content
// shape the loader gives it (images no larger than the 64 KB address space).
bool IsLoaderFile(const fs::directory_entry &entry)
{
    std::error_code ec;
    if (!entry.is_regular_file(ec) || entry.is_symlink(ec))
        return false;
    const std::string name = entry.path().filename().string();
    const std::uintmax_t size = entry.file_size(ec);
    if (ec)
        return false;
    if (name == ProgrammerFlashFile || name == ProgrammerEEPROMFile)
        return size > 0 && size <= 0x10000;
    if (name == ProgrammerJobFile)
        return size < 4096 && Head(entry, 13) == "[Job]\nDevice=";
    if (name == ProgrammerCounterFile) {
        const std::string text = Head(entry, 12);
        return text.size() >= 2 && text.size() <= 11 && text.back() == '\n' &&
               text.find_first_not_of("0123456789") == text.size() - 1;
    }
    return false;
}

// A folder is replaced whole only when the loader made it: it carries the marker, or holds
// nothing but files as the loader writes them (as folders written before the marker do), or
// nothing at all. Anything else may be a folder of the user's own, such as the working
// directory.
void CheckReplaceable(const fs::path &dir)
{
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(dir, ec)) ||
        fs::is_regular_file(dir / ProgrammerMarkerFile, ec))
        return;
    bool foreign = false;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        foreign = foreign || !IsLoaderFile(*it);
    if (ec)
        Fail(dir, ec.message());
    if (foreign)
        Fail(dir, "it holds files ZVSEND did not put there; name an empty or new folder");
}

// Removes the temporary folders of loaders that died mid-transfer; each name ends in the pid
// of the loader that made it. One that died between the two renames of SwapInto's fallback left
// the previous job aside (".old") and no folder: that job is put back instead, counter and all.
// Called under the lock, so no live transfer is touched.
void RemoveStaleTemporaries(const fs::path &parent, const fs::path &dir, const std::string &prefix)
{
    std::error_code ec;
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string rest = name.substr(prefix.size());
        const std::string number = rest.substr(0, rest.find_first_not_of("0123456789"));
        const std::string suffix = rest.substr(number.size());
        if (number.empty() || number.size() > 9 || (!suffix.empty() && suffix != ".old"))
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(number));
        if (::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        std::error_code missing;
        if (suffix == ".old" && !fs::exists(fs::symlink_status(dir, missing)) &&
            std::rename(it->path().c_str(), dir.c_str()) == 0)
            continue;
        fs::remove_all(it->path(), ec);
    }
}

// Holds an exclusive lock on the parent folder, so that two loaders at once neither lose a
// count nor rename over each other's half-built job.
class TParentLock
{
  public:
    explicit TParentLock(const fs::path &dir)
        : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (fd_ >= 0)
            ::flock(fd_, LOCK_EX);
    }
    ~TParentLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TParentLock(const TParentLock &) = delete;
    TParentLock &operator=(const TParentLock &) = delete;

  private:
    int fd_;
};

// Puts the finished folder fresh in place of dir; afterwards fresh holds the old job, if any.
void SwapInto(const fs::path &fresh, const fs::path &dir)
{
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(dir, ec);
    if (!fs::exists(st)) {
        if (std::rename(fresh.c_str(), dir.c_str()) != 0)
            Fail(dir, std::strerror(errno));
        return;
    }
    if (!fs::is_directory(st))
        Fail(dir, "it is not a folder");
    if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, dir.c_str(), RENAME_EXCHANGE) == 0)
        return;
    if (errno != EINVAL && errno != ENOSYS)
        Fail(dir, std::strerror(errno));
    // Some file systems can't exchange; move the old job aside first. The name stays free
    // only for the moment between the two renames.
    const fs::path old = fresh.string() + ".old";
    if (std::rename(dir.c_str(), old.c_str()) != 0)
        Fail(dir, std::strerror(errno));
    if (std::rename(fresh.c_str(), dir.c_str()) != 0) {
        const int err = errno;
        std::rename(old.c_str(), dir.c_str());
        Fail(dir, std::strerror(err));
    }
    std::rename(old.c_str(), fresh.c_str());
}

// Removing a folder frees its block, and on the disks measured that waits for the device, long
// enough against what the loader adds to an empty process that `make bench` misses its goal
// with it. So the old job's folder is emptied and kept aside as the next transfer's.

// Moves the kept folder to fresh; false, with nothing at fresh, when there is none to take.
bool TakeSpare(const fs::path &spare, const fs::path &fresh)
{
    if (std::rename(spare.c_str(), fresh.c_str()) != 0)
        return false;
    // Checked where it now lies: only a real, empty folder is built in.
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(fresh, ec)) && fs::is_empty(fresh, ec) && !ec)
        return true;
    fs::remove_all(fresh, ec);
    return false;
}

void KeepAsSpare(const fs::path &old, const fs::path &spare)
{
    std::error_code ec;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(old, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    // Nearly always files only: one unlink each, and the rare folder removed with its content.
    for (const fs::path &entry : entries) {
        if (ec)
            break;
        if (::unlink(entry.c_str()) == 0)
            continue;
        if (errno == EISDIR)
            fs::remove_all(entry, ec);
        else
            ec.assign(errno, std::generic_category());
    }
    if (ec || std::rename(old.c_str(), spare.c_str()) != 0)
        fs::remove_all(old, ec);
}

} // namespace

std::string ProgrammerFolder()
{
    const char *env = std::getenv("ZELVANE_PROGRAMMER_DIR");
    return env && *env ? env : ProgrammerDefaultFolder;
}

unsigned TransferJob(const std::string &folder,
                     const std::vector<std::pair<std::string, std::string_view>> &files)
{
    std::error_code ec;
    fs::path dir = fs::absolute(folder, ec).lexically_normal();
    if (dir.filename().empty())
        dir = dir.parent_path();
    const fs::path parent = dir.parent_path();
    fs::create_directories(parent, ec);
    if (ec)
        Fail(dir, ec.message());

    TParentLock lock(parent);
    const std::string prefix = "." + dir.filename().string() + ".new-";
    RemoveStaleTemporaries(parent, dir, prefix);
    CheckReplaceable(dir);
    const unsigned count = ReadCounter(dir / ProgrammerCounterFile) + 1;
    const fs::path fresh = parent / (prefix + std::to_string(::getpid()));
    const fs::path spare = parent / ("." + dir.filename().string() + ".spare");
    fs::remove_all(fresh, ec);
    if (!TakeSpare(spare, fresh) && !fs::create_directory(fresh, ec))
        Fail(dir, ec ? ec.message() : "a temporary folder is in the way");
    try {
        WriteFile(dir, fresh / ProgrammerMarkerFile,
                  "Made by ZVSEND: each transfer replaces this folder whole.\n");
        for (const auto &[name, bytes] : files)
            WriteFile(dir, fresh / name, bytes);
        WriteFile(dir, fresh / ProgrammerCounterFile, std::to_string(count) + "\n");
        SwapInto(fresh, dir);
    } catch (...) {
        fs::remove_all(fresh, ec);
        throw;
    }
    KeepAsSpare(fresh, spare);
    return count;
}
