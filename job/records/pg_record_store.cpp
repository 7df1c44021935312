#include "pg_record_store.h"

#include "job/records/libpq_loader.h"
#include "job/records/records_database.h"

#include <chrono>
#include <map>
#include <thread>

namespace
{

// Two-key advisory locks live apart from the one-key locks of reservations.
const char *const TablesLockSql = "SELECT pg_advisory_xact_lock(5786, 1)";

void IgnoreNotice(void *, const char *) {}

struct TClear {
    void operator()(PGresult *result) const { Libpq().PQclear(result); }
};
using TResult = std::unique_ptr<PGresult, TClear>;

} // namespace

std::string PgRecordTablesSql()
{
    return RecordTablesSql("bigserial");
}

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

TRecordStore::TRows TPgRecordStore::Run(const std::string &sql,
                                        const std::vector<std::optional<std::string>> &values)
{
    std::vector<const char *> pointers;
    for (const std::optional<std::string> &value : values)
        pointers.push_back(value ? value->c_str() : nullptr);
    // Without values, a text of several statements (the tables) runs as one.
    const TResult result(values.empty()
                             ? Libpq().PQexec(connection_, sql.c_str())
                             : Libpq().PQexecParams(connection_, sql.c_str(), int(pointers.size()),
                                                    nullptr, pointers.data(), nullptr, nullptr, 0));
    const ExecStatusType status = Libpq().PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        Fail(result ? Libpq().PQresultErrorMessage(result.get())
                    : Libpq().PQerrorMessage(connection_));
    TRows rows;
    const int columns = Libpq().PQnfields(result.get());
    for (int row = 0; row < Libpq().PQntuples(result.get()); ++row) {
        TRow values;
        for (int c = 0; c < columns; ++c)
            values.push_back(
                Libpq().PQgetisnull(result.get(), row, c)
                    ? std::nullopt
                    : std::optional<std::string>(Libpq().PQgetvalue(result.get(), row, c)));
        rows.Rows.push_back(std::move(values));
    }
    rows.Changed = std::atoi(Libpq().PQcmdTuples(result.get()));
    return rows;
}

// READ COMMITTED, PostgreSQL's default: each statement sees what committed before it, so the
// row lock on the sequence is what keeps two reservations apart. Every commit is durable.
void TPgRecordStore::Begin(bool)
{
    Run("BEGIN");
}

void TPgRecordStore::Commit()
{
    Run("COMMIT");
}

void TPgRecordStore::Rollback() noexcept
{
    if (Connected())
        Libpq().PQclear(Libpq().PQexec(connection_, "ROLLBACK"));
}

void TPgRecordStore::Reconnect()
{
    if (Connected())
        return;
    tablesChecked_ = false;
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
    CheckVersion();
    // Tables of the previous form alone: made anew beside them.
    if (Run("SELECT to_regclass('zelvane_sequences') IS NULL").Text(0, 0) == "t")
        return false;
    tablesChecked_ = true;
    return true;
}

void TPgRecordStore::MakeTables()
{
    if (TablesPresent())
        return;
    // Benches starting together each find the tables missing; one makes them.
    Begin(false);
    try {
        Run(TablesLockSql);
        Run(TablesSql());
        Commit();
    } catch (...) {
        Rollback();
        throw;
    }
    TablesPresent();
}

void TPgRecordStore::CreateTables()
{
    Reconnect();
    MakeTables();
}

void TPgRecordStore::Hold(std::int64_t record)
{
    Run("SELECT pg_advisory_lock($1)", {std::to_string(record)});
}

void TPgRecordStore::Release(std::int64_t record) noexcept
{
    // A session-level lock outlives the rolled-back transaction that took it.
    if (!Connected())
        return;
    const std::string id = std::to_string(record);
    const char *values[] = {id.c_str()};
    Libpq().PQclear(Libpq().PQexecParams(connection_, "SELECT pg_advisory_unlock($1::bigint)", 1,
                                         nullptr, values, nullptr, nullptr, 0));
}

bool TPgRecordStore::Held(std::int64_t record)
{
    return Run("SELECT EXISTS (SELECT 1 FROM pg_locks l WHERE l.locktype = 'advisory' "
               "AND l.objsubid = 1 AND l.database = (SELECT oid FROM pg_database "
               "WHERE datname = current_database()) "
               "AND ((l.classid::bigint << 32) | l.objid::bigint) = $1::bigint)",
               {std::to_string(record)})
               .Text(0, 0) == "t";
}

void TPgRecordStore::Retrying(const std::function<void()> &work, bool settle)
{
    if (settle) {
        // The board is programmed by now: its result waits for a server that restarts.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(SettleReconnectMs);
        for (;;) {
            try {
                Reconnect();
                work();
                return;
            } catch (const TRecordsUnreachable &) {
                if (std::chrono::steady_clock::now() > deadline)
                    throw;
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
        }
    }
    // A server that restarted since the last statement shows only when the next one fails.
    // Nothing of a transaction cut short was committed, or its lock went with the session, so
    // running it again hands out no number twice.
    try {
        Reconnect();
        work();
    } catch (const TRecordsUnreachable &) {
        Reconnect();
        work();
    }
}

TOldRecords TPgRecordStore::ReadOldRecords(const std::string &fileName)
{
    TOldRecords old;
    Retrying(
        [&] {
            old = {};
            if (Run("SELECT to_regclass('zelvane_serials') IS NULL").Text(0, 0) == "t")
                return;
            // The previous form named no release: its records were made from none.
            std::string columns;
            for (const TRecordColumn &column : RecordColumns())
                columns += std::string(columns.empty() ? "" : ", ") +
                           (std::string(column.Name) == "user"      ? "user_name"
                            : std::string(column.Name) == "release" ? "''"
                                                                    : column.Name) +
                           "::text";
            const TRows records = Run("SELECT id::text, " + columns +
                                          " FROM zelvane_records WHERE job = $1 ORDER BY id",
                                      {fileName});
            std::map<std::string, std::int64_t> index;
            for (std::size_t row = 0; row < records.Rows.size(); ++row) {
                TUploadRecord record;
                for (std::size_t c = 0; c < RecordColumns().size(); ++c)
                    RecordColumns()[c].Set(record, records.Text(row, c + 1));
                index[records.Text(row, 0)] = std::int64_t(old.Records.size());
                old.Records.push_back(std::move(record));
            }
            const TRows numbers = Run("SELECT value::text, state, record::text FROM "
                                      "zelvane_serials WHERE job = $1 ORDER BY value",
                                      {fileName});
            for (std::size_t row = 0; row < numbers.Rows.size(); ++row) {
                const std::string state = numbers.Text(row, 1);
                const auto record = index.find(numbers.Text(row, 2));
                old.Numbers.push_back(
                    {std::stoull(numbers.Text(row, 0)),
                     state == "used" || state == "free" ? state : std::string("burned"),
                     record == index.end() ? -1 : record->second});
            }
        },
        false);
    return old;
}
