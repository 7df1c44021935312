#include "sqlite_record_store.h"

#include "job/records/sqlite_loader.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace
{

// Values are kept as zero-padded decimal text: SQLite's integers stop at 2^63, serials don't,
// and padded text still sorts as the numbers do.
std::string Key(std::uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%020llu", static_cast<unsigned long long>(value));
    return text;
}

std::uint64_t Value(const std::string &key)
{
    return std::stoull(key);
}

const char *const RecordColumns =
    "start_utc, duration_ms, station, user, profile, device, option_bytes, port, serial, "
    "serial_bytes, flash_crc32_of, flash_crc32, flash_sum, eeprom_crc32_of, eeprom_crc32, "
    "eeprom_sum, release_fingerprint, result";

} // namespace

// SQLite's own handler naps longer the longer it has waited, up to 100 ms a try. With many
// uploads at once, a long waiter then keeps missing the short moments the store is free,
// which newcomers trying every millisecond take, and runs out of time while others get
// through. Short naps of uneven length give every waiter the same chance at each turn.
int TSqliteRecordStore::WaitForTurn(void *store, int attempt)
{
    using TClock = std::chrono::steady_clock;
    auto &waitingSince = static_cast<TSqliteRecordStore *>(store)->waitingSince_;
    if (attempt == 0)
        waitingSince = TClock::now();
    if (TClock::now() - waitingSince >= std::chrono::milliseconds(BusyTimeoutMs))
        return 0;
    thread_local std::minstd_rand nap(std::random_device{}() ^ unsigned(getpid()));
    std::this_thread::sleep_for(std::chrono::microseconds(500 + nap() % 1500));
    return 1;
}

class TSqliteRecordStore::TStatement
{
  public:
    TStatement(TSqliteRecordStore &store, const char *sql) : store_(store)
    {
        if (Sqlite().sqlite3_prepare_v2(store.db_, sql, -1, &statement_, nullptr) != SQLITE_OK)
            store.Fail("prepare");
    }
    ~TStatement() { Sqlite().sqlite3_finalize(statement_); }
    TStatement(const TStatement &) = delete;
    TStatement &operator=(const TStatement &) = delete;

    TStatement &Bind(const std::string &text)
    {
        Sqlite().sqlite3_bind_text(statement_, ++bound_, text.data(), int(text.size()),
                                   SQLITE_TRANSIENT);
        return *this;
    }
    TStatement &Bind(std::int64_t value)
    {
        Sqlite().sqlite3_bind_int64(statement_, ++bound_, value);
        return *this;
    }
    TStatement &BindRecord(const TUploadRecord &r)
    {
        for (const std::string *field :
             {&r.StartUtc, &r.Station, &r.User, &r.Profile, &r.Device, &r.OptionBytes, &r.Port,
              &r.Serial, &r.SerialBytes, &r.FlashCrcCoverage, &r.FlashCrc32, &r.FlashSum,
              &r.EEPROMCrcCoverage, &r.EEPROMCrc32, &r.EEPROMSum, &r.Release, &r.Result}) {
            Bind(*field);
            if (field == &r.StartUtc)
                Bind(r.DurationMs);
        }
        return *this;
    }

    // True while there is a row.
    bool Step()
    {
        const int code = Sqlite().sqlite3_step(statement_);
        if (code == SQLITE_ROW)
            return true;
        if (code != SQLITE_DONE)
            store_.Fail("step");
        return false;
    }

    bool IsNull(int column)
    {
        return Sqlite().sqlite3_column_type(statement_, column) == SQLITE_NULL;
    }
    std::string Text(int column)
    {
        const unsigned char *text = Sqlite().sqlite3_column_text(statement_, column);
        return text ? reinterpret_cast<const char *>(text) : "";
    }
    std::int64_t Integer(int column) { return Sqlite().sqlite3_column_int64(statement_, column); }

  private:
    TSqliteRecordStore &store_;
    sqlite3_stmt *statement_ = nullptr;
    int bound_ = 0;
};

