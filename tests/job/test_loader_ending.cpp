/*
 * Feeds a table of run results to DescribeLoaderEnding and checks the kind of ending, the exact
 * sentence and Good() for each row. The two Ended helpers build the results: one from an exit code
 * alone, the other on top of it with the flags for a run cut short or never started. TCase carries
 * a result together with what is expected of it.
 */
#include "job/loader_ending.h"

#include <gtest/gtest.h>

namespace
{

struct TCase {
    const char *Name;
    ExecuteResult Result;
    TLoaderEnding::TKind Kind;
    const char *Text;
};

ExecuteResult Ended(int code)
{
    ExecuteResult result;
    result.Started = true;
    result.ExitCode = code;
    return result;
}

// The exit code stays 143 here while the rows expect Stopped or TimeLimit, so the flags must count
// for more than the code. Error is filled just for a run that never started, and the time limit
// row without a start expects that sentence in its text.
ExecuteResult Ended(bool timedOut, bool stopped, bool started = true)
{
    ExecuteResult result = Ended(143);
    result.Started = started;
    result.TimedOut = timedOut;
    result.Stopped = stopped;
    if (!started)
        result.Error = "Gave up waiting for another upload to end after 5 minutes";
    return result;
}

class LoaderEnding : public testing::TestWithParam<TCase>
{
};

TEST_P(LoaderEnding, SaysHowTheRunEnded)
{
    // The limit of 300000 ms reads as "5 minutes" in the rows below and the 1500 ms as "1.5
    // seconds", so a change to either number needs new texts there.
    const TLoaderEnding ending = DescribeLoaderEnding(GetParam().Result, "ZVSEND", 300000, 1500);
    EXPECT_EQ(ending.Kind, GetParam().Kind);
    EXPECT_EQ(ending.Text, GetParam().Text);
    EXPECT_EQ(ending.Good(), GetParam().Kind == TLoaderEnding::Done);
}

// The lambda turns Name into the last part of the test's name, so names must be unique and hold
// nothing but letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    EveryEnding, LoaderEnding,
    testing::Values(TCase{"Done", Ended(0), TLoaderEnding::Done,
                          "Done: ZVSEND transferred the job (exit code 0)."},
                    TCase{"Refused", Ended(1), TLoaderEnding::Refused,
                          "Refused: ZVSEND refused the job (exit code 1)."},
                    TCase{"BadCommandLine", Ended(2), TLoaderEnding::Failed,
                          "Failed: ZVSEND ended with exit code 2."},
                    TCase{"KilledBySignal", Ended(137), TLoaderEnding::Failed,
                          "Failed: ZVSEND ended with exit code 137."},
                    TCase{"Stopped", Ended(false, true), TLoaderEnding::Stopped,
                          "Stopped: ZVSEND was stopped by the user after 1.5 seconds."},
                    TCase{"TimeLimit", Ended(true, false), TLoaderEnding::TimeLimit,
                          "Time limit: ZVSEND was stopped after 5 minutes."},
                    TCase{"TimeLimitWaitingForAnotherUpload", Ended(true, false, false),
                          TLoaderEnding::TimeLimit,
                          "Time limit: Gave up waiting for another upload to end after 5 "
                          "minutes."},
                    TCase{"StoppedWaitingForAnotherUpload", Ended(false, true, false),
                          TLoaderEnding::Stopped,
                          "Stopped: waiting was stopped by the user after 1.5 seconds; ZVSEND "
                          "did not run."}),
    [](const testing::TestParamInfo<TCase> &info) { return std::string(info.param.Name); });

} // namespace
