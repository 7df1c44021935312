#pragma once

#include "job/records/serial.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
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

// A record's column: its name in the CSV header and in both stores' tables, and the member it
// holds. The one list of them is RecordColumns.
struct TRecordColumn {
    const char *Name;
    std::string TUploadRecord::*Text = nullptr; // else the number below
    std::int64_t TUploadRecord::*Number = nullptr;

    std::string Get(const TUploadRecord &record) const;
    void Set(TUploadRecord &record, const std::string &value) const;
};

// Every column, in the order of the CSV and the tables.
const std::vector<TRecordColumn> &RecordColumns();

// A serial number held for one upload until it is settled.
struct TReservation {
    std::int64_t Id = 0; // of the attempt's record
    std::uint64_t Value = 0;
};

// What became of the board a reservation was for, which decides what becomes of its number.
enum class TBoard {
    Numbered,  // the loader transferred the job: the number is used
    Untouched, // no loader ran, nothing was staged, or the loader refused the job (its 1 or 2)
    MayHoldIt, // stopped, time limit, killed, any other end: the number is burned
};

// Past the last value of the rule: nothing more to hand out.
class TSerialsExhausted : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

// The job's sequence can't number a board in this store as the profile stands: it was never
// started here, or its rule differs from the one the sequence keeps. The text names the cause
// and the way on.
class TSequenceRefused : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

// Numbers and records kept under a key of the previous form (a profile's path or file name),
// read to be carried over to a sequence.
struct TOldRecords {
    struct TNumber {
        std::uint64_t Value = 0;
        std::string State; // "used", "free", "burned"; reservations of the old key are "burned"
        std::int64_t Record = 0; // index into Records, or -1
    };
    std::vector<TUploadRecord> Records;
    std::vector<TNumber> Numbers;
    bool Empty() const { return Records.empty() && Numbers.empty(); }
};

// Where serial numbers and upload records are kept. Both stores, the embedded SQLite file and a
// shared PostgreSQL database, hold the same tables and hand out numbers by the one policy below;
// each gives only how it runs SQL, its transactions, and how a reservation's owner is known to
// be alive (a lock the owner holds while it lives). Every public call is one transaction, so
// several processes may share a store; a failure to read or write throws std::runtime_error with
// the reason.
class TRecordStore
{
  public:
    // The version of the tables this program writes; a store with a newer one is refused.
    static constexpr int SchemaVersion = 3;

    virtual ~TRecordStore();

    // What a store that may wait on a server says and asks meanwhile: Waiting is told once what
    // a wait of more than a second is for, and StopRequested, asked as it waits, ends the wait.
    struct TWaitHooks {
        std::function<void(const std::string &)> Waiting;
        std::function<bool()> StopRequested;
    };
    void SetWaitHooks(TWaitHooks hooks) { waitHooks_ = std::move(hooks); }

    // "the records store /home/ann/.local/share/zelvane/records.db", "database production on
    // bench-server", for messages.
    virtual std::string Description() const = 0;

    // The rule a sequence was started with, or nothing when it was never started here.
    std::optional<TSerialRule> SequenceRule(const std::string &sequence);

    // Starts rule.Sequence with the rule, so that its first number may be handed out. Throws
    // TSequenceRefused when it is already started.
    void StartSequence(const TSerialRule &rule);

    // Gives a started sequence a new rule; numbers handed out stay handed out.
    void ChangeRule(const TSerialRule &rule);

    // Settles the reservations whose owners are gone, then reserves rule.Sequence's next number
    // for this process and opens the attempt's record with begun. Throws TSequenceRefused for a
    // sequence not started here or kept with another rule, TSerialsExhausted past the last value.
    TReservation Reserve(const TSerialRule &rule, const TUploadRecord &begun);

    // The loader is about to write the number: an owner that dies from here on may have
    // numbered a board, so its number is burned whatever the rule. Throws when the reservation
    // is no longer this process's.
    void StartLoading(const TSerialRule &rule, const TReservation &reservation);

    // Marks the number used, gives it back (Reuse, a board untouched) or burns it, and completes
    // the attempt's record with finished. Throws when the reservation is no longer this
    // process's, recording nothing over another's.
    void Settle(const TSerialRule &rule, const TReservation &reservation, TBoard board,
                const TUploadRecord &finished);

    // The record of an attempt that reserved nothing, under the job's sequence (or none).
    void AddRecord(const std::string &sequence, const TUploadRecord &record);

    // Hands take the records of a sequence, or with an empty sequence those of the profile's jobs
    // without one, from sinceUtc on (a prefix of StartUtc's form, or empty for all), oldest
    // first, each as it is read: memory stays the same however many there are. The record
    // handed over is reused for the next one.
    void EachRecord(const std::string &sequence, const std::string &profile,
                    const std::string &sinceUtc,
                    const std::function<void(const TUploadRecord &)> &take);

