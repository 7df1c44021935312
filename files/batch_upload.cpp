#include "batch_upload.h"

#include "arguments.h"
#include "profile.h"

#include <stdexcept>

int RunBatchUpload(const std::string &profile, const TPortTiming &port, const TUploadPlaces &places,
                   std::ostream &out, std::ostream &err, int timeoutMs)
{
    TParams params;
    try {
        if (!LoadProfile(profile, params)) {
            err << "zelvane: \"" << profile << "\" is not a Zelvane profile file.\n";
            return ExitJobRefused;
        }
        if (const auto refusal = CheckUploadJob(params, places)) {
            err << "zelvane: " << refusal->Text << " (" << refusal->Reason << ")\n";
            return ExitJobRefused;
        }
    } catch (const std::runtime_error &error) {
        // A profile or catalogue that is there but can't be read: a folder, a pipe, no right.
        err << "zelvane: " << error.what() << "\n";
        return ExitJobRefused;
    }

    std::string commandLine;
    try {
        commandLine = PrepareUpload(params, port, places);
    } catch (const std::runtime_error &error) {
        err << "zelvane: " << error.what() << "\n";
        return ExitNotStaged;
    }

    ExecuteHooks hooks;
    hooks.Output = [&out](const std::string &chunk) {
        out.write(chunk.data(), std::streamsize(chunk.size())).flush();
    };
    const ExecuteResult result = ExecuteAndWait(commandLine, hooks, timeoutMs);
    if (!result.Started) {
        err << "zelvane: " << result.Error << "\n";
        return ExitLoaderNotStarted;
    }
    if (result.TimedOut) {
        err << "zelvane: ZVSEND was stopped after " << DurationText(timeoutMs) << ".\n";
        return ExitLoaderTimedOut;
    }
    return result.ExitCode;
}
