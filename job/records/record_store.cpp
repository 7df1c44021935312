/*
 * Keeps serial numbers, their states and the upload records in SQL tables, building the statements
 * here and running them through Run, Stream, Begin, Commit, Hold and the other calls that a
 * concrete store supplies. An upload calls Reserve, then StartLoading, then Settle, and its number
 * goes from reserved to loading to used, free or burned. Reserve first settles what ended uploads
 * left behind, judging by the lock of each reservation. Retrying may run a step's work more than
 * once, so the work has to bear starting over, and a TTransaction undoes whatever was not
 * committed. RecordColumns drives the table columns, the reading of rows and the CSV alike, so its
 * order matters to all three.
 */
#include "record_store.h"

#include "job/records/records_database.h"
#include "job/records/upload_result.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <string_view>

namespace
{

// Takes an optional minus and at least one digit: "-5" passes, while "-", "+5", "-1.5" and empty
// text don't.
bool IsPlainNumber(const std::string &value)
{
    const std::size_t sign = !value.empty() && value.front() == '-' ? 1 : 0;
    return value.size() > sign && value.find_first_not_of("0123456789", sign) == std::string::npos;
}

// A spreadsheet runs a cell that starts like a formula; such text gets a leading ' as is the
// common practice, while numbers keep their form. Appended to a line kept from record to record:
// a listing of a million records allocates nothing per record.
void AppendCsvField(std::string &line, const std::string &value)
{
    // The ' goes in only before a first character that could start a formula: "-5" stays as it is,
    // "-A1" becomes "'-A1".
    const bool defused = !value.empty() &&
                         std::string_view("=+-@\t\r").find(value.front()) != std::string::npos &&
                         !IsPlainNumber(value);
    bool quoted = false;
    for (const char c : value)
        if (c == ',' || c == '"' || c == '\r' || c == '\n') {
            quoted = true;
            break;
        }
    // The opening quote has to come before the ', so that the ' is part of the field's text. For
    // example =A1,"x" is written as "'=A1,""x""".
    if (quoted)
        line += '"';
    if (defused)
        line += '\'';
    if (!quoted) {
        line += value;
        return;
    }
    for (const char c : value) {
        if (c == '"')
            line += '"';
        line += c;
    }
    line += '"';
}

// Values are kept as zero-padded decimal text in both stores: SQLite's integers stop at 2^63,
// serials don't, and padded text still sorts as the numbers do.
std::string Key(std::uint64_t value)
{
    // The largest 64-bit value has 20 digits, so each key has the same length. Without the padding
    // "9" would sort after "10", and the min, max and range checks in ChooseSerial would go wrong.
    char text[24];
    std::snprintf(text, sizeof text, "%020llu", static_cast<unsigned long long>(value));
    return text;
}

// The rule's keys as the sequences table names its columns.
std::string RuleColumn(const std::string &key)
{
    // Only the first letter is lowered, so OnFailure needs its own case to get its underscore. The
    // key must not be empty.
    return key == "OnFailure" ? "on_failure"
                              : std::string(1, char(std::tolower(key[0]))) + key.substr(1);
}

// Column names are quoted because some are SQL keywords, "user" in PostgreSQL among them. A quote
// inside the name is not escaped, so this is for the fixed names of the column lists, not for
// outside text.
std::string Quoted(const std::string &name)
{
    return "\"" + name + "\"";
}

// EachRecord reads the selected values by position, so this list and its loop both have to follow
// the order of RecordColumns.
std::string RecordColumnList()
{
    std::string list;
    for (const TRecordColumn &column : RecordColumns())
        list += (list.empty() ? "" : ", ") + Quoted(column.Name);
    return list;
}

// The names come from a default rule while InsertSequence takes its values from the actual one.
// They match only as long as RuleKeys gives the same keys in the same order for every rule.
std::string RuleColumnList()
{
    std::string list;
    for (const auto &[key, value] : RuleKeys(TSerialRule{}))
        list += (list.empty() ? "" : ", ") + Quoted(RuleColumn(key));
    return list;
}

// "$first, $first+1, ..." for count values.
std::string Placeholders(int first, int count)
{
    // Placeholders(1, 3) gives "$1, $2, $3"; a count of zero gives empty text.
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i ? ", $" : "$") + std::to_string(first + i);
    return text;
}

// A number is given back only when the board was left untouched and the rule says Reuse. An
// untouched board under another rule still burns its number, as does any board state other than
// Numbered or Untouched.
std::string StateOf(TBoard board, const TSerialRule &rule)
{
    if (board == TBoard::Numbered)
        return "used";
    return board == TBoard::Untouched && rule.OnFailure == TSerialRule::Reuse ? "free" : "burned";
}

} // namespace

