/*
 * Wraps std::filesystem and a few POSIX calls for finding, entering and copying. The functions
 * keep no state beyond the process's own working directory. ExistingFilePath and IsSameFile answer
 * a failure with empty or false, while SetCurrentDirectory and CopyFileReplacing throw.
 */
#include "paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

std::string ProgramDirectory()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return CurrentDirectory() + "/";
    std::string dir = exe.parent_path().string();
    // For a program in the root the folder is "/" already and gets no second slash.
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
}

std::string ExistingFilePath(const std::string &path)
{
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec))
        return {};
    const fs::path full = fs::weakly_canonical(fs::absolute(path, ec), ec);
    return ec ? std::string() : full.string();
}

std::string CurrentDirectory()
{
    return fs::current_path().string();
}

void SetCurrentDirectory(const std::string &path)
{
    std::error_code ec;
    fs::current_path(path, ec);
    if (ec)
        throw std::runtime_error("Cannot change to folder " + path + ": " + ec.message());
}

void CopyFileReplacing(const std::string &from, const std::string &to)
{
    const fs::path target(to);
    // A rename replaces a file in one step only within one file system, hence the temporary in the
    // target's own folder.
    std::string temporary =
        (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        throw std::runtime_error("Cannot copy " + from + " to " + to + ": " + std::strerror(errno));
    // Only the name is needed from here on; the file exists by now, so the copy has to overwrite
    // it.
    close(fd);
    std::error_code ec;
    fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, ec);
    if (!ec)
        fs::rename(temporary, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw std::runtime_error("Cannot copy " + from + " to " + to + ": " + ec.message());
    }
}

bool IsSameFile(const std::string &a, const std::string &b)
{
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

std::string UserFolder(const char *variable, const char *underHome)
{
    const char *value = std::getenv(variable);
    if (value && *value)
        return value;
    // With HOME unset, ".config" gives "./.config", below the working directory.
    const char *home = std::getenv("HOME");
    return (fs::path(home ? home : ".") / underHome).string();
}
