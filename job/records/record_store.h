#pragma once

#include "job/serial.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One upload attempt as a spreadsheet reads it; every field is text as shown.
struct TUploadRecord {
    std::string StartUtc; // ISO 8601 with milliseconds, "2026-12-15T14:29:42.123Z"
    std::int64_t DurationMs = 0;
    std::string Station; // ZELVANE_STATION, or the host name
    std::string User;
    std::string Profile; // full path, empty for a job never saved
    std::string Device;
    std::string OptionBytes; // "0xFCED"
    std::string Port;        // "LPT 1"
    std::string Serial;      // the value in decimal, empty without a serial
    std::string SerialBytes; // as written into the board
    std::string FlashCrcCoverage, FlashCrc32, FlashSum;
    std::string EEPROMCrcCoverage, EEPROMCrc32, EEPROMSum;
    std::string Release; // the job's release fingerprint, "7F3A-91C2"; empty when not released
    std::string Result;  // "done", "loader exit N", "refused: ...", "stopped", "time limit"
};

// A process as the system knows it, so that a pid reused after a reboot or by a later
// process doesn't pass for the one that made a reservation.
struct TOwner {
    long Pid = 0;
    std::string Identity; // boot id and the process's start time
};

TOwner CurrentOwner();
bool OwnerAlive(const TOwner &owner);

// A serial number held for one upload until it is settled.
struct TReservation {
    std::int64_t Id = 0; // of the attempt's record
    std::uint64_t Value = 0;
};

// Past the last value of the rule: nothing more to hand out.
class TSerialsExhausted : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

// Where a job's serial numbers and upload records live. Every method is one transaction, so
// several processes may share a store; any failure to read or write throws
// std::runtime_error with the reason.
class TRecordStore
{
  public:
    virtual ~TRecordStore() = default;

    // Settles the reservations of owners that are gone by the rule, or burns them when their
    // loader had started (their records say so),
    // then reserves the job's next serial for owner and opens the attempt's record with
    // begun. Throws TSerialsExhausted past the rule's last value.
    virtual TReservation Reserve(const std::string &job, const TSerialRule &rule,
                                 const TOwner &owner, const TUploadRecord &begun) = 0;

    // The loader is about to write the number: an owner that dies from here on may have
    // numbered a board, so its number is burned whatever the rule.
    virtual void StartLoading(const std::string &job, const TReservation &reservation) = 0;

    // Marks the number used when the upload succeeded, else gives it back or burns it by the
    // rule, and completes the attempt's record with finished.
    virtual void Settle(const std::string &job, const TSerialRule &rule,
                        const TReservation &reservation, bool succeeded,
                        const TUploadRecord &finished) = 0;

    // The record of an attempt that reserved nothing.
    virtual void AddRecord(const std::string &job, const TUploadRecord &record) = 0;

    // The job's records from sinceUtc on (a prefix of StartUtc's form, or empty for all),
    // oldest first.
    virtual std::vector<TUploadRecord> ListRecords(const std::string &job,
                                                   const std::string &sinceUtc) = 0;

    // The serial the next board would get, reserving nothing; nothing past the last value.
    virtual std::optional<std::uint64_t> NextSerial(const std::string &job,
                                                    const TSerialRule &rule) = 0;
};

// The next value after the highest one handed out, or Start; nothing past the last value.
std::optional<std::uint64_t> FollowingSerial(const TSerialRule &rule,
                                             const std::optional<std::uint64_t> &highest);

// "2026-12-15T14:29:42.123Z" for now.
std::string UtcNow();

// True for "YYYY-MM-DD", optionally followed by "THH", ":MM", ":SS", ".mmm" and "Z".
bool IsUtcPrefix(const std::string &text);

// A record's fields as text, in the order of the CSV columns and the stores' tables.
std::vector<std::string> RecordFields(const TUploadRecord &record);

// RFC 4180: a header line naming each column, then one line per record, CR LF ends.
std::string RecordsCsv(const std::vector<TUploadRecord> &records);

// The store file of a profile: beside it, named after it ("job.zvp" gives "job.records.db").
std::string RecordStorePath(const std::string &profile);

// For a job never saved as a profile: $XDG_DATA_HOME/zelvane/ (~/.local/share/zelvane/)
// "unsaved.records.db"; the folder is made when missing.
std::string UnsavedRecordStorePath();