// A column points at either a text or a number member; Number is used only when Text is null, so
// one of the two must be set.
std::string TRecordColumn::Get(const TUploadRecord &record) const
{
    return Text ? record.*Text : std::to_string(record.*Number);
}

// The reverse of Get, used to fill a record from a row. Empty text becomes 0 for a number, and
// text that is no number makes stoll throw.
void TRecordColumn::Set(TUploadRecord &record, const std::string &value) const
{
    if (Text)
        record.*Text = value;
    else
        record.*Number = value.empty() ? 0 : std::stoll(value);
}

// Adding a column here changes the statements at once, but tables that already exist get it only
// through an upgrade step like the one in CheckVersion. An upgraded table holds "release" last and
// a new one holds it before "result", so statements name their columns rather than rely on the
// table's own order.
const std::vector<TRecordColumn> &RecordColumns()
{
    using R = TUploadRecord;
    static const std::vector<TRecordColumn> columns = {
        {"start_utc", &R::StartUtc},
        {"duration_ms", nullptr, &R::DurationMs},
        {"station", &R::Station},
        {"user", &R::User},
        {"profile", &R::Profile},
        {"device", &R::Device},
        {"option_bytes", &R::OptionBytes},
        {"port", &R::Port},
        {"serial", &R::Serial},
        {"serial_bytes", &R::SerialBytes},
        {"flash_crc32_of", &R::FlashCrcCoverage},
        {"flash_crc32", &R::FlashCrc32},
        {"flash_sum", &R::FlashSum},
        {"eeprom_crc32_of", &R::EEPROMCrcCoverage},
        {"eeprom_crc32", &R::EEPROMCrc32},
        {"eeprom_sum", &R::EEPROMSum},
        {"release", &R::Release},
        {"result", &R::Result},
    };
    return columns;
}

// NULL reads as empty text, so use IsNull where the two differ. A row or column that isn't there
// throws out_of_range.
std::string TRecordStore::TRows::Text(std::size_t row, std::size_t column) const
{
    return Rows.at(row).at(column).value_or("");
}

// A missing row counts as NULL, so callers can ask about row 0 of an empty result. A missing
// column in an existing row still throws.
bool TRecordStore::TRows::IsNull(std::size_t row, std::size_t column) const
{
    return row >= Rows.size() || !Rows[row].at(column);
}

// Without Commit the destructor rolls back.
class TRecordStore::TTransaction
{
  public:
    explicit TTransaction(TRecordStore &store, bool durable = false) : store_(store)
    {
        store.Begin(durable);
    }
    // Runs when an exception passes through and on an early return too, which CarryOver relies on.
    // If Begin itself threw, the object was never made and nothing is rolled back.
    ~TTransaction()
    {
        if (!committed_)
            store_.Rollback();
    }
    // A copy would end the same transaction a second time.
    TTransaction(const TTransaction &) = delete;
    TTransaction &operator=(const TTransaction &) = delete;

    void Commit()
    {
        // The flag is set only after the store's Commit returned; a commit that throws is
        // therefore followed by a rollback.
        store_.Commit();
        committed_ = true;
    }

  private:
    TRecordStore &store_;
    bool committed_ = false;
};

TRecordStore::~TRecordStore() = default;

// By default the work runs once and its exceptions go straight to the caller. A store whose
// connection can be lost overrides this to run the work again.
void TRecordStore::Retrying(const std::function<void()> &work, bool)
{
    work();
}

std::string NeverStartedText(const std::string &sequence, const std::string &store)
{
    return "The serial numbers of sequence " + sequence + " were never started in " + store +
           ", so none is handed out here. If boards of this job are numbered elsewhere too, "
           "share the numbers through a database (Database= in [Serial]); if no board of it was "
           "numbered elsewhere, start the sequence here: zelvane --start-sequence with the "
           "profile, or \"Serial...\" in the upload window.";
}

std::string TRecordStore::TablesSql() const
{
    return RecordTablesSql(IdType());
}

