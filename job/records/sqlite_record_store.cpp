#include "sqlite_record_store.h"

#include "job/records/sqlite_loader.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <sys/statfs.h>
#include <thread>
#include <unistd.h>

namespace
{

// One statement; finalised however its use ends.
class TStatement
{
  public:
    TStatement(sqlite3 *db, const std::string &sql)
    {
        if (Sqlite().sqlite3_prepare_v2(db, sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK)
            statement_ = nullptr;
    }
    ~TStatement() { Sqlite().sqlite3_finalize(statement_); }
    TStatement(const TStatement &) = delete;
    TStatement &operator=(const TStatement &) = delete;
    sqlite3_stmt *get() const { return statement_; }

  private:
    sqlite3_stmt *statement_ = nullptr;
};

flock RecordByte(short type, std::int64_t record)
{
    flock lock{};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = off_t(record);
    lock.l_len = 1;
    return lock;
}

// Read and write for the other operator accounts of a shared store where the folder allows;
// a read-only one still takes and tests the shared locks.
int OpenLockFile(const std::string &path)
{
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("Cannot keep records in \"" + path +
                                 "\": " + std::strerror(errno));
    return fd;
}

} // namespace

std::string NetworkFileSystem(long type)
{
    switch (static_cast<unsigned long>(type) & 0xFFFFFFFFUL) {
    case 0x6969:
        return "NFS";
    case 0x517B:
    case 0xFF534D42:
    case 0xFE534D42:
        return "SMB";
    case 0x5346414F:
    case 0x6B414653:
        return "AFS";
    case 0x73757245:
        return "Coda";
    case 0x00C36400:
        return "Ceph";
    case 0x564C:
        return "NCP";
    case 0x01021997:
        return "9P";
    default:
        return {};
    }
}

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

TSqliteRecordStore::TSqliteRecordStore(const std::string &path) : path_(path)
{
    const std::filesystem::path folder = std::filesystem::absolute(path).parent_path();
    struct statfs system;
    if (statfs(folder.c_str(), &system) == 0 && !NetworkFileSystem(long(system.f_type)).empty())
        throw std::runtime_error(
            "Cannot keep records in \"" + path + "\": it lies on a network file system (" +
            NetworkFileSystem(long(system.f_type)) +
            "), whose locks can't be trusted to keep two uploads' numbers apart. Keep the store "
            "on a local disk (Store= in [Serial]), or share the numbers of several machines "
            "through a database (Database=).");
    // One thread at a time uses a store: SQLite's own locking of every call is no use here, and
    // costs a listing of many records dearly.
    const int code = Sqlite().sqlite3_open_v2(
        path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
        nullptr);
    if (code != SQLITE_OK) {
        const std::string reason =
            db_ ? Sqlite().sqlite3_errmsg(db_) : Sqlite().sqlite3_errstr(code);
        Sqlite().sqlite3_close(db_);
        db_ = nullptr;
        throw std::runtime_error("Cannot keep records in \"" + path + "\": " + reason);
    }
    Sqlite().sqlite3_busy_handler(db_, &TSqliteRecordStore::WaitForTurn, this);
    // A write-ahead log keeps the store whole through a power cut without syncing every
    // transaction; StartLoading alone syncs, so that no number a loader may write can be lost.
    // The last connection to close checkpoints it, so that an idle store is one whole file that
    // a backup may copy.
    try {
        SwitchToLog();
        Execute("PRAGMA synchronous = NORMAL");
        holder_ = OpenLockFile(path + ".lock");
        probe_ = OpenLockFile(path + ".lock");
    } catch (...) {
        if (holder_ >= 0)
            close(holder_);
        Sqlite().sqlite3_close(db_);
        throw;
    }
}

TSqliteRecordStore::~TSqliteRecordStore()
{
    Sqlite().sqlite3_close(db_);
    close(probe_);
    close(holder_);
}

std::string TSqliteRecordStore::Description() const
{
    return "the records store \"" + path_ + "\"";
}

void TSqliteRecordStore::Fail()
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
            Fail();
    }
}