    // The same records, all at once.
    std::vector<TUploadRecord> ListRecords(const std::string &sequence, const std::string &profile,
                                           const std::string &sinceUtc);

    // The serial the next board would get, reserving nothing; nothing past the last value.
    // Throws TSequenceRefused as Reserve does.
    std::optional<std::uint64_t> NextSerial(const TSerialRule &rule);

    // The sequence numbers kept under oldKey were carried over to, or nothing.
    std::optional<std::string> CarriedSequence(const std::string &oldKey);

    // Starts rule.Sequence with the numbers and records kept under oldKey, once: returns false,
    // changing nothing, when oldKey was carried over already (CarriedSequence names where to).
    bool CarryOver(const TSerialRule &rule, const std::string &oldKey, const TOldRecords &old);

  protected:
    using TRow = std::vector<std::optional<std::string>>;
    struct TRows {
        std::vector<TRow> Rows;
        int Changed = 0; // rows an INSERT, UPDATE or DELETE touched
        std::string Text(std::size_t row, std::size_t column) const;
        bool IsNull(std::size_t row, std::size_t column) const;
    };

    // Runs one statement with $1, $2, ... bound to values in turn (NULL for nothing).
    virtual TRows Run(const std::string &sql,
                      const std::vector<std::optional<std::string>> &values = {}) = 0;
    // Runs one query, handing each row to take as it is read; the row handed over is reused.
    virtual void Stream(const std::string &sql,
                        const std::vector<std::optional<std::string>> &values,
                        const std::function<void(const TRow &)> &take) = 0;
    // A transaction that keeps others' reservations out until it ends; a durable one is on disk
    // once committed, whatever happens next.
    virtual void Begin(bool durable) = 0;
    virtual void Commit() = 0;
    virtual void Rollback() noexcept = 0;
    // Makes the tables when they are missing, and the indexes tables of an earlier program lack;
    // throws for a newer version.
    virtual void MakeTables() = 0;
    // False when the tables were never made: reading then finds nothing and makes nothing.
    virtual bool TablesPresent() = 0;
    // The record id column's type, and what a SELECT of the sequence's row adds to lock it.
    virtual const char *IdType() const = 0;
    virtual const char *LockRow() const = 0;
    // Taken before a reservation commits, given up once it is settled; Held tells whether
    // anyone (this process included) still holds the reservation's lock.
    virtual void Hold(std::int64_t record) = 0;
    virtual void Release(std::int64_t record) noexcept = 0;
    virtual bool Held(std::int64_t record) = 0;
    // Runs work once more after a lost connection (the shared store); settle keeps trying a while.
    virtual void Retrying(const std::function<void()> &work, bool settle);

    // The statements that make the tables, for this store's types.
    std::string TablesSql() const;
    void CheckVersion();

    TWaitHooks waitHooks_;

  private:
    class TTransaction;

    std::optional<TSerialRule> KeptRule(const std::string &sequence, bool lock);
    TSerialRule RunningRule(const TSerialRule &rule, bool lock);
    void SettleAbandoned(const TSerialRule &rule);
    std::optional<std::uint64_t> ChooseSerial(const TSerialRule &rule);
    std::int64_t InsertRecord(const std::string &sequence, const TUploadRecord &record);
    void InsertSequence(const TSerialRule &rule, const std::string &carriedFrom);
};

// Why a sequence never started in a store hands out nothing there, with the two ways on.
std::string NeverStartedText(const std::string &sequence, const std::string &store);

// The statements that make both stores' tables, with the record id's column of that type.
std::string RecordTablesSql(const std::string &idType);

// The next value after the highest one handed out, or Start; nothing past the last value.
std::optional<std::uint64_t> FollowingSerial(const TSerialRule &rule,
                                             const std::optional<std::uint64_t> &highest);

// "2026-12-15T14:29:42.123Z" for now.
std::string UtcNow();

// A record's fields as text, in the order of RecordColumns.
std::vector<std::string> RecordFields(const TUploadRecord &record);

// The indexes that keep finding a sequence's open and given-back numbers as fast at a million
// records as at one; tables made by an earlier program get them on first use.
const std::vector<std::string> &RecordIndexNames();

// RFC 4180: a header line naming each column, then one line per record, CR LF ends.
void WriteRecordsCsvHeader(std::ostream &out);
void WriteRecordCsv(std::ostream &out, const TUploadRecord &record);
std::string RecordsCsv(const std::vector<TUploadRecord> &records);
