#pragma once

// Exit codes of the program beyond the loader's own (ZVSEND uses 0 to 2).
enum TExitCode {
    ExitBadArguments = 64,
    ExitJobRefused = 65,
    ExitLoaderNotStarted = 69,
    ExitInternalError = 70,
    ExitNotStaged = 73,
    ExitNoRecords = 74,         // the records could not be read
    ExitNoSerial = 75,          // the job numbers its boards and no number could be reserved
    ExitRecordsServerAway = 76, // the shared records database can't be reached
    ExitLoaderTimedOut = 124,
};
