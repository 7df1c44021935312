#include "pg_record_store.h"

#include "job/records/libpq_loader.h"
#include "job/records/records_database.h"

#include <chrono>
#include <thread>

namespace
{

// Two-key advisory locks live apart from the one-key locks of reservations.
const char *const TablesLockSql = "SELECT pg_advisory_xact_lock(5786, 1)";

const char *const RecordColumns =
    "start_utc, duration_ms, station, user_name, profile, device, option_bytes, port, serial, "
    "serial_bytes, flash_crc32_of, flash_crc32, flash_sum, eeprom_crc32_of, eeprom_crc32, "
    "eeprom_sum, release_fingerprint, result";

// "$first, $first+1, ..." for count values.
std::string Placeholders(int first, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i ? ", $" : "$") + std::to_string(first + i);
    return text;
}

void IgnoreNotice(void *, const char *) {}

} // namespace

std::string PgRecordTablesSql()
{
    return "CREATE TABLE IF NOT EXISTS zelvane_version (version integer NOT NULL);\n"
           "INSERT INTO zelvane_version (version)\n"
           "    SELECT " +
           std::to_string(TPgRecordStore::SchemaVersion) +
           " WHERE NOT EXISTS (SELECT 1 FROM zelvane_version);\n"
           "CREATE TABLE IF NOT EXISTS zelvane_jobs (job text PRIMARY KEY);\n"
           "CREATE TABLE IF NOT EXISTS zelvane_records (\n"
           "    id bigserial PRIMARY KEY,\n"
           "    job text NOT NULL,\n"
           "    start_utc text NOT NULL,\n"
           "    duration_ms bigint NOT NULL,\n"
           "    station text NOT NULL,\n"
           "    user_name text NOT NULL,\n"
           "    profile text NOT NULL,\n"
           "    device text NOT NULL,\n"
           "    option_bytes text NOT NULL,\n"
           "    port text NOT NULL,\n"
           "    serial text NOT NULL,\n"
           "    serial_bytes text NOT NULL,\n"
           "    flash_crc32_of text NOT NULL,\n"
           "    flash_crc32 text NOT NULL,\n"
           "    flash_sum text NOT NULL,\n"
           "    eeprom_crc32_of text NOT NULL,\n"
           "    eeprom_crc32 text NOT NULL,\n"
           "    eeprom_sum text NOT NULL,\n"
           "    result text NOT NULL,\n"
           "    release_fingerprint text NOT NULL DEFAULT '');\n"
           "CREATE INDEX IF NOT EXISTS zelvane_records_job ON zelvane_records (job, start_utc);\n"
           "CREATE TABLE IF NOT EXISTS zelvane_serials (\n"
           "    job text NOT NULL REFERENCES zelvane_jobs,\n"
           "    value numeric(20, 0) NOT NULL,\n"
           "    state text NOT NULL CHECK (state IN ('reserved', 'used', 'free', 'burned')),\n"
           "    record bigint NOT NULL REFERENCES zelvane_records,\n"
           "    loading boolean NOT NULL DEFAULT false,\n"
           "    PRIMARY KEY (job, value));\n";
}

class TPgRecordStore::TResult
{
  public:
    explicit TResult(PGresult *result) : result_(result) {}
    ~TResult() { Libpq().PQclear(result_); }
    TResult(TResult &&other) noexcept : result_(other.result_) { other.result_ = nullptr; }
    TResult(const TResult &) = delete;
    TResult &operator=(const TResult &) = delete;

    int Rows() const { return Libpq().PQntuples(result_); }
    bool IsNull(int row, int column) const { return Libpq().PQgetisnull(result_, row, column); }
    std::string Text(int row, int column) const { return Libpq().PQgetvalue(result_, row, column); }
    // Rows an INSERT, UPDATE or DELETE touched.
    int Changed() const { return std::atoi(Libpq().PQcmdTuples(result_)); }

  private:
    PGresult *result_;
};

// READ COMMITTED, PostgreSQL's default: each statement sees what committed before it, so the
// row lock on the job is what keeps two reservations apart. Without Commit it rolls back.
class TPgRecordStore::TTransaction
{
  public:
    explicit TTransaction(TPgRecordStore &store) : store_(store) { store.Run("BEGIN"); }
    ~TTransaction()
    {
        if (!committed_ && store_.Connected())
            Libpq().PQclear(Libpq().PQexec(store_.connection_, "ROLLBACK"));
    }
    TTransaction(const TTransaction &) = delete;
    TTransaction &operator=(const TTransaction &) = delete;

    void Commit()
    {
        store_.Run("COMMIT");
        committed_ = true;
    }