void TSqliteRecordStore::Execute(const char *sql)
{
    if (Sqlite().sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        Fail();
}

void TSqliteRecordStore::Each(const std::string &sql,
                              const std::vector<std::optional<std::string>> &values,
                              const std::function<void(sqlite3_stmt *)> &step)
{
    const TStatement statement(db_, sql);
    sqlite3_stmt *s = statement.get();
    if (!s)
        Fail();
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int at =
            Sqlite().sqlite3_bind_parameter_index(s, ("$" + std::to_string(i + 1)).c_str());
        if (at == 0)
            continue;
        if (values[i])
            Sqlite().sqlite3_bind_text(s, at, values[i]->data(), int(values[i]->size()),
                                       SQLITE_TRANSIENT);
        else
            Sqlite().sqlite3_bind_null(s, at);
    }
    for (;;) {
        const int code = Sqlite().sqlite3_step(s);
        if (code == SQLITE_DONE)
            return;
        if (code != SQLITE_ROW)
            Fail();
        step(s);
    }
}

// The row's columns as text into row, whose strings keep their room from the row before.
static void ReadRow(sqlite3_stmt *s, std::vector<std::optional<std::string>> &row)
{
    const int columns = Sqlite().sqlite3_column_count(s);
    row.resize(std::size_t(columns));
    for (int c = 0; c < columns; ++c) {
        std::optional<std::string> &value = row[std::size_t(c)];
        if (Sqlite().sqlite3_column_type(s, c) == SQLITE_NULL) {
            value.reset();
            continue;
        }
        const unsigned char *text = Sqlite().sqlite3_column_text(s, c);
        const int size = Sqlite().sqlite3_column_bytes(s, c);
        if (!value)
            value.emplace();
        value->assign(text ? reinterpret_cast<const char *>(text) : "", std::size_t(size));
    }
}

TRecordStore::TRows TSqliteRecordStore::Run(const std::string &sql,
                                            const std::vector<std::optional<std::string>> &values)
{
    TRows rows;
    Each(sql, values, [&](sqlite3_stmt *s) {
        rows.Rows.emplace_back();
        ReadRow(s, rows.Rows.back());
    });
    rows.Changed = Sqlite().sqlite3_changes(db_);
    return rows;
}

void TSqliteRecordStore::Stream(const std::string &sql,
                                const std::vector<std::optional<std::string>> &values,
                                const std::function<void(const TRow &)> &take)
{
    TRow row;
    Each(sql, values, [&](sqlite3_stmt *s) {
        ReadRow(s, row);
        take(row);
    });
}

// BEGIN IMMEDIATE takes the write lock at once, so two reservations can't read the same
// highest value.
void TSqliteRecordStore::Begin(bool durable)
{
    if (durable)
        Execute("PRAGMA synchronous = FULL");
    durable_ = durable;
    Execute("BEGIN IMMEDIATE");
}

void TSqliteRecordStore::Commit()
{
    Execute("COMMIT");
    if (durable_)
        Execute("PRAGMA synchronous = NORMAL");
    durable_ = false;
}

