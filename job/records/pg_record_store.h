#pragma once

#include "job/records/record_store.h"

#include <chrono>

struct pg_conn;
struct pg_result;

// The record store in a PostgreSQL database that several benches share, reached through a
// connection service of the bench's own. Each reservation holds a session-level advisory lock
// keyed by its record; a reservation whose lock nobody holds belongs to a bench whose session
// ended. Every step (one public call) ends within WaitLimitMs: a server that went away or stopped
// answering, or a row another session holds that long, throws TRecordsUnreachable.
class TPgRecordStore : public TRecordStore
{
  public:
    // The longest any step waits, connecting, for a row or for an answer.
    static constexpr int WaitLimitMs = 30000;
    // A wait longer than this is told through the wait hooks.
    static constexpr int QuietMs = 1000;
    // The schema the tables live in, whatever the connection's search_path says.
    static constexpr const char *Schema = "public";

    // Checks the service name as a profile's Database= is checked; connects on first use.
    explicit TPgRecordStore(const std::string &service);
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
    void Stream(const std::string &sql, const std::vector<std::optional<std::string>> &values,
                const std::function<void(const TRow &)> &take) override;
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
    bool IndexesPresent();
    bool Connected() const;
    void Connect();
    void Drop() noexcept;
    // Waits until the connection can be read (or written), within the step's limit.
    void Await(bool write);
    void Say(const std::string &what);
    [[noreturn]] void FailConnect();
    [[noreturn]] void FailStatement(const pg_result *result);

    std::string service_;
    std::string description_;
    pg_conn *connection_ = nullptr;
    bool tablesChecked_ = false; // present, of a version this program knows
    bool tablesMade_ = false;    // and with every index
    std::chrono::steady_clock::time_point deadline_;
    int depth_ = 0;           // Retrying within Retrying keeps the outer step's limit
    std::string told_;        // what this step's wait was said to be for
    std::string failedState_; // SQLSTATE of the last statement that failed
    bool stopped_ = false;    // this step's wait was ended by a stop request
};

// The statements that make the tables, as `zelvane --create-records --print-sql` prints them.
std::string PgRecordTablesSql();

// sql with the store's tables named in their schema ("zelvane_numbers" becomes
// "public.zelvane_numbers"), index names left alone.
std::string SchemaQualified(const std::string &sql);