  private:
    TPgRecordStore &store_;
    bool committed_ = false;
};

TPgRecordStore::TPgRecordStore(const std::string &conninfo)
    : conninfo_(conninfo), description_(DatabaseDescription(conninfo))
{
    // Ours come first, so that the connection string's own values override them.
    const char *keywords[] = {"connect_timeout", "fallback_application_name", "dbname", nullptr};
    const char *values[] = {"10", "zelvane", conninfo.c_str(), nullptr};
    connection_ = Libpq().PQconnectdbParams(keywords, values, 1);
    if (!connection_)
        throw std::bad_alloc();
    Libpq().PQsetNoticeProcessor(connection_, IgnoreNotice, nullptr);
    if (!Connected())
        Fail(Libpq().PQerrorMessage(connection_));
}

TPgRecordStore::~TPgRecordStore()
{
    Libpq().PQfinish(connection_);
}

bool TPgRecordStore::Connected() const
{
    return Libpq().PQstatus(connection_) == CONNECTION_OK;
}

void TPgRecordStore::Fail(const std::string &reason)
{
    std::string text = reason;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    if (!Connected())
        throw TRecordsUnreachable("The records server can't be reached (" + description_ +
                                  "): " + text);
    throw std::runtime_error("Cannot keep records in " + description_ + ": " + text);
}

TPgRecordStore::TResult TPgRecordStore::Run(const std::string &sql,
                                            const std::vector<std::string> &values)
{
    std::vector<const char *> pointers;
    for (const std::string &value : values)
        pointers.push_back(value.c_str());
    // Without values, a text of several statements (the tables) runs as one.
    PGresult *result = values.empty()
                           ? Libpq().PQexec(connection_, sql.c_str())
                           : Libpq().PQexecParams(connection_, sql.c_str(), int(pointers.size()),
                                                  nullptr, pointers.data(), nullptr, nullptr, 0);
    const ExecStatusType status = Libpq().PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const std::string reason =
            result ? Libpq().PQresultErrorMessage(result) : Libpq().PQerrorMessage(connection_);
        Libpq().PQclear(result);
        Fail(reason);
    }
    return TResult(result);
}

void TPgRecordStore::Reconnect()
{
    if (Connected())
        return;
    Libpq().PQreset(connection_);
    if (!Connected())
        Fail(Libpq().PQerrorMessage(connection_));
}

bool TPgRecordStore::TablesPresent()
{
    if (tablesChecked_)
        return true;
    if (Run("SELECT to_regclass('zelvane_version') IS NULL").Text(0, 0) == "t")
        return false;
    const TResult version = Run("SELECT max(version) FROM zelvane_version");
    const int found = version.IsNull(0, 0) ? SchemaVersion : std::stoi(version.Text(0, 0));
    if (found > SchemaVersion)
        throw std::runtime_error("The record tables in " + description_ + " are of version " +
                                 version.Text(0, 0) + "; this program knows version " +
                                 std::to_string(SchemaVersion) +
                                 " and leaves them as they are. Use a newer Zelvane.");
    if (found < SchemaVersion) {
        // Tables of version 1 were made before records named their job's release. Changed once,
        // under the tables' lock: the column's change waits for every upload then running.
        TTransaction transaction(*this);
        Run(TablesLockSql);
        Run("ALTER TABLE zelvane_records\n"
            "    ADD COLUMN IF NOT EXISTS release_fingerprint text NOT NULL DEFAULT '';\n"
            "UPDATE zelvane_version SET version = " +
            std::to_string(SchemaVersion) + " WHERE version < " + std::to_string(SchemaVersion));
        transaction.Commit();
    }
    tablesChecked_ = true;
    return true;
}

void TPgRecordStore::CreateTables()
{
    Reconnect();
    if (TablesPresent())
        return;
    {
        // Benches starting together each find the tables missing; one makes them.
        TTransaction transaction(*this);
        Run(TablesLockSql);
        Run(PgRecordTablesSql());
        transaction.Commit();
    }
    TablesPresent();
}

