#include "pg_record_store.h"

#include "job/records/libpq_loader.h"
#include "job/records/records_database.h"

#include <cctype>
#include <cerrno>
#include <map>
#include <poll.h>
#include <thread>

namespace
{

using TClock = std::chrono::steady_clock;

// The first key of the advisory lock under which one session makes the tables. Two-key locks
// live apart from the one-key locks of reservations, so any number would do; but every program
// that shares the database, of this version or another, must take the same lock, so it never
// changes.
constexpr int TablesLockKey = 5786;
const std::string TablesLockSql =
    "SELECT pg_advisory_xact_lock(" + std::to_string(TablesLockKey) + ", 1)";

// Set on every connection, after the service's own settings: the tables are found in their
// schema only, a row lock is waited for a second at a time (so the wait can be told and
// bounded), and no statement or abandoned transaction outlives a step.
const char *const SessionSql =
    "SELECT pg_catalog.set_config('search_path', 'public', false), "
    "pg_catalog.set_config('lock_timeout', '1s', false), "
    "pg_catalog.set_config('statement_timeout', '25s', false), "
    "pg_catalog.set_config('idle_in_transaction_session_timeout', '30s', false)";

const char *const TableNames[] = {"zelvane_version", "zelvane_sequences", "zelvane_attempts",
                                  "zelvane_numbers", "zelvane_records",   "zelvane_serials"};

const char *const RowHeld = "the job's row is held by another session";
const char *const NoAnswer = "the server does not answer";

void IgnoreNotice(void *, const char *) {}

struct TClear {
    void operator()(PGresult *result) const { Libpq().PQclear(result); }
};
using TResult = std::unique_ptr<PGresult, TClear>;

bool IsNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$';
}

std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// The first line of a verbose libpq message, without its SQLSTATE: "FATAL:  database ... ".
std::string FirstLine(const std::string &message)
{
    std::string line = message.substr(0, message.find('\n'));
    const std::size_t colon = line.find(":  ");
    if (colon != std::string::npos && line.size() > colon + 9 && line[colon + 8] == ':')
        line.erase(colon + 3, 7);
    return Trimmed(line);
}

// The SQLSTATE a verbose connection message carries ("FATAL:  3D000: ..."), or "".
std::string ConnectState(const std::string &message)
{
    const std::size_t colon = message.find(":  ");
    if (colon == std::string::npos || message.size() < colon + 9 || message[colon + 8] != ':')
        return {};
    return message.substr(colon + 3, 5);
}

} // namespace

// The queries are shared with the embedded store, which has no schemas; here each table is
// named in its own, so that no search_path can point them elsewhere.
std::string SchemaQualified(const std::string &sql)
{
    std::string out;
    out.reserve(sql.size() + 64);
    std::size_t from = 0;
    for (std::size_t at = sql.find("zelvane_"); at != std::string::npos;
         at = sql.find("zelvane_", at + 1)) {
        if (at > 0 && IsNameChar(sql[at - 1]))
            continue;
        for (const char *table : TableNames) {
            const std::size_t length = std::char_traits<char>::length(table);
            if (sql.compare(at, length, table) == 0 &&
                (at + length == sql.size() || !IsNameChar(sql[at + length]))) {
                out.append(sql, from, at - from);
                out += TPgRecordStore::Schema;
                out += '.';
                from = at;
                break;
            }
        }
    }
    out.append(sql, from, std::string::npos);
    return out;
}

std::string PgRecordTablesSql()
{
    return SchemaQualified(RecordTablesSql("bigserial"));
}

TPgRecordStore::TPgRecordStore(const std::string &service)
    : service_(service), description_(DatabaseDescription(service))
{
    CheckRecordsDatabase(service);
    deadline_ = TClock::now() + std::chrono::milliseconds(WaitLimitMs);
}

TPgRecordStore::~TPgRecordStore()
{
    Drop();
}

bool TPgRecordStore::Connected() const
{
    return connection_ && Libpq().PQstatus(connection_) == CONNECTION_OK;
}

