#pragma once

#include "job/records/upload_result.h"
#include "platform/execute.h"

#include <string>

// The end of a run of the loader as the upload's record keeps it, or of a wait for the program
// folder's turn that was stopped or timed out before it.
TUploadResult LoaderResult(const ExecuteResult &result);

// How a run of the loader ended, as the console's last line tells the user.
struct TLoaderEnding {
    enum TKind { Done, Refused, Failed, Stopped, TimeLimit };
    TKind Kind;
    std::string Text;
    bool Good() const { return Kind == Done; }
};

// The ending of a run that was started, or of a wait for another upload that was stopped or
// timed out: done and refused are the loader's own exit codes 0 and 1; any other code
// failed. stoppedAfterMs is when the user asked to stop.
TLoaderEnding DescribeLoaderEnding(const ExecuteResult &result, const std::string &program,
                                   int timeoutMs, int stoppedAfterMs);
