#include "loader_ending.h"

TLoaderEnding DescribeLoaderEnding(const ExecuteResult &result, const std::string &program,
                                   int timeoutMs, int stoppedAfterMs)
{
    // A wait for another upload that ended before the loader was started.
    if (!result.Started && result.TimedOut)
        return {TLoaderEnding::TimeLimit, "Time limit: " + result.Error + "."};
    if (!result.Started && result.Stopped)
        return {TLoaderEnding::Stopped, "Stopped: waiting was stopped by the user after " +
                                            DurationText(stoppedAfterMs) + "; " + program +
                                            " did not run."};
    if (result.TimedOut)
        return {TLoaderEnding::TimeLimit,
                "Time limit: " + program + " was stopped after " + DurationText(timeoutMs) + "."};
    if (result.Stopped)
        return {TLoaderEnding::Stopped, "Stopped: " + program + " was stopped by the user after " +
                                            DurationText(stoppedAfterMs) + "."};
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