void TPgRecordStore::Drop() noexcept
{
    if (connection_)
        Libpq().PQfinish(connection_);
    connection_ = nullptr;
}

void TPgRecordStore::Say(const std::string &what)
{
    if (told_ == what)
        return;
    told_ = what;
    if (waitHooks_.Waiting)
        waitHooks_.Waiting("waiting for the records database: " + what);
}

void TPgRecordStore::Await(bool write)
{
    const TClock::time_point start = TClock::now();
    for (;;) {
        const TClock::time_point now = TClock::now();
        const bool lasting = now - start > std::chrono::milliseconds(QuietMs);
        if (lasting)
            Say(NoAnswer);
        // Only a wait that lasts is stopped: a stop that ended the loader still lets its result
        // be written by a server that answers.
        if (lasting && waitHooks_.StopRequested && waitHooks_.StopRequested()) {
            Drop();
            stopped_ = true;
            throw TRecordsUnreachable("Stopped while waiting for " + description_ + ".");
        }
        if (now >= deadline_) {
            Drop();
            throw TRecordsUnreachable("The records server did not answer within " +
                                      std::to_string(WaitLimitMs / 1000) + " seconds (" +
                                      description_ + ").");
        }
        // A short tick, so that a stop is heard while the server is silent.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - now);
        pollfd watched{Libpq().PQsocket(connection_), short(write ? POLLOUT : POLLIN), 0};
        const int ready = poll(&watched, 1, int(std::min<long long>(left.count(), 100)));
        if (ready > 0)
            return;
        if (ready < 0 && errno != EINTR)
            FailConnect();
    }
}

void TPgRecordStore::Connect()
{
    Drop();
    tablesChecked_ = tablesMade_ = false;
    // Only the service is the profile's; everything else it sets is the bench's own. Keepalives
    // find a peer that vanished on TCP; the limit on waiting for an answer is ours.
    const char *keywords[] = {
        "service",          "keepalives",       "keepalives_idle",           "keepalives_interval",
        "keepalives_count", "tcp_user_timeout", "fallback_application_name", nullptr};
    const char *values[] = {service_.c_str(), "1", "5", "2", "3", "10000", "zelvane", nullptr};
    connection_ = Libpq().PQconnectStartParams(keywords, values, 0);
    if (!connection_)
        throw std::bad_alloc();
    Libpq().PQsetNoticeProcessor(connection_, IgnoreNotice, nullptr);
    // With it, a refusal from the server carries its SQLSTATE, which tells the causes apart.
    Libpq().PQsetErrorVerbosity(connection_, PQERRORS_VERBOSE);
    if (Libpq().PQstatus(connection_) == CONNECTION_BAD)
        FailConnect();
    for (bool write = true;;) {
        Await(write);
        const PostgresPollingStatusType state = Libpq().PQconnectPoll(connection_);
        if (state == PGRES_POLLING_OK)
            break;
        if (state == PGRES_POLLING_FAILED)
            FailConnect();
        write = state == PGRES_POLLING_WRITING;
    }
    Run(SessionSql);
}

void TPgRecordStore::FailConnect()
{
    const std::string message = connection_ ? Libpq().PQerrorMessage(connection_) : "";
    const std::string state = ConnectState(message);
    const bool needsPassword = connection_ && Libpq().PQconnectionNeedsPassword(connection_);
    const bool usedPassword = connection_ && Libpq().PQconnectionUsedPassword(connection_);
    Drop();
    const std::string where = " (" + description_ + "): " + FirstLine(message);
    if (needsPassword)
        throw std::runtime_error(
            "The records server asks for a password and this bench has none" + where +
            ". Add a line host:port:database:user:password for it to ~/.pgpass (mode 0600).");
    if (state == "28P01" || (usedPassword && state.rfind("28", 0) == 0))
        throw std::runtime_error("The records server refused the login" + where +
                                 ". Correct the password in this bench's ~/.pgpass line, or the "
                                 "user in its service entry.");
    if (state.rfind("28", 0) == 0)
        throw std::runtime_error("The records server refused the login" + where +
                                 ". Check the user in the service entry, and that the server "
                                 "lets it in from this bench (pg_hba.conf).");
    if (state == "3D000")
        throw std::runtime_error("The records database does not exist" + where +
                                 ". Correct dbname in the service entry, or have it made "
                                 "(createdb).");
    if (!state.empty() && state != "57P03" && state != "53300")
        throw std::runtime_error("The records server refused the connection" + where + ".");
    throw TRecordsUnreachable("The records server can't be reached" + where +
                              ". Check that it runs and that host and port in the service entry "
                              "lead to it.");
}

