#pragma once

#include "core/params.h"
#include "job/exit_codes.h"

#include <string>
#include <vector>

// The project's version in CMakeLists.txt, the one place it is written.
constexpr const char *ProgramVersion = ZELVANE_VERSION;

// What the command line asks the program to do.
struct TArguments {
    enum TAction {
        Windows,
        OpenProfile,
        Upload,
        Map,
        Check,
        Records,
        CreateRecords,
        Release,
        Station,
        Stats,
        Help,
        Version,
        UsageError
    };
    TAction Action = Windows;
    std::string Profile; // for every action but Windows, Help, Version and UsageError
    TPortTiming Port;    // for Upload and Check: the port window's initial values unless given
    bool PortGiven = false, OnTimeGiven = false, ResetDelayGiven = false; // in Port
    bool Json = false;     // for Upload, Check and Stats
    std::string Since;     // for Records and Stats: a UTC date or time, empty for all
    bool PrintSql = false; // for CreateRecords: print the statements, create nothing
    std::string Error;     // for UsageError
};

// args without the program name. Port, on-time and reset delay take the port window's
// limits; a name that is no option is a profile to open.
TArguments ParseArguments(const std::vector<std::string> &args);

// `zelvane --help`: the command line and the exit codes.
std::string HelpText();

// The two lines that follow a usage error.
std::string UsageText();
