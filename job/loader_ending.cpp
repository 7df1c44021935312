/*
 * Turns the raw result of running the loader into two accounts of the same ending: a short one for
 * the upload's record, and a kind with a sentence for the console. DescribeLoaderEnding asks
 * LoaderResult first, so both agree on whether a run was cut short, and goes by the exit code for
 * the rest.
 */
#include "loader_ending.h"

TUploadResult LoaderResult(const ExecuteResult &result)
{
    // The two cut-short flags are tested before Started, because a wait for another upload can
    // time out or be stopped with no loader started; tested later, it would be recorded as
    // LoaderNotStarted.
    if (result.TimedOut)
        return {TUploadEnd::TimeLimit, 0, ""};
    if (result.Stopped)
        return {TUploadEnd::Stopped, 0, ""};
    if (!result.Started)
        return {TUploadEnd::LoaderNotStarted, 0, result.Error};
    if (result.ExitCode == 0)
        return {TUploadEnd::Done, 0, ""};
    return {TUploadEnd::LoaderExit, result.ExitCode, ""};
}

TLoaderEnding DescribeLoaderEnding(const ExecuteResult &result, const std::string &program,
                                   int timeoutMs, int stoppedAfterMs)
{
    switch (LoaderResult(result).End) {
    case TUploadEnd::TimeLimit:
        // A wait for another upload that ended before the loader was started.
        if (!result.Started)
            return {TLoaderEnding::TimeLimit, "Time limit: " + result.Error + "."};
        return {TLoaderEnding::TimeLimit,
                "Time limit: " + program + " was stopped after " + DurationText(timeoutMs) + "."};
    case TUploadEnd::Stopped:
        if (!result.Started)
            return {TLoaderEnding::Stopped, "Stopped: waiting was stopped by the user after " +
                                                DurationText(stoppedAfterMs) + "; " + program +
                                                " did not run."};
        return {TLoaderEnding::Stopped, "Stopped: " + program + " was stopped by the user after " +
                                            DurationText(stoppedAfterMs) + "."};
    // The other ends go on to the exit code, where 1 is told apart from the codes the record keeps
    // together as LoaderExit.
    default:
        break;
    }
    const std::string code = std::to_string(result.ExitCode);
    switch (result.ExitCode) {
    case 0:
        return {TLoaderEnding::Done, "Done: " + program + " transferred the job (exit code 0)."};
    case 1:
        return {TLoaderEnding::Refused, "Refused: " + program + " refused the job (exit code 1)."};
    default:
        return {TLoaderEnding::Failed,
                "Failed: " + program + " ended with exit code " + code + "."};
    }
}
