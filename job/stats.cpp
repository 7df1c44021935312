/*
 * Counts upload records into passes, failures and first-pass yield for one station. RunStats loads
 * a profile, feeds its records one by one to a TStationTally and prints the result as text or
 * JSON. The tally offers each record to TCounters that differ in their filters, and keeps the
 * station's latest records besides. Counting depends on the order of the records, since a failure
 * decides how the next one counts. BoardResult stands apart: it words a single upload's result as
 * PASS or FAIL.
 */
#include "stats.h"

#include "job/batch_upload.h"
#include "job/exit_codes.h"
#include "job/faults.h"
#include "job/open_record_store.h"
#include "job/profile.h"
#include "job/records/upload_result.h"
#include "job/release.h"
#include "job/release_check.h"
#include "job/upload_record.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <ctime>
#include <utility>

namespace
{

enum class TOutcome { Passed, Failed, NotCounted };

// Stopped and timed-out uploads count as failures, like a loader's error code. The other ends, and
// a text that can't be read, count neither way.
TOutcome Outcome(const std::string &resultText)
{
    const std::optional<TUploadResult> result = ReadResultText(resultText);
    if (!result)
        return TOutcome::NotCounted;
    switch (result->End) {
    case TUploadEnd::Done:
        return TOutcome::Passed;
    case TUploadEnd::LoaderExit:
    case TUploadEnd::Stopped:
    case TUploadEnd::TimeLimit:
        return TOutcome::Failed;
    default:
        return TOutcome::NotCounted;
    }
}

// StartUtc with milliseconds sorts after the same second without them only once the "Z" is
// gone: "…:12Z" would pass "…:12.345Z".
std::string Comparable(std::string utc)
{
    if (!utc.empty() && utc.back() == 'Z')
        utc.pop_back();
    return utc;
}

nlohmann::json CountsJson(const TCounts &c)
{
    return {{"passed", c.Passed},
            {"failed", c.Failed},
            {"total", c.Total()},
            {"boards", c.Boards},
            {"first_pass_yield", YieldText(c)}};
}

std::string CountsLine(const char *label, const TCounts &c)
{
    return std::string(label) + ": passed " + std::to_string(c.Passed) + ", failed " +
           std::to_string(c.Failed) + ", total " + std::to_string(c.Total()) +
           ", first-pass yield " + YieldText(c) + "\n";
}

} // namespace

std::string YieldText(const TCounts &counts)
{
    if (counts.Boards == 0)
        return "–";
    const double percent = 100.0 * counts.FirstPass / counts.Boards;
    char text[16];
    // "100%" without a decimal is kept for when every counted board passed at its first attempt;
    // 199 of 200 gives "99.5%".
    std::snprintf(text, sizeof text, counts.FirstPass == counts.Boards ? "%.0f%%" : "%.1f%%",
                  percent);
    return text;
}

TCounter::TCounter(std::string station, const std::string &fromUtc, std::string release)
    : station_(std::move(station)), from_(Comparable(fromUtc)), release_(std::move(release))
{
}

// Attempts are grouped into boards by their order alone: after a failure the next counted attempt
// is taken as a retry of the same board, until one passes. Fail, fail, pass, pass gives 2 failed,
// 2 passed, 2 boards and 1 first pass, a yield of 50.0%. Records must therefore be added oldest
// first.
void TCounter::Add(const TUploadRecord &record)
{
    // An empty from_ sorts before every time and an empty release_ turns its test off, so empty
    // means no limit for both.
    if (record.Station != station_ || Comparable(record.StartUtc) < from_ ||
        (!release_.empty() && record.Release != release_))
        return;
    const TOutcome outcome = Outcome(record.Result);
    // Returns with retry_ as it was, so that a refused attempt between a failure and its repeat
    // does not start a new board.
    if (outcome == TOutcome::NotCounted)
        return;
    if (!retry_)
        ++counts_.Boards;
    if (outcome == TOutcome::Passed) {
        ++counts_.Passed;
        if (!retry_)
            ++counts_.FirstPass;
    } else {
        ++counts_.Failed;
    }
    retry_ = outcome == TOutcome::Failed;
}

TCounts CountRecords(const std::vector<TUploadRecord> &records, const std::string &station,
                     const std::string &fromUtc, const std::string &release)
{
    TCounter counter(station, fromUtc, release);
    for (const TUploadRecord &record : records)
        counter.Add(record);
    return counter.Counts();
}

