#pragma once

#include "job/records/record_store.h"

#include <chrono>

struct sqlite3;

// The record store in one SQLite file; made on first use. Writers wait up to BusyTimeoutMs
// for each other, then give up with "database is locked".
class TSqliteRecordStore : public TRecordStore
{
  public:
    static constexpr int BusyTimeoutMs = 5000;

    // Throws std::runtime_error when the file can't be opened or made.
    explicit TSqliteRecordStore(const std::string &path);
    ~TSqliteRecordStore() override;
    TSqliteRecordStore(const TSqliteRecordStore &) = delete;
    TSqliteRecordStore &operator=(const TSqliteRecordStore &) = delete;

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
    class TStatement;
    class TTransaction;

    void Execute(const char *sql);
    [[noreturn]] void Fail(const std::string &what);
    void CreateTables();
    bool HasReleaseColumn();
    void AddReleaseColumn();
    void SettleAbandoned(const std::string &job, const TSerialRule &rule);
    std::optional<std::uint64_t> ChooseSerial(const std::string &job, const TSerialRule &rule);
    std::int64_t InsertRecord(const std::string &job, const TUploadRecord &record);
    void UpdateRecord(std::int64_t id, const TUploadRecord &record);

    static int WaitForTurn(void *store, int attempt);
    void SwitchToLog();

    std::string path_;
    sqlite3 *db_ = nullptr;
    bool tablesMade_ = false;
    std::chrono::steady_clock::time_point waitingSince_;
};