void TPgRecordStore::FailStatement(const PGresult *result)
{
    const char *field = result ? Libpq().PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    failedState_ = field ? field : "";
    const std::string text = FirstLine(result ? Libpq().PQresultErrorMessage(result)
                                              : Libpq().PQerrorMessage(connection_));
    if (!Connected()) {
        Drop();
        throw TRecordsUnreachable("The records server can't be reached (" + description_ +
                                  "): " + text);
    }
    if (failedState_ == "55P03")
        throw TRecordsUnreachable(RowHeld);
    if (failedState_ == "57014")
        throw TRecordsUnreachable("The records server did not answer in time (" + description_ +
                                  ").");
    if (failedState_ == "42501")
        throw std::runtime_error("The login of service " + service_ +
                                 " has no right to write the record tables (" + description_ +
                                 "): " + text +
                                 ". Have their owner grant it SELECT, INSERT, UPDATE and DELETE "
                                 "on them, or log in as the owner in the service entry.");
    throw std::runtime_error("Cannot keep records in " + description_ + ": " + text);
}

TRecordStore::TRows TPgRecordStore::Run(const std::string &sql,
                                        const std::vector<std::optional<std::string>> &values)
{
    const TLibpq &pq = Libpq();
    const std::string qualified = SchemaQualified(sql);
    std::vector<const char *> pointers;
    for (const std::optional<std::string> &value : values)
        pointers.push_back(value ? value->c_str() : nullptr);
    // Without values, a text of several statements (the tables) runs as one.
    const int sent =
        values.empty() ? pq.PQsendQuery(connection_, qualified.c_str())
                       : pq.PQsendQueryParams(connection_, qualified.c_str(), int(pointers.size()),
                                              nullptr, pointers.data(), nullptr, nullptr, 0);
    if (!sent)
        FailStatement(nullptr);
    // The last result is the text's answer; an error ends the text.
    TResult result;
    for (;;) {
        while (pq.PQisBusy(connection_)) {
            Await(false);
            if (!pq.PQconsumeInput(connection_))
                FailStatement(nullptr);
        }
        PGresult *next = pq.PQgetResult(connection_);
        if (!next)
            break;
        if (result && pq.PQresultStatus(result.get()) == PGRES_FATAL_ERROR)
            pq.PQclear(next);
        else
            result.reset(next);
    }
    const ExecStatusType status = pq.PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        FailStatement(result.get());
    TRows rows;
    const int columns = pq.PQnfields(result.get());
    for (int row = 0; row < pq.PQntuples(result.get()); ++row) {
        TRow values;
        for (int c = 0; c < columns; ++c)
            values.push_back(pq.PQgetisnull(result.get(), row, c)
                                 ? std::nullopt
                                 : std::optional<std::string>(pq.PQgetvalue(result.get(), row, c)));
        rows.Rows.push_back(std::move(values));
    }
    rows.Changed = std::atoi(pq.PQcmdTuples(result.get()));
    return rows;
}