void TPgRecordStore::SettleAbandoned(const std::string &job, const TSerialRule &rule)
{
    // A reservation's lock is taken before it commits and given up after it is settled, so a
    // reserved row whose lock nobody holds was left by a session that ended. Once its loader
    // started the number is burned whatever the rule: the board may hold it. Before, a bench
    // cut off can't start its loader, as StartLoading needs its session.
    const TResult left =
        Run("SELECT s.value::text, s.record, r.station, s.loading FROM zelvane_serials s "
            "JOIN zelvane_records r ON r.id = s.record "
            "WHERE s.job = $1 AND s.state = 'reserved' AND NOT EXISTS ("
            "SELECT 1 FROM pg_locks l WHERE l.locktype = 'advisory' AND l.objsubid = 1 "
            "AND l.database = (SELECT oid FROM pg_database WHERE datname = current_database()) "
            "AND ((l.classid::bigint << 32) | l.objid::bigint) = s.record)",
            {job});
    for (int row = 0; row < left.Rows(); ++row) {
        const bool burn = left.Text(row, 3) == "t" || rule.OnFailure == TSerialRule::Burn;
        // A bench settling at this moment wins: its row is no longer 'reserved'.
        if (Run("UPDATE zelvane_serials SET state = $1 WHERE job = $2 AND value = $3 "
                "AND state = 'reserved'",
                {burn ? "burned" : "free", job, left.Text(row, 0)})
                .Changed() == 0)
            continue;
        Run("UPDATE zelvane_records SET result = $1 WHERE id = $2",
            {"ended without a result: the session of station " + left.Text(row, 2) +
                 " ended; number " + (burn ? "burned" : "given back"),
             left.Text(row, 1)});
    }
}

std::optional<std::uint64_t> TPgRecordStore::ChooseSerial(const std::string &job,
                                                          const TSerialRule &rule)
{
    if (rule.OnFailure == TSerialRule::Reuse) {
        const TResult given =
            Run("SELECT min(value)::text FROM zelvane_serials WHERE job = $1 AND state = 'free' "
                "AND value >= $2 AND value <= $3",
                {job, std::to_string(rule.Start), std::to_string(LastSerial(rule))});
        if (!given.IsNull(0, 0))
            return std::stoull(given.Text(0, 0));
    }
    const TResult highest =
        Run("SELECT max(value)::text FROM zelvane_serials WHERE job = $1", {job});
    std::optional<std::uint64_t> high;
    if (!highest.IsNull(0, 0))
        high = std::stoull(highest.Text(0, 0));
    return FollowingSerial(rule, high);
}

std::string TPgRecordStore::InsertRecord(const std::string &job, const TUploadRecord &record)
{
    std::vector<std::string> values = RecordFields(record);
    values.insert(values.begin(), job);
    return Run(std::string("INSERT INTO zelvane_records (job, ") + RecordColumns + ") VALUES (" +
                   Placeholders(1, int(values.size())) + ") RETURNING id",
               values)
        .Text(0, 0);
}

template <typename TAction> auto TPgRecordStore::OnceMore(TAction action)
{
    // A server that restarted since the last statement shows only when the next one fails.
    // Nothing of a transaction cut short was committed, or its lock went with the session, so
    // running it again hands out no number twice.
    try {
        return action();
    } catch (const TRecordsUnreachable &) {
        Reconnect();
        return action();
    }
}

TReservation TPgRecordStore::Reserve(const std::string &job, const TSerialRule &rule,
                                     const TOwner &, const TUploadRecord &begun)
{
    return OnceMore([&] { return ReserveOnce(job, rule, begun); });
}

TReservation TPgRecordStore::ReserveOnce(const std::string &job, const TSerialRule &rule,
                                         const TUploadRecord &begun)
{
    CreateTables();
    std::string id;
    try {
        TTransaction transaction(*this);
        Run("INSERT INTO zelvane_jobs (job) VALUES ($1) ON CONFLICT DO NOTHING", {job});
        Run("SELECT job FROM zelvane_jobs WHERE job = $1 FOR UPDATE", {job});
        SettleAbandoned(job, rule);
        const std::optional<std::uint64_t> value = ChooseSerial(job, rule);
        if (!value)
            throw TSerialsExhausted("No serial number is left: the job's last one, " +
                                    std::to_string(LastSerial(rule)) + ", has been handed out.");
        TUploadRecord record = begun;
        record.Serial = std::to_string(*value);
        record.SerialBytes = SerialBytesText(rule, *value);
        record.Result = "running";
        id = InsertRecord(job, record);
        Run("SELECT pg_advisory_lock($1)", {id});
        if (Run("INSERT INTO zelvane_serials (job, value, state, record) "
                "VALUES ($1, $2, 'reserved', $3) ON CONFLICT (job, value) DO UPDATE "
                "SET state = 'reserved', record = EXCLUDED.record "
                "WHERE zelvane_serials.state = 'free'",
                {job, record.Serial, id})
                .Changed() != 1)
            Fail("serial " + record.Serial + " is taken");
        transaction.Commit();
        return {std::stoll(id), *value};
    } catch (...) {
        // A session-level lock outlives the rolled-back transaction that took it.
        if (!id.empty() && Connected())
            Libpq().PQclear(Libpq().PQexecParams(
                connection_, "SELECT pg_advisory_unlock($1::bigint)", 1, nullptr,
                std::vector<const char *>{id.c_str()}.data(), nullptr, nullptr, 0));
        throw;
    }
}

