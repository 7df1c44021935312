#pragma once

#include <string>
#include <vector>

// Exit codes of the program beyond the loader's own (ZVSEND uses 0 to 2).
enum TExitCode {
    ExitBadArguments = 64,
    ExitJobRefused = 65,
    ExitLoaderNotStarted = 69,
    ExitInternalError = 70,
    ExitNotStaged = 73,
    ExitIOFailed = 74, // standard output could not be written, or the records read
    ExitNoSerial = 75, // the job numbers its boards and no number could be reserved
    // The shared records database can't be reached, or a board's result could not be written
    // into either store.
    ExitRecordsServerAway = 76,
    ExitLoaderTimedOut = 124,
};

// One row of the table of exit codes that `--help` prints and README.md shows.
struct TExitCodeRow {
    std::string Codes;   // as shown: "65", "0, 1, 2"; the program's own are a TExitCode
    std::string Meaning; // lines of the help, unindented
};

// Every code the program may end with, in the order they are shown: the one list the help and
// README's table are made from, so that neither can drift from the other.
const std::vector<TExitCodeRow> &ExitCodeTable();