// Can be run again on tables that exist, since each statement does nothing when its work is done.
// The order matters: zelvane_numbers refers to the sequences and attempts tables, so it comes
// after both. CREATE TABLE IF NOT EXISTS leaves the columns of an old table alone while the
// version row is still raised, so tables of version 2 need the step in CheckVersion before these
// statements.
std::string RecordTablesSql(const std::string &idType)
{
    std::string rules, records;
    for (const auto &[key, value] : RuleKeys(TSerialRule{}))
        rules += "    " + Quoted(RuleColumn(key)) + " text NOT NULL,\n";
    for (const TRecordColumn &column : RecordColumns())
        records +=
            ",\n    " + Quoted(column.Name) + (column.Text ? " text" : " bigint") + " NOT NULL";
    return "CREATE TABLE IF NOT EXISTS zelvane_version (version integer NOT NULL);\n"
           "INSERT INTO zelvane_version (version)\n"
           "    SELECT " +
           std::to_string(TRecordStore::SchemaVersion) +
           " WHERE NOT EXISTS (SELECT 1 FROM zelvane_version);\n"
           "UPDATE zelvane_version SET version = " +
           std::to_string(TRecordStore::SchemaVersion) + " WHERE version < " +
           std::to_string(TRecordStore::SchemaVersion) +
           ";\n"
           "CREATE TABLE IF NOT EXISTS zelvane_sequences (\n"
           "    sequence text PRIMARY KEY,\n" +
           rules +
           "    started_utc text NOT NULL,\n"
           "    carried_from text UNIQUE);\n"
           "CREATE TABLE IF NOT EXISTS zelvane_attempts (\n"
           "    id " +
           idType +
           " PRIMARY KEY,\n"
           "    sequence text NOT NULL" +
           records +
           ");\n"
           "CREATE INDEX IF NOT EXISTS zelvane_attempts_sequence ON zelvane_attempts "
           "(sequence, start_utc);\n"
           "CREATE INDEX IF NOT EXISTS zelvane_attempts_profile ON zelvane_attempts "
           "(profile, start_utc);\n"
           "CREATE TABLE IF NOT EXISTS zelvane_numbers (\n"
           "    sequence text NOT NULL REFERENCES zelvane_sequences,\n"
           "    value text NOT NULL,\n"
           "    state text NOT NULL\n"
           "        CHECK (state IN ('reserved', 'loading', 'used', 'free', 'burned')),\n"
           "    record bigint NOT NULL REFERENCES zelvane_attempts,\n"
           "    PRIMARY KEY (sequence, value));\n"
           // Reserving looks for reservations left open and numbers given back; both are few
           // beside the used ones, and these find them without reading a sequence's history.
           "CREATE INDEX IF NOT EXISTS zelvane_numbers_open ON zelvane_numbers (sequence)\n"
           "    WHERE state IN ('reserved', 'loading');\n"
           "CREATE INDEX IF NOT EXISTS zelvane_numbers_free ON zelvane_numbers (sequence, value)\n"
           "    WHERE state = 'free';\n";
}

// These are the two partial indexes of RecordTablesSql; a name changed there has to be changed
// here as well.
const std::vector<std::string> &RecordIndexNames()
{
    static const std::vector<std::string> names = {"zelvane_numbers_open", "zelvane_numbers_free"};
    return names;
}

void TRecordStore::CheckVersion()
{
    const TRows version = Run("SELECT max(version) FROM zelvane_version");
    // max() gives one row holding NULL when the version table is empty; that counts as the current
    // version, so nothing is refused or upgraded.
    const int found = version.IsNull(0, 0) ? SchemaVersion : std::stoi(version.Text(0, 0));
    if (found > SchemaVersion)
        throw std::runtime_error("The record tables in " + Description() + " are of version " +
                                 version.Text(0, 0) + "; this program knows version " +
                                 std::to_string(TRecordStore::SchemaVersion) +
                                 " and leaves them as they are. Use a newer Zelvane.");
    // Tables of version 2 were made before records named their job's release: the column is
    // added empty, once, keeping every record. In one transaction, with the version row locked,
    // so that benches upgrading together, or one stopped half-way, never leave the column
    // without its version.
    if (found == 2) {
        TTransaction transaction(*this);
        // Read again once the row is locked: another bench may have finished the upgrade since the
        // first read, and adding the column twice would fail.
        const TRows again = Run(std::string("SELECT version FROM zelvane_version") + LockRow());
        if (!again.Rows.empty() && again.Text(0, 0) == "2") {
            // The default is needed because the column is NOT NULL and the records already there
            // have no value for it.
            Run("ALTER TABLE zelvane_attempts ADD COLUMN \"release\" text NOT NULL DEFAULT ''");
            Run("UPDATE zelvane_version SET version = 3 WHERE version = 2");
        }
        transaction.Commit();
    }
}

