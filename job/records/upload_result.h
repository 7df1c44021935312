#pragma once

#include <optional>
#include <string>

// How an upload attempt ended. Its record keeps it as text, which existing stores and the
// `--records` CSV hold, so the text is the file format: the two are converted here only.
enum class TUploadEnd {
    Running,          // reserved, its end not written yet: "running"
    Done,             // the loader transferred the job: "done"
    LoaderExit,       // the loader ended with another code: "loader exit N"
    Stopped,          // stopped by the user or a signal: "stopped"
    TimeLimit,        // the loader, or the wait for its turn, outlasted the limit: "time limit"
    LoaderNotStarted, // "loader not started: why"
    Refused,          // the job's checks refused it: "refused: why"
    NotStaged,        // an image or zvparam.txt could not be written: "not staged: why"
    NotStarted,       // the serial number could not be held for the board: "not started: why"
    Abandoned,        // its upload went away before settling: "ended without a result: why"
    CarriedOver,      // a number of the previous form that had no record of its own
};

struct TUploadResult {
    TUploadEnd End = TUploadEnd::Running;
    int LoaderExit = 0; // for LoaderExit
    std::string Why;    // for the ends that say why
};

// The record's text of result.
std::string ResultText(const TUploadResult &result);

// The result a record's text says, or nothing for a text no version writes.
std::optional<TUploadResult> ReadResultText(const std::string &text);
