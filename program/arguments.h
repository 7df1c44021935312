#pragma once

#include "core/params.h"
#include "core/version.h"
#include "job/exit_codes.h"

#include <string>
#include <vector>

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
        StartSequence,
        Release,
        Station,
        Stats,
        Help,
        Version,
        UsageError
    };
    TAction Action = Windows;
    std::string Profile; // for OpenProfile and every action on a profile
    TPortTiming Port;    // for Upload and Check: the port window's initial values unless given
    bool PortGiven = false, OnTimeGiven = false, ResetDelayGiven = false; // in Port
    bool Json = false; // for Upload, Check and Stats
    std::string Since; // for Records and Stats: the moment in the records' UTC form, empty for all
    bool PrintSql = false; // for CreateRecords: print the statements, create nothing
    std::string Error;     // for UsageError
};

// args without the program name, options and the profile in any order, each option as
// "--name value" or "--name=value"; "--" ends the options. Port, on-time and reset delay take
// the port window's limits.
TArguments ParseArguments(const std::vector<std::string> &args);

// The two programs in the program folder: the command line, and the windows it starts.
constexpr const char *CommandLineProgramName = "zelvane";
constexpr const char *WindowsProgramName = "zelvane-windows";

// Set by zelvane for the windows program it starts, so that a command is never handed back and
// forth between the two (programs of two versions in one folder, disagreeing on which one runs
// it).
constexpr const char *HandedOverVariable = "ZELVANE_HANDED_OVER";

// The wizard, a profile opened in it, or the station: the actions with windows.
bool OpensWindows(TArguments::TAction action);

// The variable in which the installed `zelvane` command hands over the folder it was started
// in, since it runs the program in the program's own folder.
constexpr const char *CallerDirVariable = "ZELVANE_CALLER_DIR";

// A relative profile name, given in callerDir, as a full path; others are returned unchanged.
std::string ProfileFromCaller(const std::string &profile, const std::string &callerDir);

// Takes the folder the installed command was started in, if it handed one over: the profile
// named relative to it becomes a full path, and the variable is removed, since the loader and
// whatever it starts have no use for it.
void TakeCallerDir(TArguments &arguments);

// `zelvane --help`: the command line and the exit codes.
std::string HelpText();

// The lines that follow a usage error.
std::string UsageText();