// Gives nullopt when the tables or the sequence are missing. With lock set, PostgreSQL keeps the
// sequence's row locked until the transaction ends, so callers that lock need to be inside one.
std::optional<TSerialRule> TRecordStore::KeptRule(const std::string &sequence, bool lock)
{
    if (!TablesPresent())
        return std::nullopt;
    const TRows kept =
        Run("SELECT " + RuleColumnList() + " FROM zelvane_sequences WHERE sequence = $1" +
                (lock ? LockRow() : ""),
            {sequence});
    if (kept.Rows.empty())
        return std::nullopt;
    // The default rule supplies only the keys and their order, which is also the order of the
    // selected columns; its values are overwritten from the row.
    std::vector<std::pair<std::string, std::string>> keys = RuleKeys(TSerialRule{});
    for (std::size_t i = 0; i < keys.size(); ++i)
        keys[i].second = kept.Text(0, i);
    // The columns are NOT NULL, so a rule without a last number is kept as empty text and its key
    // is left out before parsing. The 6 is the place of Last in RuleKeys: a key added before it
    // moves this index.
    if (keys[6].second.empty())
        keys.erase(keys.begin() + 6); // Last: none
    TSerialRule rule = SerialRuleFromKeys(keys);
    // The name is not among RuleKeys, being a column of its own, so it is put back by hand.
    rule.Sequence = sequence;
    return rule;
}

// Gives the kept rule only when the caller's rule agrees with it. An empty sequence name, a
// sequence never started and any difference each throw TSequenceRefused, so no number is chosen by
// a rule the sequence doesn't keep.
TSerialRule TRecordStore::RunningRule(const TSerialRule &rule, bool lock)
{
    if (rule.Sequence.empty())
        throw TSequenceRefused("The [Serial] section names no sequence (Sequence=).");
    const std::optional<TSerialRule> kept = KeptRule(rule.Sequence, lock);
    if (!kept)
        throw TSequenceRefused(NeverStartedText(rule.Sequence, Description()));
    const std::vector<std::string> differences = RuleDifferences(*kept, rule);
    if (!differences.empty()) {
        std::string list;
        for (const std::string &difference : differences)
            list += (list.empty() ? "" : "; ") + difference;
        throw TSequenceRefused("The serial number rule differs from the one sequence " +
                               rule.Sequence + " keeps in " + Description() + ": " + list +
                               ". A running sequence's rule is changed only in the serial "
                               "numbers dialog (\"Serial...\"), which asks first.");
    }
    return *kept;
}

// A conflict on the sequence name and one on carried_from both leave Changed at 0 and end in the
// same TSequenceRefused. ON CONFLICT DO NOTHING keeps the conflict from being a database error.
// The values have to follow the column list: name, rule keys, start time, carried key.
void TRecordStore::InsertSequence(const TSerialRule &rule, const std::string &carriedFrom)
{
    std::vector<std::optional<std::string>> values = {rule.Sequence};
    for (const auto &[key, value] : RuleKeys(rule))
        values.push_back(value);
    values.push_back(UtcNow());
    // No carried key is stored as NULL, not as empty text: a UNIQUE column takes many NULLs, but a
    // second empty text would count as a duplicate.
    values.push_back(carriedFrom.empty() ? std::nullopt : std::optional<std::string>(carriedFrom));
    if (Run("INSERT INTO zelvane_sequences (sequence, " + RuleColumnList() +
                ", started_utc, carried_from) VALUES (" + Placeholders(1, int(values.size())) +
                ") ON CONFLICT DO NOTHING",
            values)
            .Changed != 1)
        throw TSequenceRefused("Sequence " + rule.Sequence + " is already started in " +
                               Description() + ".");
}

// Only looks: it takes no lock and makes no tables, and gives nullopt when the sequence was never
// started.
std::optional<TSerialRule> TRecordStore::SequenceRule(const std::string &sequence)
{
    std::optional<TSerialRule> rule;
    Retrying([&] { rule = KeptRule(sequence, false); }, false);
    return rule;
}

void TRecordStore::StartSequence(const TSerialRule &rule)
{
    Retrying(
        [&] {
            MakeTables();
            TTransaction transaction(*this);
            InsertSequence(rule, "");
            transaction.Commit();
        },
        false);
}