// BEGIN IMMEDIATE takes the write lock at once, so two reservations can't read the same
// highest value; without Commit the destructor rolls back.
class TSqliteRecordStore::TTransaction
{
  public:
    explicit TTransaction(TSqliteRecordStore &store) : store_(store)
    {
        store.Execute("BEGIN IMMEDIATE");
        store.CreateTables();
    }
    ~TTransaction()
    {
        if (!committed_)
            Sqlite().sqlite3_exec(store_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    TTransaction(const TTransaction &) = delete;
    TTransaction &operator=(const TTransaction &) = delete;

    void Commit()
    {
        store_.Execute("COMMIT");
        committed_ = true;
    }

  private:
    TSqliteRecordStore &store_;
    bool committed_ = false;
};

TSqliteRecordStore::TSqliteRecordStore(const std::string &path) : path_(path)
{
    const int code = Sqlite().sqlite3_open_v2(path.c_str(), &db_,
                                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (code != SQLITE_OK) {
        const std::string reason =
            db_ ? Sqlite().sqlite3_errmsg(db_) : Sqlite().sqlite3_errstr(code);
        Sqlite().sqlite3_close(db_);
        db_ = nullptr;
        throw std::runtime_error("Cannot keep records in \"" + path + "\": " + reason);
    }
    Sqlite().sqlite3_busy_handler(db_, &TSqliteRecordStore::WaitForTurn, this);
    // Each upload is a process of its own; a checkpoint at every close would sync the whole
    // store each time. SQLite checkpoints by itself as the log grows.
    Sqlite().sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // A write-ahead log keeps the store whole through a power cut without syncing every
    // transaction; StartLoading alone syncs, so that no number a loader may write can be lost.
    try {
        SwitchToLog();
        Execute("PRAGMA synchronous = NORMAL");
    } catch (...) {
        Sqlite().sqlite3_close(db_);
        throw;
    }
}

TSqliteRecordStore::~TSqliteRecordStore()
{
    Sqlite().sqlite3_close(db_);
}

void TSqliteRecordStore::Fail(const std::string &)
{
    throw std::runtime_error("Cannot keep records in \"" + path_ +
                             "\": " + Sqlite().sqlite3_errmsg(db_));
}

// Uploads that make a new store at once all switch it to the log. Until one has, SQLite
// locks it as a plain file, and of two that have both begun the switch it refuses one at once
// rather than let each wait for the other; that one waits its turn and tries again.
void TSqliteRecordStore::SwitchToLog()
{
    for (int attempt = 0;; ++attempt) {
        const int code =
            Sqlite().sqlite3_exec(db_, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        if (code == SQLITE_OK)
            return;
        if ((code & 0xFF) != SQLITE_BUSY || !WaitForTurn(this, attempt))
            Fail("journal_mode");
    }
}

void TSqliteRecordStore::Execute(const char *sql)
{
    if (Sqlite().sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        Fail(sql);
}

void TSqliteRecordStore::CreateTables()
{
    if (tablesMade_)
        return;
    Execute(
        "CREATE TABLE IF NOT EXISTS records (id INTEGER PRIMARY KEY, job TEXT NOT NULL, "
        "start_utc TEXT, duration_ms INTEGER, station TEXT, user TEXT, profile TEXT, "
        "device TEXT, option_bytes TEXT, port TEXT, serial TEXT, serial_bytes TEXT, "
        "flash_crc32_of TEXT, flash_crc32 TEXT, flash_sum TEXT, eeprom_crc32_of TEXT, "
        "eeprom_crc32 TEXT, eeprom_sum TEXT, result TEXT, release_fingerprint TEXT);"
        "CREATE TABLE IF NOT EXISTS serials (job TEXT NOT NULL, value TEXT NOT NULL, "
        "state TEXT NOT NULL CHECK (state IN ('reserved', 'loading', 'used', 'free', 'burned')), "
        "owner_pid INTEGER, owner TEXT, record INTEGER, PRIMARY KEY (job, value));");
    AddReleaseColumn();
    tablesMade_ = true;
}

// Stores made before records named their job's release lack its column: writing adds it
// empty, reading takes it as empty, so that a store in a read-only folder still lists.
bool TSqliteRecordStore::HasReleaseColumn()
{
    return TStatement(*this, "SELECT 1 FROM pragma_table_info('records') "
                             "WHERE name = 'release_fingerprint'")
        .Step();
}

void TSqliteRecordStore::AddReleaseColumn()
{
    if (!HasReleaseColumn())
        Execute("ALTER TABLE records ADD COLUMN release_fingerprint TEXT");
}

void TSqliteRecordStore::SettleAbandoned(const std::string &job, const TSerialRule &rule)
{
    struct TLeft {
        std::string Value;
        bool Loading;
        TOwner Owner;
        std::int64_t Record;
    };
    std::vector<TLeft> left;
    {
        TStatement select(*this, "SELECT value, state, owner_pid, owner, record FROM serials "
                                 "WHERE job = ? AND state IN ('reserved', 'loading')");
        select.Bind(job);
        while (select.Step())
            left.push_back({select.Text(0),
                            select.Text(1) == "loading",
                            {long(select.Integer(2)), select.Text(3)},
                            select.Integer(4)});
    }
    for (const TLeft &l : left) {
        if (OwnerAlive(l.Owner))
            continue;
        const std::string state =
            l.Loading || rule.OnFailure == TSerialRule::Burn ? "burned" : "free";
        TStatement(*this, "UPDATE serials SET state = ? WHERE job = ? AND value = ?")
            .Bind(state)
            .Bind(job)
            .Bind(l.Value)
            .Step();
        TStatement(*this, "UPDATE records SET result = ? WHERE id = ?")
            .Bind("ended without a result: process " + std::to_string(l.Owner.Pid) +
                  " is gone; number " +
                  (state == "free" ? "given back"
                   : l.Loading     ? "burned, the loader may have written it"
                                   : "burned"))
            .Bind(l.Record)
            .Step();
    }
}

std::optional<std::uint64_t> TSqliteRecordStore::ChooseSerial(const std::string &job,
                                                              const TSerialRule &rule)
{
    if (rule.OnFailure == TSerialRule::Reuse) {
        TStatement given(*this, "SELECT min(value) FROM serials WHERE job = ? AND state = 'free' "
                                "AND value >= ? AND value <= ?");
        given.Bind(job).Bind(Key(rule.Start)).Bind(Key(LastSerial(rule)));
        if (given.Step() && !given.IsNull(0))
            return Value(given.Text(0));
    }
    TStatement highest(*this, "SELECT max(value) FROM serials WHERE job = ?");
    highest.Bind(job);
    std::optional<std::uint64_t> high;
    if (highest.Step() && !highest.IsNull(0))
        high = Value(highest.Text(0));
    return FollowingSerial(rule, high);
}

std::int64_t TSqliteRecordStore::InsertRecord(const std::string &job, const TUploadRecord &record)
{
    const std::string sql = std::string("INSERT INTO records (job, ") + RecordColumns +
                            ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    TStatement(*this, sql.c_str()).Bind(job).BindRecord(record).Step();
    return Sqlite().sqlite3_last_insert_rowid(db_);
}

void TSqliteRecordStore::UpdateRecord(std::int64_t id, const TUploadRecord &record)
{
    TStatement(*this, "UPDATE records SET start_utc = ?, duration_ms = ?, station = ?, user = ?, "
                      "profile = ?, device = ?, option_bytes = ?, port = ?, serial = ?, "
                      "serial_bytes = ?, flash_crc32_of = ?, flash_crc32 = ?, flash_sum = ?, "
                      "eeprom_crc32_of = ?, eeprom_crc32 = ?, eeprom_sum = ?, "
                      "release_fingerprint = ?, result = ? WHERE id = ?")
        .BindRecord(record)
        .Bind(id)
        .Step();
}

TReservation TSqliteRecordStore::Reserve(const std::string &job, const TSerialRule &rule,
                                         const TOwner &owner, const TUploadRecord &begun)
{
    TTransaction transaction(*this);
    SettleAbandoned(job, rule);
    const std::optional<std::uint64_t> value = ChooseSerial(job, rule);
    if (!value)
        throw TSerialsExhausted("No serial number is left: the job's last one, " +
                                std::to_string(LastSerial(rule)) + ", has been handed out.");
    TUploadRecord record = begun;
    record.Serial = std::to_string(*value);
    record.SerialBytes = SerialBytesText(rule, *value);
    record.Result = "running";
    const std::int64_t id = InsertRecord(job, record);
    TStatement(*this, "INSERT OR REPLACE INTO serials (job, value, state, owner_pid, owner, "
                      "record) VALUES (?, ?, 'reserved', ?, ?, ?)")
        .Bind(job)
        .Bind(Key(*value))
        .Bind(std::int64_t(owner.Pid))
        .Bind(owner.Identity)
        .Bind(id)
        .Step();
    transaction.Commit();
    return {id, *value};
}

void TSqliteRecordStore::StartLoading(const std::string &job, const TReservation &reservation)
{
    Execute("PRAGMA synchronous = FULL");
    TTransaction transaction(*this);
    TStatement(*this, "UPDATE serials SET state = 'loading' WHERE job = ? AND value = ? AND "
                      "record = ?")
        .Bind(job)
        .Bind(Key(reservation.Value))
        .Bind(reservation.Id)
        .Step();
    transaction.Commit();
    Execute("PRAGMA synchronous = NORMAL");
}

void TSqliteRecordStore::Settle(const std::string &job, const TSerialRule &rule,
                                const TReservation &reservation, bool succeeded,
                                const TUploadRecord &finished)
{
    TTransaction transaction(*this);
    const char *state = succeeded                             ? "used"
                        : rule.OnFailure == TSerialRule::Burn ? "burned"
                                                              : "free";
    TStatement(*this, "UPDATE serials SET state = ? WHERE job = ? AND value = ? AND record = ?")
        .Bind(std::string(state))
        .Bind(job)
        .Bind(Key(reservation.Value))
        .Bind(reservation.Id)
        .Step();
    UpdateRecord(reservation.Id, finished);
    transaction.Commit();
}

void TSqliteRecordStore::AddRecord(const std::string &job, const TUploadRecord &record)
{
    TTransaction transaction(*this);
    InsertRecord(job, record);
    transaction.Commit();
}

std::vector<TUploadRecord> TSqliteRecordStore::ListRecords(const std::string &job,
                                                           const std::string &sinceUtc)
{
    std::vector<TUploadRecord> records;
    // A store never written has no tables yet; reading makes none.
    {
        TStatement exists(*this,
                          "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'records'");
        if (!exists.Step())
            return records;
    }
    std::string columns = RecordColumns;
    if (!HasReleaseColumn())
        columns.replace(columns.find("release_fingerprint"), 0, "'' AS ");
    const std::string sql =
        "SELECT " + columns + " FROM records WHERE job = ? AND start_utc >= ? ORDER BY id";
    TStatement select(*this, sql.c_str());
    select.Bind(job).Bind(sinceUtc);
    while (select.Step()) {
        TUploadRecord r;
        int c = 0;
        r.StartUtc = select.Text(c++);
        r.DurationMs = select.Integer(c++);
        for (std::string *field :
             {&r.Station, &r.User, &r.Profile, &r.Device, &r.OptionBytes, &r.Port, &r.Serial,
              &r.SerialBytes, &r.FlashCrcCoverage, &r.FlashCrc32, &r.FlashSum, &r.EEPROMCrcCoverage,
              &r.EEPROMCrc32, &r.EEPROMSum, &r.Release, &r.Result})
            *field = select.Text(c++);
        records.push_back(std::move(r));
    }
    return records;
}

std::optional<std::uint64_t> TSqliteRecordStore::NextSerial(const std::string &job,
                                                            const TSerialRule &rule)
{
    {
        TStatement exists(*this,
                          "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'serials'");
        if (!exists.Step())
            return FollowingSerial(rule, std::nullopt);
    }
    return ChooseSerial(job, rule);
}