// A cursor read a batch at a time: each fetch waits within a step's limit of its own, so a long
// listing, or a slow reader of it, isn't cut short by the limit on one statement, and no more
// than a batch is ever held.
void TPgRecordStore::Stream(const std::string &sql,
                            const std::vector<std::optional<std::string>> &values,
                            const std::function<void(const TRow &)> &take)
{
    constexpr std::size_t Batch = 1000;
    Run("BEGIN READ ONLY");
    try {
        // The reader of the listing (a pager, say) may take its time between batches.
        Run("SET LOCAL idle_in_transaction_session_timeout = 0");
        Run("DECLARE zelvane_listing NO SCROLL CURSOR FOR " + sql, values);
        for (;;) {
            deadline_ = TClock::now() + std::chrono::milliseconds(WaitLimitMs);
            const TRows rows = Run("FETCH " + std::to_string(Batch) + " FROM zelvane_listing");
            for (const TRow &row : rows.Rows)
                take(row);
            if (rows.Rows.size() < Batch)
                break;
        }
        Run("COMMIT");
    } catch (...) {
        Rollback();
        throw;
    }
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
    if (!Connected())
        return;
    try {
        Run("ROLLBACK");
    } catch (const std::exception &) {
        // A connection that failed here is dropped, and its transaction with it.
    }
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

bool TPgRecordStore::IndexesPresent()
{
    std::string missing;
    for (const std::string &name : RecordIndexNames())
        missing += std::string(missing.empty() ? "" : " OR ") + "to_regclass('" + Schema + "." +
                   name + "') IS NULL";
    return Run("SELECT " + missing).Text(0, 0) == "f";
}

void TPgRecordStore::MakeTables()
{
    if (tablesMade_)
        return;
    const bool present = TablesPresent();
    if (present && IndexesPresent()) {
        tablesMade_ = true;
        return;
    }
    // Benches starting together each find the tables missing; one makes them.
    Begin(false);
    try {
        Run(TablesLockSql);
        Run(TablesSql());
        Commit();
    } catch (const std::runtime_error &) {
        Rollback();
        // Only their owner adds indexes to tables an earlier program made; until it has, the
        // tables serve as they are.
        if (present && failedState_ == "42501") {
            tablesMade_ = true;
            return;
        }
        if (failedState_ == "42501")
            throw std::runtime_error(
                "The record tables are missing in " + description_ + " and the login of service " +
                service_ +
                " may not make them. Have the role that owns the database make them: "
                "zelvane --create-records --print-sql | psql service=" +
                service_ + " (as that role), or zelvane --create-records with the profile.");
        throw;
    }
    tablesMade_ = TablesPresent();
}

void TPgRecordStore::CreateTables()
{
    Retrying([&] { MakeTables(); }, false);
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
    try {
        Run("SELECT pg_advisory_unlock($1::bigint)", {std::to_string(record)});
    } catch (const std::exception &) {
        // Lost with the session, which gives the lock up.
    }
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
    if (depth_ > 0) {
        work();
        return;
    }
    struct TStep {
        int &depth;
        ~TStep() { --depth; }
    } step{++depth_};
    deadline_ = TClock::now() + std::chrono::milliseconds(WaitLimitMs);
    told_.clear();
    stopped_ = false;
    bool retried = false;
    for (;;) {
        try {
            if (!Connected())
                Connect();
            work();
            return;
        } catch (const TRecordsUnreachable &error) {
            if (stopped_ || TClock::now() >= deadline_) {
                if (std::string(error.what()) == RowHeld)
                    throw TRecordsUnreachable("Waited " + std::to_string(WaitLimitMs / 1000) +
                                              " seconds for " + description_ + ": " + RowHeld +
                                              " (an open transaction in psql, say). End it, "
                                              "then upload again; nothing was staged.");
                throw;
            }
            if (std::string(error.what()) == RowHeld) {
                // The server gave up after a second of lock_timeout: told, then waited again.
                Say(RowHeld);
                continue;
            }
            // A server that restarted since the last statement shows only when the next one
            // fails. Nothing of a transaction cut short was committed, or its lock went with
            // the session, so running it again hands out no number twice. Settling waits for
            // the server the whole step long: the board is programmed by now.
            if (settle) {
                Say(NoAnswer);
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
                continue;
            }
            if (retried)
                throw;
            retried = true;
        }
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