// Replaces the kept rule without comparing it, unlike RunningRule. Numbers already recorded stay
// as they are, and the next one follows the new rule: with a highest number of 120 and a new Start
// of 500, the next new number is 500.
void TRecordStore::ChangeRule(const TSerialRule &rule)
{
    Retrying(
        [&] {
            MakeTables();
            TTransaction transaction(*this);
            // Locks the sequence's row, as Reserve does, so that the rule can't change in the
            // middle of a reservation.
            if (!KeptRule(rule.Sequence, true))
                throw TSequenceRefused("Sequence " + rule.Sequence + " was never started in " +
                                       Description() + ".");
            std::vector<std::optional<std::string>> values;
            std::string assignments;
            for (const auto &[key, value] : RuleKeys(rule)) {
                values.push_back(value);
                // The value was just added, so the size of the list is its placeholder's number:
                // three keys would take $1 to $3 and leave $4 for the sequence name.
                assignments += (assignments.empty() ? "" : ", ") + Quoted(RuleColumn(key)) +
                               " = $" + std::to_string(values.size());
            }
            values.push_back(rule.Sequence);
            Run("UPDATE zelvane_sequences SET " + assignments + " WHERE sequence = $" +
                    std::to_string(values.size()),
                values);
            transaction.Commit();
        },
        false);
}

// Meant to run inside Reserve's transaction, after the sequence's row is locked and before a
// number is chosen, so that a number given back here can be handed out at once.
void TRecordStore::SettleAbandoned(const TSerialRule &rule)
{
    // A reservation's lock is taken before it commits and given up after it is settled, so a
    // reservation whose lock nobody holds was left by an upload that ended without settling.
    // Once its loader started the number is burned whatever the rule: the board may hold it.
    const TRows left = Run("SELECT n.value, n.record, a.station FROM zelvane_numbers n "
                           "JOIN zelvane_attempts a ON a.id = n.record WHERE n.sequence = $1 "
                           "AND n.state IN ('reserved', 'loading')",
                           {rule.Sequence});
    for (std::size_t row = 0; row < left.Rows.size(); ++row) {
        const std::int64_t record = std::stoll(left.Text(row, 1));
        if (Held(record))
            continue;
        // The state is taken from the row as it is now, not as read above: its owner may have
        // started its loader in between, and then died.
        const std::vector<std::optional<std::string>> number = {rule.Sequence, left.Text(row, 0)};
        const char *ending = "burned, the loader may have written it";
        // Loading is tried before reserved. In the other order a loader started between the two
        // updates would be missed by both, and the number would stay open.
        if (Run("UPDATE zelvane_numbers SET state = 'burned' WHERE sequence = $1 AND value = $2 "
                "AND state = 'loading'",
                number)
                .Changed == 0) {
            // Only a number still reserved follows the rule, since its loader never started. If
            // this update changes nothing either, the owner settled the number meanwhile and its
            // record must not be overwritten.
            const bool burn = rule.OnFailure == TSerialRule::Burn;
            if (Run(std::string("UPDATE zelvane_numbers SET state = '") +
                        (burn ? "burned" : "free") +
                        "' WHERE sequence = $1 AND value = $2 AND state = 'reserved'",
                    number)
                    .Changed == 0)
                continue;
            ending = burn ? "burned" : "given back";
        }
        Run("UPDATE zelvane_attempts SET result = $1 WHERE id = $2",
            {ResultText(
                 {TUploadEnd::Abandoned, 0,
                  "the upload of station " + left.Text(row, 2) + " is gone; number " + ending}),
             std::to_string(record)});
    }
}

// Picks a number without reserving it. With Reuse the lowest free number between Start and the
// last one goes first: if 1 to 5 were handed out and 3 was given back, 3 comes before 6. Free
// numbers outside that range, or under another rule, are passed over.
std::optional<std::uint64_t> TRecordStore::ChooseSerial(const TSerialRule &rule)
{
    if (rule.OnFailure == TSerialRule::Reuse) {
        const TRows given =
            Run("SELECT min(value) FROM zelvane_numbers WHERE sequence = $1 AND state = 'free' "
                "AND value >= $2 AND value <= $3",
                {rule.Sequence, Key(rule.Start), Key(LastSerial(rule))});
        if (!given.IsNull(0, 0))
            return std::stoull(given.Text(0, 0));
    }
    // Counts numbers in every state, burned and free ones too, so that a number once handed out is
    // not given again as a new one.
    const TRows highest =
        Run("SELECT max(value) FROM zelvane_numbers WHERE sequence = $1", {rule.Sequence});
    std::optional<std::uint64_t> high;
    if (!highest.IsNull(0, 0))
        high = std::stoull(highest.Text(0, 0));
    // Without any number yet, high stays empty and the sequence begins at Start.
    return FollowingSerial(rule, high);
}