void TPgRecordStore::StartLoading(const std::string &job, const TReservation &reservation)
{
    // On this session only: a bench that lost it may have lost its number to another.
    if (Run("UPDATE zelvane_serials SET loading = true WHERE job = $1 AND value = $2 "
            "AND record = $3 AND state = 'reserved'",
            {job, std::to_string(reservation.Value), std::to_string(reservation.Id)})
            .Changed() != 1)
        Fail("serial " + std::to_string(reservation.Value) + " is no longer reserved");
}

void TPgRecordStore::SettleOnce(const std::string &job, const TSerialRule &rule,
                                const TReservation &reservation, bool succeeded,
                                const TUploadRecord &finished)
{
    const std::string id = std::to_string(reservation.Id);
    const char *state = succeeded                             ? "used"
                        : rule.OnFailure == TSerialRule::Burn ? "burned"
                                                              : "free";
    TTransaction transaction(*this);
    // A number burned while this bench was cut off stays out of use; a board that got it is
    // still recorded as done.
    Run("UPDATE zelvane_serials SET state = $1 WHERE job = $2 AND value = $3 AND record = $4 "
        "AND (state = 'reserved' OR (state = 'burned' AND $1 = 'used'))",
        {state, job, std::to_string(reservation.Value), id});
    std::vector<std::string> values = RecordFields(finished);
    std::string assignments;
    const std::string columns = RecordColumns;
    std::size_t at = 0;
    for (int i = 1; at != std::string::npos; ++i) {
        const std::size_t comma = columns.find(", ", at);
        assignments +=
            (i > 1 ? ", " : "") + columns.substr(at, comma - at) + " = $" + std::to_string(i);
        at = comma == std::string::npos ? comma : comma + 2;
    }
    values.push_back(id);
    Run("UPDATE zelvane_records SET " + assignments + " WHERE id = $" +
            std::to_string(values.size()),
        values);
    transaction.Commit();
    Run("SELECT pg_advisory_unlock($1)", {id});
}

void TPgRecordStore::Settle(const std::string &job, const TSerialRule &rule,
                            const TReservation &reservation, bool succeeded,
                            const TUploadRecord &finished)
{
    // The board is programmed by now: its result waits for a server that restarts.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(SettleReconnectMs);
    for (;;) {
        try {
            Reconnect();
            SettleOnce(job, rule, reservation, succeeded, finished);
            return;
        } catch (const TRecordsUnreachable &) {
            if (std::chrono::steady_clock::now() > deadline)
                throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    }
}

void TPgRecordStore::AddRecord(const std::string &job, const TUploadRecord &record)
{
    OnceMore([&] {
        CreateTables();
        InsertRecord(job, record);
    });
}

std::vector<TUploadRecord> TPgRecordStore::ListRecords(const std::string &job,
                                                       const std::string &sinceUtc)
{
    std::vector<TUploadRecord> records;
    const TResult rows = OnceMore([&] {
        Reconnect();
        if (!TablesPresent())
            return TResult(nullptr);
        return Run(std::string("SELECT ") + RecordColumns +
                       " FROM zelvane_records WHERE job = $1 AND start_utc >= $2 "
                       "ORDER BY id",
                   {job, sinceUtc});
    });
    for (int row = 0; row < rows.Rows(); ++row) {
        TUploadRecord r;
        int c = 0;
        r.StartUtc = rows.Text(row, c++);
        r.DurationMs = std::stoll(rows.Text(row, c++));
        for (std::string *field :
             {&r.Station, &r.User, &r.Profile, &r.Device, &r.OptionBytes, &r.Port, &r.Serial,
              &r.SerialBytes, &r.FlashCrcCoverage, &r.FlashCrc32, &r.FlashSum, &r.EEPROMCrcCoverage,
              &r.EEPROMCrc32, &r.EEPROMSum, &r.Release, &r.Result})
            *field = rows.Text(row, c++);
        records.push_back(std::move(r));
    }
    return records;
}

std::optional<std::uint64_t> TPgRecordStore::NextSerial(const std::string &job,
                                                        const TSerialRule &rule)
{
    return OnceMore([&] {
        Reconnect();
        if (!TablesPresent())
            return FollowingSerial(rule, std::nullopt);
        return ChooseSerial(job, rule);
    });
}