std::string LocalDayStartUtc()
{
    const std::time_t now = std::time(nullptr);
    std::tm local;
    localtime_r(&now, &local);
    local.tm_hour = local.tm_min = local.tm_sec = 0;
    // -1 lets mktime work out whether summer time held at midnight, which can differ from now on
    // the day it changes.
    local.tm_isdst = -1;
    const std::time_t midnight = std::mktime(&local);
    std::tm utc;
    gmtime_r(&midnight, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    return text;
}

// today_ is made from dayStart_, so dayStart_ must be declared before it in the class.
// sinceRelease_ has no start time: it picks records by the release's fingerprint, or takes all of
// the station's when there is no release.
TStationTally::TStationTally(const std::string &station, const std::string &profile,
                             const std::optional<TRelease> &release, const std::string &sinceUtc)
    : dayStart_(LocalDayStartUtc()), today_(station, dayStart_),
      sinceRelease_(station, "", release ? FingerprintText(release->Fingerprint) : ""),
      since_(station, sinceUtc)
{
    stats_.Station = station;
    stats_.Profile = profile;
    stats_.Release = release;
    stats_.SinceUtc = sinceUtc;
}

void TStationTally::Add(const TUploadRecord &record)
{
    today_.Add(record);
    sinceRelease_.Add(record);
    if (!stats_.SinceUtc.empty())
        since_.Add(record);
    // The counters test the station themselves; this test is for last_, which also keeps attempts
    // that count neither way and drops its oldest once it holds LastShown.
    if (record.Station != stats_.Station)
        return;
    if (last_.size() == LastShown)
        last_.pop_front();
    last_.push_back(record);
}

TStationStats TStationTally::Stats() const
{
    TStationStats stats = stats_;
    stats.Today = today_.Counts();
    stats.SinceRelease = sinceRelease_.Counts();
    // Since is filled only when a start was given; StatsText and StatsJson test SinceUtc in the
    // same way before showing it.
    if (!stats.SinceUtc.empty())
        stats.Since = since_.Counts();
    return stats;
}

std::string StatsText(const TStationStats &s)
{
    std::string text = "Station: " + s.Station + "\nProfile: " + s.Profile + "\n";
    text +=
        "Release: " + (s.Release ? ReleaseText(*s.Release) : std::string("not released")) + "\n";
    text += CountsLine("Today", s.Today);
    text += CountsLine(s.Release ? "Since release" : "All", s.SinceRelease);
    if (!s.SinceUtc.empty())
        text += CountsLine(("Since " + s.SinceUtc).c_str(), s.Since);
    return text;
}

std::string StatsJson(const TStationStats &s)
{
    // "release" is present even for an unreleased job, as null, while the name of the last count
    // changes between "since_release" and "all".
    nlohmann::json json = {{"station", s.Station},
                           {"profile", s.Profile},
                           {"release", nullptr},
                           {"today", CountsJson(s.Today)},
                           {s.Release ? "since_release" : "all", CountsJson(s.SinceRelease)}};
    if (s.Release)
        json["release"] = FingerprintText(s.Release->Fingerprint);
    if (!s.SinceUtc.empty())
        json["since"] = {{"from", s.SinceUtc}, {"counts", CountsJson(s.Since)}};
    // With replace, bytes that aren't valid UTF-8, say in a file name, become a replacement
    // character; the default handler would throw.
    return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// A null loader means there is no loader result to word, and only then is why used.
TBoardResult BoardResult(int code, const ExecuteResult *loader, const std::string &serial,
                         const std::string &why)
{
    if (!loader)
        return {false, "FAIL: " + why};
    // A wait for the folder's turn that was stopped or ran out never started the loader, and
    // says so rather than that the loader could not start.
    if (loader->TimedOut)
        return {false, "FAIL: stopped at the time limit"};
    if (loader->Stopped)
        return {false, "FAIL: stopped"};
    if (!loader->Started)
        return {false, "FAIL: ZVSEND could not be started"};
    const std::string exit = " (exit " + std::to_string(loader->ExitCode) + ")";
    switch (loader->ExitCode) {
    case 0:
        // A loader exit of 0 is not enough for a pass: code, the upload's own result, must be 0
        // too.
        if (code != 0)
            return {false, "FAIL: the board's result could not be recorded" + exit};
        return {true, serial.empty() ? "PASS" : "PASS " + serial};
    case 1:
        return {false, "FAIL: the programmer refused the job" + exit};
    case 2:
        return {false, "FAIL: ZVSEND refused its command line" + exit};
    default:
        return {false, "FAIL: ZVSEND failed" + exit};
    }
}

int RunStats(const std::string &profile, const std::string &sinceUtc, bool json, std::ostream &out,
             std::ostream &err)
{
    TParams params;
    try {
        if (!LoadProfile(profile, params)) {
            err << "zelvane: \"" << profile << "\" is not a Zelvane profile file.\n";
            return ExitJobRefused;
        }
    } catch (const std::runtime_error &) {
        return ReportFault(err, ExitJobRefused);
    }
    const std::string job = ProfileKey(profile);
    TStationTally tally(CurrentStationName(), job, params.Release, sinceUtc);
    try {
        // The serial rule is passed as a pointer into params, null when the profile has none.
        // Records go to the tally as they come, so the whole history is not gathered here.
        EachJobRecord(profile, params.Serial ? &*params.Serial : nullptr, "",
                      [&tally](const TUploadRecord &record) { tally.Add(record); });
    } catch (const std::runtime_error &) {
        return ReportFault(err, ExitIOFailed);
    }
    const TStationStats stats = tally.Stats();
    out << (json ? StatsJson(stats) : StatsText(stats));
    return 0;
}