// Gives the new record's id. The id is needed before the number's row can be written, because that
// row refers to it.
std::int64_t TRecordStore::InsertRecord(const std::string &sequence, const TUploadRecord &record)
{
    std::vector<std::optional<std::string>> values = {sequence};
    for (const TRecordColumn &column : RecordColumns())
        values.push_back(column.Get(record));
    return std::stoll(Run("INSERT INTO zelvane_attempts (sequence, " + RecordColumnList() +
                              ") VALUES (" + Placeholders(1, int(values.size())) + ") RETURNING id",
                          values)
                          .Text(0, 0));
}

// Chooses a number, writes its record and marks it reserved, all in one transaction. Throws when
// the rule is refused or the numbers have run out; on success the caller owns the reservation and
// its lock until Settle.
TReservation TRecordStore::Reserve(const TSerialRule &rule, const TUploadRecord &begun)
{
    TReservation reservation;
    Retrying(
        [&] {
            MakeTables();
            TTransaction transaction(*this);
            // This has to come first: the locked row keeps two benches reserving in one sequence
            // from reading the same highest number and choosing the same next one.
            RunningRule(rule, true);
            SettleAbandoned(rule);
            const std::optional<std::uint64_t> value = ChooseSerial(rule);
            // Throwing here also undoes what SettleAbandoned did above; the next call finds those
            // reservations again.
            if (!value)
                throw TSerialsExhausted("No serial number is left: the job's last one, " +
                                        std::to_string(LastSerial(rule)) +
                                        ", has been handed out.");
            TUploadRecord record = begun;
            record.Serial = std::to_string(*value);
            record.SerialBytes = SerialBytesText(rule, *value);
            record.Result = ResultText({TUploadEnd::Running, 0, ""});
            const std::int64_t id = InsertRecord(rule.Sequence, record);
            // Held before the commit makes the reservation visible. Otherwise another bench could
            // see it without a lock and settle it as abandoned.
            Hold(id);
            try {
                // A new number is inserted, and one given back is taken over with its record
                // replaced. A row in any other state changes nothing, so a number in use is never
                // taken from its owner.
                if (Run("INSERT INTO zelvane_numbers (sequence, value, state, record) "
                        "VALUES ($1, $2, 'reserved', $3) ON CONFLICT (sequence, value) DO UPDATE "
                        "SET state = 'reserved', record = excluded.record "
                        "WHERE zelvane_numbers.state = 'free'",
                        {rule.Sequence, Key(*value), std::to_string(id)})
                        .Changed != 1)
                    throw std::runtime_error("serial " + record.Serial + " is taken");
                transaction.Commit();
            } catch (...) {
                // The rollback undoes the rows but not a session-level lock, so the lock has to be
                // given up separately.
                Release(id);
                throw;
            }
            reservation = {id, *value};
        },
        false);
    return reservation;
}

// Has to succeed before the loader runs. From here on the board may hold the number, and
// SettleAbandoned burns it instead of giving it back.
void TRecordStore::StartLoading(const TSerialRule &rule, const TReservation &reservation)
{
    // Not tried again: a shared store's session lost may have taken the number with it.
    TTransaction transaction(*this, true);
    if (Run("UPDATE zelvane_numbers SET state = 'loading' WHERE sequence = $1 AND value = $2 "
            "AND record = $3 AND state = 'reserved'",
            {rule.Sequence, Key(reservation.Value), std::to_string(reservation.Id)})
            .Changed != 1)
        throw std::runtime_error("Serial " + std::to_string(reservation.Value) +
                                 " is no longer reserved for this upload in " + Description() +
                                 ".");
    transaction.Commit();
}

// Can be repeated after a commit whose answer was lost. The update then finds the number settled
// and changes nothing, the SELECT still finds it under this record, and the same values are
// written again. It throws only when the number's row now belongs to another record or is gone.
void TRecordStore::Settle(const TSerialRule &rule, const TReservation &reservation, TBoard board,
                          const TUploadRecord &finished)
{
    Retrying(
        [&] {
            TTransaction transaction(*this);
            const std::string state = StateOf(board, rule);
            const std::string id = std::to_string(reservation.Id);
            // A number burned while this upload was thought gone stays out of use; a board that
            // got it is still recorded as done.
            if (Run("UPDATE zelvane_numbers SET state = $1 WHERE sequence = $2 AND value = $3 "
                    "AND record = $4 AND (state IN ('reserved', 'loading') "
                    "OR (state = 'burned' AND $1 = 'used'))",
                    {state, rule.Sequence, Key(reservation.Value), id})
                        .Changed != 1 &&
                Run("SELECT 1 FROM zelvane_numbers WHERE sequence = $1 AND value = $2 AND "
                    "record = $3",
                    {rule.Sequence, Key(reservation.Value), id})
                    .Rows.empty())
                throw std::runtime_error("Serial " + std::to_string(reservation.Value) +
                                         " is no longer this upload's in " + Description() + ".");
            std::vector<std::optional<std::string>> values;
            std::string assignments;
            for (const TRecordColumn &column : RecordColumns()) {
                values.push_back(column.Get(finished));
                assignments += (assignments.empty() ? "" : ", ") + Quoted(column.Name) + " = $" +
                               std::to_string(values.size());
            }
            values.push_back(id);
            Run("UPDATE zelvane_attempts SET " + assignments + " WHERE id = $" +
                    std::to_string(values.size()),
                values);
            transaction.Commit();
            // Only after the commit: if the lock were given up earlier, another bench could take
            // the still open number for abandoned and burn it.
            Release(reservation.Id);
        },
        true);
}

