#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>

// The files a test works on: one scratch folder type, one writer and one reader, shared by every
// C++ test and fuzz target. Header-only, so that the fuzz targets, built apart, need no library.

// A fresh folder under the temporary directory, named prefix-XXXXXX, removed with everything in
// it when the object ends. Throws std::runtime_error when it can't be made.
class TTempDir
{
  public:
    explicit TTempDir(const std::string &prefix = "zv-files")
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("Cannot make a scratch folder " + pattern + ": " +
                                     std::strerror(errno));
        path_ = pattern;
    }
    ~TTempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TTempDir(const TTempDir &) = delete;
    TTempDir &operator=(const TTempDir &) = delete;

    const std::string &Path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

enum class TFileMode { Plain, Executable };

// Writes bytes as the whole file, making the folders on the way; every step is checked and a
// failure throws std::runtime_error naming the file, so that no test goes on with a file it
// believes written.
inline void WriteBytes(const std::string &path, std::string_view bytes,
                       TFileMode mode = TFileMode::Plain)
{
    const std::filesystem::path file(path);
    std::error_code ec;
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path(), ec);
    if (ec)
        throw std::runtime_error("Cannot make the folder of " + path + ": " + ec.message());
    // An executable is replaced, never rewritten in place: a program still running from the old
    // one would make the write fail (ETXTBSY).
    if (mode == TFileMode::Executable && std::remove(path.c_str()) != 0 && errno != ENOENT)
        throw std::runtime_error("Cannot replace " + path + ": " + std::strerror(errno));
    std::FILE *out = std::fopen(path.c_str(), "wb");
    if (!out)
        throw std::runtime_error("Cannot create " + path + ": " + std::strerror(errno));
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    const int error = errno;
    if (std::fclose(out) != 0 || !written)
        throw std::runtime_error("Cannot write " + path + ": " +
                                 std::strerror(written ? errno : error));
    if (mode == TFileMode::Executable && ::chmod(path.c_str(), 0755) != 0)
        throw std::runtime_error("Cannot make " + path + " executable: " + std::strerror(errno));
}

// The whole file; a file that can't be read reads as "".
inline std::string ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Moves the working directory for one scope.
class TWorkingDir
{
  public:
    explicit TWorkingDir(const std::string &path) : old_(std::filesystem::current_path())
    {
        std::filesystem::current_path(path);
    }
    ~TWorkingDir()
    {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
    }
    TWorkingDir(const TWorkingDir &) = delete;
    TWorkingDir &operator=(const TWorkingDir &) = delete;

  private:
    std::filesystem::path old_;
};
