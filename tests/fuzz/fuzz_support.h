#pragma once

#include "temp_dir.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Ends the run the way libFuzzer and the replay driver both report: a crash with a message.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);     \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

// The input cut at its first count - 1 NUL bytes into count parts; fewer when there are fewer.
inline std::vector<std::string> SplitInput(const std::uint8_t *data, std::size_t size,
                                           std::size_t count)
{
    std::vector<std::string> parts;
    const std::string input(reinterpret_cast<const char *>(data), size);
    std::size_t start = 0;
    while (parts.size() + 1 < count) {
        const std::size_t nul = input.find('\0', start);
        if (nul == std::string::npos)
            break;
        parts.push_back(input.substr(start, nul - start));
        start = nul + 1;
    }
    parts.push_back(input.substr(start));
    return parts;
}

// A folder of this process's own for the files a target writes, removed at exit.
inline const TTempDir &ScratchFolder()
{
    static const TTempDir folder("zv-fuzz");
    return folder;
}

inline std::string WriteScratch(const std::string &name, const std::string &bytes)
{
    const std::string file = ScratchFolder() / name;
    WriteBytes(file, bytes);
    return file;
}

inline bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v';
}

// What an INI file reads back unchanged as a value: no line end, no blanks at either end and
// no pair of quotes around it.
inline bool ReadsBackAsWritten(const std::string &value)
{
    if (value.find_first_of("\r\n") != std::string::npos)
        return false;
    if (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back())))
        return false;
    return !(value.size() >= 2 && (value[0] == '"' || value[0] == '\'') &&
             value.back() == value[0]);
}
