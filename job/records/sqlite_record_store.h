#pragma once

#include "job/records/record_store.h"

#include <chrono>

struct sqlite3;
struct sqlite3_stmt;

// The record store in one SQLite file on a local disk; made on first use. Writers wait up to
// BusyTimeoutMs for each other, then give up with "database is locked". A reservation's owner
// holds an open-file-description lock on its record's byte of the lock file beside the store
// (the store's name and ".lock"), which the system drops when the owner ends however it ends:
// the owner is alive exactly while the lock is held, seen alike from other users and other PID
// namespaces.
class TSqliteRecordStore : public TRecordStore
{
  public:
    static constexpr int BusyTimeoutMs = 5000;

    // Throws std::runtime_error when the file can't be opened or made, or lies on a network
    // file system.
    explicit TSqliteRecordStore(const std::string &path);
    ~TSqliteRecordStore() override;
    TSqliteRecordStore(const TSqliteRecordStore &) = delete;
    TSqliteRecordStore &operator=(const TSqliteRecordStore &) = delete;

    std::string Description() const override;

  protected:
    TRows Run(const std::string &sql,
              const std::vector<std::optional<std::string>> &values = {}) override;
    void Stream(const std::string &sql, const std::vector<std::optional<std::string>> &values,
                const std::function<void(const TRow &)> &take) override;
    void Begin(bool durable) override;
    void Commit() override;
    void Rollback() noexcept override;
    void MakeTables() override;
    bool TablesPresent() override;
    const char *IdType() const override { return "INTEGER"; }
    const char *LockRow() const override { return ""; }
    void Hold(std::int64_t record) override;
    void Release(std::int64_t record) noexcept override;
    bool Held(std::int64_t record) override;

  private:
    // Runs one statement, calling step at each row.
    void Each(const std::string &sql, const std::vector<std::optional<std::string>> &values,
              const std::function<void(sqlite3_stmt *)> &step);
    void Execute(const char *sql);
    [[noreturn]] void Fail();
    static int WaitForTurn(void *store, int attempt);
    void SwitchToLog();

    std::string path_;
    sqlite3 *db_ = nullptr;
    int holder_ = -1;         // the lock file, holding this process's reservations
    int probe_ = -1;          // the lock file opened apart, which sees this process's own locks too
    bool tablesSeen_ = false; // present, of a version this program knows
    bool tablesMade_ = false; // and with every index
    bool durable_ = false;
    std::chrono::steady_clock::time_point waitingSince_;
};

// The name of a network file system by statfs's f_type ("NFS", "SMB"), empty for any other:
// locks there can't be trusted to keep two uploads apart.
std::string NetworkFileSystem(long type);

// Numbers and records kept by the previous form of the embedded store, the file beside a profile
// named after it, under the profile's full path; nothing when there is none.
TOldRecords ReadOldSqliteRecords(const std::string &path, const std::string &profile);
