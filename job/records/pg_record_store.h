#pragma once

#include "job/records/record_store.h"

struct pg_conn;

// The record store in a PostgreSQL database that several benches share. Each reservation holds
// a session-level advisory lock keyed by its record; a reservation whose lock nobody holds
// belongs to a bench whose session ended. A lost connection throws TRecordsUnreachable.
class TPgRecordStore : public TRecordStore
{
  public:
    // How long settling waits for a server that went away, so that a restart loses no result.
    static constexpr int SettleReconnectMs = 30000;

    // Connects; throws TRecordsUnreachable when the server can't be reached.
    explicit TPgRecordStore(const std::string &conninfo);
    ~TPgRecordStore() override;
    TPgRecordStore(const TPgRecordStore &) = delete;
    TPgRecordStore &operator=(const TPgRecordStore &) = delete;

    std::string Description() const override { return description_; }

    // Makes the tables when they are missing; refuses a newer version.
    void CreateTables();

    // Numbers and records the previous form of the tables kept under a profile's file name.
    TOldRecords ReadOldRecords(const std::string &fileName);

  protected:
    TRows Run(const std::string &sql,
              const std::vector<std::optional<std::string>> &values = {}) override;
    void Begin(bool durable) override;
    void Commit() override;
    void Rollback() noexcept override;
    void MakeTables() override;
    bool TablesPresent() override;
    const char *IdType() const override { return "bigserial"; }
    const char *LockRow() const override { return " FOR UPDATE"; }
    void Hold(std::int64_t record) override;
    void Release(std::int64_t record) noexcept override;
    bool Held(std::int64_t record) override;
    void Retrying(const std::function<void()> &work, bool settle) override;

  private:
    [[noreturn]] void Fail(const std::string &reason);
    bool Connected() const;
    // One new attempt when the connection was lost; throws TRecordsUnreachable.
    void Reconnect();

    std::string conninfo_;
    std::string description_;
    pg_conn *connection_ = nullptr;
    bool tablesChecked_ = false;
};

// The statements that make the tables, as `zelvane --create-records --print-sql` prints them.
std::string PgRecordTablesSql();