// Writes a record without touching any number. The attempts table doesn't require the sequence to
// exist, so records of uploads without one fit too; EachRecord finds those by profile.
void TRecordStore::AddRecord(const std::string &sequence, const TUploadRecord &record)
{
    Retrying(
        [&] {
            MakeTables();
            TTransaction transaction(*this);
            InsertRecord(sequence, record);
            transaction.Commit();
        },
        false);
}

// With a sequence given, the profile is ignored; without one, only that profile's records outside
// any sequence are read. sinceUtc is included in the range and compared as text, so it needs the
// form UtcNow writes.
void TRecordStore::EachRecord(const std::string &sequence, const std::string &profile,
                              const std::string &sinceUtc,
                              const std::function<void(const TUploadRecord &)> &take)
{
    // Ordered as the index on (sequence or profile, start_utc) holds them, so that the rows come
    // straight from it, unsorted.
    bool handed = false;
    Retrying(
        [&] {
            // A listing cut short after rows went out can't start again without repeating them.
            if (handed)
                throw TRecordsUnreachable("The records server went away while the records of " +
                                          Description() + " were read; the list is incomplete.");
            if (!TablesPresent())
                return;
            // One record is filled again for each row, so take has to copy what it wants to keep.
            TUploadRecord record;
            const auto row = [&](const TRow &values) {
                for (std::size_t c = 0; c < RecordColumns().size(); ++c)
                    RecordColumns()[c].Set(record, values[c] ? *values[c] : std::string());
                // Set before take is called, so a row counts as handed out even if take throws.
                handed = true;
                take(record);
            };
            if (sequence.empty())
                Stream("SELECT " + RecordColumnList() +
                           " FROM zelvane_attempts WHERE sequence = '' AND profile = $1 AND "
                           "start_utc >= $2 ORDER BY start_utc, id",
                       {profile, sinceUtc}, row);
            else
                Stream("SELECT " + RecordColumnList() +
                           " FROM zelvane_attempts WHERE sequence = $1 AND start_utc >= $2 "
                           "ORDER BY start_utc, id",
                       {sequence, sinceUtc}, row);
        },
        false);
}

// Copies each record, since EachRecord reuses its own, and holds the whole list in memory;
// EachRecord suits long listings better.
std::vector<TUploadRecord> TRecordStore::ListRecords(const std::string &sequence,
                                                     const std::string &profile,
                                                     const std::string &sinceUtc)
{
    std::vector<TUploadRecord> records;
    EachRecord(sequence, profile, sinceUtc,
               [&](const TUploadRecord &record) { records.push_back(record); });
    return records;
}

// A preview that reserves nothing and locks nothing, so another bench may get the number first. It
// doesn't settle abandoned reservations either, so Reserve may choose a lower number that it gives
// back itself. nullopt means that none is left.
std::optional<std::uint64_t> TRecordStore::NextSerial(const TSerialRule &rule)
{
    std::optional<std::uint64_t> next;
    Retrying(
        [&] {
            RunningRule(rule, false);
            next = ChooseSerial(rule);
        },
        false);
    return next;
}

// Gives nullopt when the tables are missing or nothing was carried under this key. carried_from is
// unique, so there is at most one row.
std::optional<std::string> TRecordStore::CarriedSequence(const std::string &oldKey)
{
    std::optional<std::string> sequence;
    Retrying(
        [&] {
            if (!TablesPresent())
                return;
            const TRows rows =
                Run("SELECT sequence FROM zelvane_sequences WHERE carried_from = $1", {oldKey});
            if (!rows.Rows.empty())
                sequence = rows.Text(0, 0);
        },
        false);
    return sequence;
}

