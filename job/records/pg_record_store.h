#pragma once

#include "job/records/record_store.h"

struct pg_conn;

// The record store in a PostgreSQL database that several benches share. Each reservation holds
// a session-level advisory lock keyed by its record; a reservation whose lock nobody holds
// belongs to a bench whose session ended. A lost connection throws TRecordsUnreachable.
class TPgRecordStore : public TRecordStore
{
  public:
    // The version of the tables this program writes; a database with a newer one is refused.
    static constexpr int SchemaVersion = 2;
    // How long settling waits for a server that went away, so that a restart loses no result.
    static constexpr int SettleReconnectMs = 30000;

    // Connects; throws TRecordsUnreachable when the server can't be reached.
    explicit TPgRecordStore(const std::string &conninfo);
    ~TPgRecordStore() override;
    TPgRecordStore(const TPgRecordStore &) = delete;
    TPgRecordStore &operator=(const TPgRecordStore &) = delete;

    // Makes the tables when they are missing; refuses a newer version.
    void CreateTables();

    TReservation Reserve(const std::string &job, const TSerialRule &rule, const TOwner &owner,
                         const TUploadRecord &begun) override;
    void StartLoading(const std::string &job, const TReservation &reservation) override;
    void Settle(const std::string &job, const TSerialRule &rule, const TReservation &reservation,
                bool succeeded, const TUploadRecord &finished) override;
    void AddRecord(const std::string &job, const TUploadRecord &record) override;
    std::vector<TUploadRecord> ListRecords(const std::string &job,
                                           const std::string &sinceUtc) override;
    std::optional<std::uint64_t> NextSerial(const std::string &job,
                                            const TSerialRule &rule) override;

  private:
    class TResult;
    class TTransaction;
    friend class TTransaction;

    template <typename TAction> auto OnceMore(TAction action);
    TReservation ReserveOnce(const std::string &job, const TSerialRule &rule,
                             const TUploadRecord &begun);
    TResult Run(const std::string &sql, const std::vector<std::string> &values = {});
    [[noreturn]] void Fail(const std::string &reason);
    bool Connected() const;
    // One new attempt when the connection was lost; throws TRecordsUnreachable.
    void Reconnect();
    // False when the tables are missing; throws for a newer version.
    bool TablesPresent();
    void SettleAbandoned(const std::string &job, const TSerialRule &rule);
    std::optional<std::uint64_t> ChooseSerial(const std::string &job, const TSerialRule &rule);
    std::string InsertRecord(const std::string &job, const TUploadRecord &record);
    void SettleOnce(const std::string &job, const TSerialRule &rule,
                    const TReservation &reservation, bool succeeded, const TUploadRecord &finished);

    std::string conninfo_;
    std::string description_;
    pg_conn *connection_ = nullptr;
    bool tablesChecked_ = false;
};

// The statements that make the tables, as `zelvane --create-records --print-sql` prints them.
std::string PgRecordTablesSql();