void TSqliteRecordStore::Rollback() noexcept
{
    Sqlite().sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    if (durable_)
        Sqlite().sqlite3_exec(db_, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    durable_ = false;
}

bool TSqliteRecordStore::TablesPresent()
{
    if (tablesSeen_)
        return true;
    if (Run("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'zelvane_version'")
            .Rows.empty())
        return false;
    CheckVersion();
    tablesSeen_ = true;
    return true;
}

void TSqliteRecordStore::MakeTables()
{
    if (tablesMade_)
        return;
    if (TablesPresent()) {
        std::size_t indexes = 0;
        for (const std::string &name : RecordIndexNames())
            indexes += Run("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = $1", {name})
                           .Rows.size();
        tablesMade_ = indexes == RecordIndexNames().size();
        if (tablesMade_)
            return;
    }
    Begin(false);
    try {
        Execute(TablesSql().c_str());
        Commit();
    } catch (...) {
        Rollback();
        throw;
    }
    tablesSeen_ = tablesMade_ = true;
}

void TSqliteRecordStore::Hold(std::int64_t record)
{
    flock lock = RecordByte(F_RDLCK, record);
    if (fcntl(holder_, F_OFD_SETLK, &lock) != 0)
        throw std::runtime_error("Cannot hold the reservation in \"" + path_ +
                                 ".lock\": " + std::strerror(errno));
}

void TSqliteRecordStore::Release(std::int64_t record) noexcept
{
    flock lock = RecordByte(F_UNLCK, record);
    fcntl(holder_, F_OFD_SETLK, &lock);
}

bool TSqliteRecordStore::Held(std::int64_t record)
{
    flock lock = RecordByte(F_WRLCK, record);
    if (fcntl(probe_, F_OFD_GETLK, &lock) != 0)
        throw std::runtime_error("Cannot test the reservations in \"" + path_ +
                                 ".lock\": " + std::strerror(errno));
    return lock.l_type != F_UNLCK;
}

TOldRecords ReadOldSqliteRecords(const std::string &path, const std::string &profile)
{
    TOldRecords old;
    std::error_code missing;
    if (!std::filesystem::exists(path, missing))
        return old;
    sqlite3 *db = nullptr;
    if (Sqlite().sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        const std::string reason = db ? Sqlite().sqlite3_errmsg(db) : "cannot open";
        Sqlite().sqlite3_close(db);
        throw std::runtime_error("Cannot read the records kept in \"" + path + "\": " + reason);
    }
    const auto closing = std::unique_ptr<sqlite3, int (*)(sqlite3 *)>(db, Sqlite().sqlite3_close);
    const auto query = [&](const std::string &sql, const auto &row) {
        const TStatement statement(db, sql);
        sqlite3_stmt *s = statement.get();
        if (!s)
            return; // tables of the previous form missing: nothing was kept
        Sqlite().sqlite3_bind_text(s, 1, profile.data(), int(profile.size()), SQLITE_TRANSIENT);
        int code;
        while ((code = Sqlite().sqlite3_step(s)) == SQLITE_ROW)
            row(s);
        if (code != SQLITE_DONE)
            throw std::runtime_error("Cannot read the records kept in \"" + path +
                                     "\": " + Sqlite().sqlite3_errmsg(db));
    };
    const auto text = [](sqlite3_stmt *s, int c) {
        const unsigned char *value = Sqlite().sqlite3_column_text(s, c);
        return std::string(value ? reinterpret_cast<const char *>(value) : "");
    };
    // The previous form named no release: its records were made from none.
    std::string columns;
    for (const TRecordColumn &column : RecordColumns())
        columns += std::string(columns.empty() ? "" : ", ") +
                   (std::string(column.Name) == "release" ? std::string("''")
                                                          : "\"" + std::string(column.Name) + "\"");
    std::map<std::string, std::int64_t> index;
    query("SELECT id, " + columns + " FROM records WHERE job = ? ORDER BY id",
          [&](sqlite3_stmt *s) {
              TUploadRecord record;
              for (std::size_t c = 0; c < RecordColumns().size(); ++c)
                  RecordColumns()[c].Set(record, text(s, int(c) + 1));
              index[text(s, 0)] = std::int64_t(old.Records.size());
              old.Records.push_back(std::move(record));
          });
    query("SELECT value, state, record FROM serials WHERE job = ? ORDER BY value",
          [&](sqlite3_stmt *s) {
              const std::string state = text(s, 1);
              const auto record = index.find(text(s, 2));
              old.Numbers.push_back(
                  {std::stoull(text(s, 0)),
                   state == "used" || state == "free" ? state : std::string("burned"),
                   record == index.end() ? -1 : record->second});
          });
    return old;
}
