#pragma once

#include "core/params.h"

#include <string>
#include <vector>

constexpr const char *ProgramVersion = "2.0.1.0"; // of the program file
constexpr const char *ProductVersion = "2.2.0";   // as the About box gives it

// Exit codes of the program beyond the loader's own (ZVSEND uses 0 to 2).
enum TExitCode {
    ExitBadArguments = 64,
    ExitJobRefused = 65,
    ExitLoaderNotStarted = 69,
    ExitInternalError = 70,
    ExitNotStaged = 73,
    ExitLoaderTimedOut = 124,
};

// What the command line asks the program to do.
struct TArguments {
    enum TAction { Windows, OpenProfile, Upload, Help, Version, UsageError };
    TAction Action = Windows;
    std::string Profile; // for OpenProfile and Upload
    TPortTiming Port;    // for Upload: the port window's initial values unless given
    std::string Error;   // for UsageError
};

// args without the program name. Port, on-time and reset delay take the port window's
// limits; a name that is no option is a profile to open.
TArguments ParseArguments(const std::vector<std::string> &args);

// `zelvane --help`: the command line and the exit codes.
std::string HelpText();

// The two lines that follow a usage error.
std::string UsageText();
