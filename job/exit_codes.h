#pragma once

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