// Brings old numbers and records into a new sequence in one transaction, so a failure half-way
// leaves nothing behind. Gives false, with nothing changed, when the key was carried before or the
// sequence is already started.
bool TRecordStore::CarryOver(const TSerialRule &rule, const std::string &oldKey,
                             const TOldRecords &old)
{
    bool carried = false;
    Retrying(
        [&] {
            MakeTables();
            TTransaction transaction(*this);
            // Two uploads carrying at once: the second finds the key taken and leaves it.
            try {
                InsertSequence(rule, oldKey);
            } catch (const TSequenceRefused &) {
                carried = false;
                // Leaves without Commit, so the transaction is rolled back.
                return;
            }
            std::vector<std::int64_t> ids;
            // Keeps the new ids in the order of old.Records, because a number names its record by
            // its place in that list.
            for (const TUploadRecord &record : old.Records)
                ids.push_back(InsertRecord(rule.Sequence, record));
            for (const TOldRecords::TNumber &number : old.Numbers) {
                std::int64_t record;
                // With two old records now having ids 10 and 11, Record 1 becomes 11. A Record of
                // -1 or 2 points at none, and the number gets a new record of its own, since the
                // table demands one for each number.
                if (number.Record >= 0 && std::size_t(number.Record) < ids.size()) {
                    record = ids[std::size_t(number.Record)];
                } else {
                    TUploadRecord stand;
                    stand.StartUtc = UtcNow();
                    stand.Serial = std::to_string(number.Value);
                    stand.Result = ResultText({TUploadEnd::CarriedOver, 0, ""});
                    record = InsertRecord(rule.Sequence, stand);
                }
                // The old state is written as it stands and must be one the table's CHECK allows;
                // any other fails and undoes the whole carrying over.
                Run("INSERT INTO zelvane_numbers (sequence, value, state, record) "
                    "VALUES ($1, $2, $3, $4)",
                    {rule.Sequence, Key(number.Value), number.State, std::to_string(record)});
            }
            transaction.Commit();
            carried = true;
        },
        false);
    return carried;
}

// With Start 100, Step 5 and a last number of 120, nothing yet or 90 gives 100, 110 gives 115, and
// 118 gives nullopt because only 2 are left.
std::optional<std::uint64_t> FollowingSerial(const TSerialRule &rule,
                                             const std::optional<std::uint64_t> &highest)
{
    const std::uint64_t last = LastSerial(rule);
    if (!highest || *highest < rule.Start)
        return rule.Start;
    // Compares what is left with the step instead of adding first, since the sum could wrap past
    // the 64-bit limit. The test against last comes first because the subtraction would wrap as
    // well.
    if (*highest > last || last - *highest < rule.Step)
        return std::nullopt;
    return *highest + rule.Step;
}

// Each part has a fixed width, so these texts sort as the times do; the start_utc ranges and
// ordering rely on that.
std::string UtcNow()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm utc;
    gmtime_r(&seconds, &utc);
    char text[40];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    // Appended where strftime stopped and padded to three digits, so 7 ms becomes ".007Z".
    std::snprintf(text + length, sizeof text - length, ".%03dZ", int(ms));
    return text;
}

// The values as plain text in the order of RecordColumns, without the quoting and the leading '
// that the CSV adds.
std::vector<std::string> RecordFields(const TUploadRecord &record)
{
    std::vector<std::string> fields;
    for (const TRecordColumn &column : RecordColumns())
        fields.push_back(column.Get(record));
    return fields;
}

void WriteRecordsCsvHeader(std::ostream &out)
{
    bool first = true;
    for (const TRecordColumn &column : RecordColumns()) {
        if (!first)
            out.put(',');
        // The names are written as they are: none of them holds a comma, a quote or a line break.
        out << column.Name;
        first = false;
    }
    out << "\r\n";
}

void WriteRecordCsv(std::ostream &out, const TUploadRecord &record)
{
    // One line for each thread, so threads can write at the same time without sharing it, and its
    // memory serves the next record again.
    thread_local std::string line;
    line.clear();
    for (const TRecordColumn &column : RecordColumns()) {
        // Comparing addresses finds the first column, which works because RecordColumns gives the
        // same list each time.
        if (&column != &RecordColumns().front())
            line += ',';
        if (column.Text)
            AppendCsvField(line, record.*column.Text);
        else
            line += std::to_string(record.*column.Number);
    }
    line += "\r\n";
    out.write(line.data(), std::streamsize(line.size()));
}

// Builds the whole text in memory; an empty list still gives the header line.
std::string RecordsCsv(const std::vector<TUploadRecord> &records)
{
    std::ostringstream text;
    WriteRecordsCsvHeader(text);
    for (const TUploadRecord &record : records)
        WriteRecordCsv(text, record);
    return text.str();
}
