#pragma once

#include <string>
#include <vector>

// A command line split on single spaces, empty words kept, as the wizard's runner hands it on.
inline std::vector<std::string> Words(const std::string &line)
{
    std::vector<std::string> words;
    std::size_t start = 0;
    for (std::size_t space; (space = line.find(' ', start)) != std::string::npos; start = space + 1)
        words.push_back(line.substr(start, space - start));
    words.push_back(line.substr(start));
    return words;
}
