#pragma once

#include "core/release.h"
#include "job/records/record_store.h"
#include "platform/execute.h"

#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Boards through one station: an attempt that reached the loader passed ("done") or failed (the
// loader's refusal, a stop, the time limit); a job refused or never staged touched no board and
// is not counted. An attempt right after a failure is the same board again, so first-pass
// yield is the share of boards that passed at their first attempt.
struct TCounts {
    int Passed = 0;
    int Failed = 0;
    int Boards = 0;
    int FirstPass = 0;
    int Total() const { return Passed + Failed; }
};

// "100%", "83.3%", or "–" before the first board.
std::string YieldText(const TCounts &counts);

// Counts the attempts of station one record at a time, oldest first as the stores list them:
// those from fromUtc on (a prefix of StartUtc's form, or empty for all); with release, only those
// made from it. Memory stays the same however many records pass.
class TCounter
{
  public:
    TCounter(std::string station, const std::string &fromUtc, std::string release = "");
    void Add(const TUploadRecord &record);
    const TCounts &Counts() const { return counts_; }

  private:
    std::string station_, from_, release_;
    TCounts counts_;
    bool retry_ = false; // the last attempt counted failed: the next is the same board again
};

// The counts of all of records, as TCounter takes them.
TCounts CountRecords(const std::vector<TUploadRecord> &records, const std::string &station,
                     const std::string &fromUtc, const std::string &release = "");

// The start of today where the bench stands, as UTC in StartUtc's form.
std::string LocalDayStartUtc();

// What a station shows of its job: counts today and since the job's release (its records made
// from that release; all its records when it has none), with sinceUtc a third row when given.
struct TStationStats {
    std::string Station;
    std::string Profile;
    std::optional<TRelease> Release;
    TCounts Today;
    TCounts SinceRelease;
    std::string SinceUtc;
    TCounts Since;
};

// A station's stats and its last records, taken one record at a time as the stores hand them
// over, oldest first: a store of a million records is read in the memory of a few.
class TStationTally
{
  public:
    static constexpr std::size_t LastShown = 10;

    TStationTally(const std::string &station, const std::string &profile,
                  const std::optional<TRelease> &release, const std::string &sinceUtc);
    void Add(const TUploadRecord &record);
    TStationStats Stats() const;
    // The station's last LastShown records at the most, oldest first.
    const std::deque<TUploadRecord> &Last() const { return last_; }

  private:
    TStationStats stats_;
    TCounter today_, sinceRelease_, since_;
    std::deque<TUploadRecord> last_;
};

TStationStats StationStats(const std::vector<TUploadRecord> &records, const std::string &station,
                           const std::string &profile, const std::optional<TRelease> &release,
                           const std::string &sinceUtc);

std::string StatsText(const TStationStats &stats);
std::string StatsJson(const TStationStats &stats);

// `--stats`: the counts a station shows for this bench and the profile's job. Returns 0, 65 for
// a profile that can't be read, 74 for records that can't be.
int RunStats(const std::string &profile, const std::string &sinceUtc, bool json, std::ostream &out,
             std::ostream &err);

// One attempt as a station shows it, in words a technician reads across the bench.
struct TBoardResult {
    bool Passed = false;
    std::string Text; // "PASS 001042", "FAIL: the programmer refused the job (exit 1)"
};

// loader is null when the attempt never reached the loader; why then says what stopped it.
// serial is the board's number as written, empty without one.
TBoardResult BoardResult(int code, const ExecuteResult *loader, const std::string &serial,
                         const std::string &why);
