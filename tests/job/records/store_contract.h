#pragma once

// The stores both cases run against, and the fixture of the stores' contract: an SQLite file on
// disk and a PostgreSQL server the test starts.
#include "job/batch_upload.h"
#include "job/exit_codes.h"
#include "job/open_record_store.h"
#include "job/profile.h"
#include "job/records/pg_record_store.h"
#include "job/records/sqlite_record_store.h"
#include "pg_server.h"
#include "record_bench.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace
{

// A statement that reads the attempts or the numbers, as the store runs it.
bool ReadsHistory(const std::string &sql)
{
    const bool query = sql.rfind("SELECT", 0) == 0 || sql.rfind("UPDATE", 0) == 0 ||
                       sql.rfind("INSERT", 0) == 0 || sql.rfind("DELETE", 0) == 0;
    return query && (sql.find("zelvane_attempts") != std::string::npos ||
                     sql.find("zelvane_numbers") != std::string::npos);
}

// The store, asking the database before each statement that reads the attempts or numbers how
// it will find their rows; every statement that would read through either table (or sort what
// it found) lands in Scans with its plan.
template <typename TBase> class TExplained : public TBase
{
  public:
    explicit TExplained(const std::string &place) : TBase(place), Place(place) {}
    const std::string Place;
    std::vector<std::string> Scans;

  protected:
    typename TBase::TRows Run(const std::string &sql,
                              const std::vector<std::optional<std::string>> &values) override
    {
        if (ReadsHistory(sql))
            if (const std::string scan = ScanIn(sql, values); !scan.empty())
                Scans.push_back(sql + "\n  " + scan);
        return TBase::Run(sql, values);
    }

  private:
    std::string ScanIn(const std::string &sql,
                       const std::vector<std::optional<std::string>> &values);
};

// The virtual machine steps SQLite takes to run a query to its end, on a connection of its own.
long QuerySteps(const std::string &path, const std::string &sql,
                const std::vector<std::optional<std::string>> &values)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int at =
            sqlite3_bind_parameter_index(statement, ("$" + std::to_string(i + 1)).c_str());
        if (at && values[i])
            sqlite3_bind_text(statement, at, values[i]->c_str(), -1, SQLITE_TRANSIENT);
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
    }
    const long steps = sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_VM_STEP, 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return steps;
}

// SQLite plans without statistics, as the store never gathers them: each step must SEARCH an
// index, and a query must not take the steps of reading the history (a SEARCH by the sequence
// alone does).
template <>
inline std::string
TExplained<TSqliteRecordStore>::ScanIn(const std::string &sql,
                                       const std::vector<std::optional<std::string>> &values)
{
    const TRows plan = TSqliteRecordStore::Run("EXPLAIN QUERY PLAN " + sql, values);
    for (std::size_t row = 0; row < plan.Rows.size(); ++row) {
        const std::string step = plan.Text(row, 3);
        if (step.rfind("SEARCH", 0) != 0)
            return step;
    }
    if (sql.rfind("SELECT", 0) == 0)
        if (const long steps = QuerySteps(Place, sql, values); steps > 500)
            return std::to_string(steps) + " steps";
    return "";
}

// PostgreSQL plans by the statistics of the tables as they are: no Seq Scan of either table, and
// no plan that costs what reading the history would.
template <>
inline std::string
TExplained<TPgRecordStore>::ScanIn(const std::string &sql,
                                   const std::vector<std::optional<std::string>> &values)
{
    const nlohmann::json plan = nlohmann::json::parse(
        TPgRecordStore::Run("EXPLAIN (FORMAT JSON) " + sql, values).Text(0, 0));
    std::string scans;
    const std::function<void(const nlohmann::json &)> walk = [&](const nlohmann::json &node) {
        const std::string relation = node.value("Relation Name", "");
        if (node.value("Node Type", "") == "Seq Scan" &&
            (relation == "zelvane_attempts" || relation == "zelvane_numbers"))
            scans += "Seq Scan on " + relation + " ";
        for (const nlohmann::json &below : node.value("Plans", nlohmann::json::array()))
            walk(below);
    };
    walk(plan.at(0).at("Plan"));
    // An index scan by the sequence alone, filtered, costs as much as reading the history.
    const double cost = plan.at(0).at("Plan").value("Total Cost", 0.0);
    if (cost > 30)
        scans += "estimated cost " + std::to_string(cost);
    return scans;
}

// The rows a database's own shell prints, fields ended by 0x1F and rows by 0x1E.
std::vector<std::vector<std::string>> SplitRows(const std::string &command)
{
    FILE *out = popen(command.c_str(), "r");
    std::string text;
    char buffer[65536];
    for (std::size_t n; out && (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
        text.append(buffer, n);
    if (!out || pclose(out) != 0)
        throw std::runtime_error(command + " failed");
    // psql ends its last row with a line end rather than the separator.
    if (!text.empty() && text.back() == '\n')
        text.back() = '\x1E';
    std::vector<std::vector<std::string>> rows;
    std::size_t from = 0;
    for (std::size_t end = text.find('\x1E'); end != std::string::npos;
         from = end + 1, end = text.find('\x1E', from)) {
        std::vector<std::string> fields;
        std::stringstream row(text.substr(from, end - from));
        for (std::string field; std::getline(row, field, '\x1F');)
            fields.push_back(field);
        rows.push_back(fields);
    }
    return rows;
}

std::string FillCommand(const std::string &dialect, const std::string &sequence, int count)
{
    return std::string("bash ") + ZV_FILL_RECORDS + " " + dialect + " " + sequence + " " +
           std::to_string(count);
}

// The embedded store: a file on a local disk.
struct TSqliteStore {
    TTempDir Dir;
    std::string Place() const { return Dir / "records.db"; }
    std::unique_ptr<TRecordStore> Open() const
    {
        return std::make_unique<TSqliteRecordStore>(Place());
    }
    using TExplainedStore = TExplained<TSqliteRecordStore>;
    // The first column of the first row of sql's result, or "" for none.
    std::string Sql(const std::string &sql) const
    {
        const std::vector<std::vector<std::string>> rows =
            SplitRows("sqlite3 -list -separator \"$(printf '\\037')\" -newline \"$(printf "
                      "'\\036')\" '" +
                      Place() + "' '" + std::regex_replace(sql, std::regex("'"), "'\\''") + "'");
        return rows.empty() || rows[0].empty() ? "" : rows[0][0];
    }
    // count done uploads of sequence, written by SQL.
    void Fill(const std::string &sequence, int count) const
    {
        ASSERT_EQ(
            std::system(
                (FillCommand("sqlite", sequence, count) + " | sqlite3 '" + Place() + "'").c_str()),
            0);
    }
    // The records of sequence as they are kept, oldest first, read by SQLite's own shell.
    std::vector<std::vector<std::string>> Kept(const std::string &sequence,
                                               const std::string &columns) const
    {
        return SplitRows(
            "sqlite3 -list -separator \"$(printf '\\037')\" -newline \"$(printf "
            "'\\036')\" '" +
            Place() + "' \"SELECT " + std::regex_replace(columns, std::regex("\""), "\\\"") +
            " FROM zelvane_attempts WHERE sequence = '" + sequence + "' ORDER BY start_utc, id\"");
    }
    // The [Serial] key that puts a profile's numbers here.
    std::string ProfileKey() const { return "Store=" + Place() + "\r\n"; }
    // Numbers and records of the previous form, kept beside profile under its path.
    void KeepOldForm(const std::string &profile, std::uint64_t used, std::uint64_t given) const
    {
        std::filesystem::path old(profile);
        old.replace_extension(".records.db");
        const std::string sql =
            "CREATE TABLE records (id INTEGER PRIMARY KEY, job TEXT NOT NULL, start_utc TEXT, "
            "duration_ms INTEGER, station TEXT, user TEXT, profile TEXT, device TEXT, "
            "option_bytes TEXT, port TEXT, serial TEXT, serial_bytes TEXT, flash_crc32_of TEXT, "
            "flash_crc32 TEXT, flash_sum TEXT, eeprom_crc32_of TEXT, eeprom_crc32 TEXT, "
            "eeprom_sum TEXT, result TEXT);"
            "CREATE TABLE serials (job TEXT NOT NULL, value TEXT NOT NULL, state TEXT NOT NULL, "
            "owner_pid INTEGER, owner TEXT, record INTEGER, PRIMARY KEY (job, value));"
            "INSERT INTO records (id, job, start_utc, duration_ms, serial, result) VALUES "
            "(1, '" +
            profile + "', '2026-01-01T00:00:00.000Z', 5, '" + std::to_string(used) +
            "', 'done'), (2, '" + profile + "', '2026-01-01T00:00:01.000Z', 5, '" +
            std::to_string(given) +
            "', 'loader exit 1');"
            "INSERT INTO serials VALUES ('" +
            profile + "', printf('%020d', " + std::to_string(used) + "), 'used', 0, '', 1), ('" +
            profile + "', printf('%020d', " + std::to_string(given) + "), 'free', 0, '', 2);";
        ASSERT_EQ(std::system(("sqlite3 '" + old.string() + "' \"" + sql + "\"").c_str()), 0);
    }
};

// The shared store: a database on a server of the test's own.
struct TPgStore {
    TPgServer Server{ZV_PG_SERVER};
    std::string Place() const { return Server.Service(); }
    std::unique_ptr<TRecordStore> Open() const { return std::make_unique<TPgRecordStore>(Place()); }
    using TExplainedStore = TExplained<TPgRecordStore>;
    std::string Sql(const std::string &sql) const { return Server.Query(sql); }
    // count done uploads of sequence, written by SQL, and the tables' statistics gathered.
    void Fill(const std::string &sequence, int count) const
    {
        ASSERT_EQ(std::system((FillCommand("postgresql", sequence, count) +
                               " | psql -q -v ON_ERROR_STOP=1 service=zvtest >/dev/null")
                                  .c_str()),
                  0);
    }
    // The records of sequence as they are kept, oldest first, read by psql.
    std::vector<std::vector<std::string>> Kept(const std::string &sequence,
                                               const std::string &columns) const
    {
        return SplitRows("psql -X -A -t -F \"$(printf '\\037')\" -R \"$(printf '\\036')\" "
                         "service=zvtest -c \"SELECT " +
                         std::regex_replace(columns, std::regex("\""), "\\\"") +
                         " FROM zelvane_attempts WHERE sequence = '" + sequence +
                         "' ORDER BY start_utc, id\"");
    }
    std::string ProfileKey() const { return "Database=" + Place() + "\r\n"; }
    // The previous form of the tables, keyed by the profile's file name.
    void KeepOldForm(const std::string &profile, std::uint64_t used, std::uint64_t given) const
    {
        const std::string job = std::filesystem::path(profile).filename().string();
        Server.Query(
            "CREATE TABLE zelvane_version (version integer NOT NULL);"
            "INSERT INTO zelvane_version VALUES (1);"
            "CREATE TABLE zelvane_records (id bigserial PRIMARY KEY, job text NOT NULL, "
            "start_utc text NOT NULL, duration_ms bigint NOT NULL, station text NOT NULL, "
            "user_name text NOT NULL, profile text NOT NULL, device text NOT NULL, option_bytes "
            "text NOT NULL, port text NOT NULL, serial text NOT NULL, serial_bytes text NOT NULL, "
            "flash_crc32_of text NOT NULL, flash_crc32 text NOT NULL, flash_sum text NOT NULL, "
            "eeprom_crc32_of text NOT NULL, eeprom_crc32 text NOT NULL, eeprom_sum text NOT NULL, "
            "result text NOT NULL);"
            "CREATE TABLE zelvane_serials (job text NOT NULL, value numeric(20, 0) NOT NULL, "
            "state text NOT NULL, record bigint NOT NULL, loading boolean NOT NULL DEFAULT false, "
            "PRIMARY KEY (job, value));"
            "INSERT INTO zelvane_records VALUES (1, '" +
            job +
            "', '2026-01-01T00:00:00.000Z', 5, "
            "'', '', '', '', '', '', '" +
            std::to_string(used) +
            "', '', '', '', '', '', '', '', "
            "'done'), (2, '" +
            job + "', '2026-01-01T00:00:01.000Z', 5, '', '', '', '', '', '', '" +
            std::to_string(given) +
            "', '', '', '', '', '', '', '', 'loader exit 1');"
            "INSERT INTO zelvane_serials VALUES ('" +
            job + "', " + std::to_string(used) + ", 'used', 1, false), ('" + job + "', " +
            std::to_string(given) + ", 'free', 2, false);");
    }
};

TSerialRule Rule(const std::string &sequence, TSerialRule::TOnFailure onFailure)
{
    // As record_bench numbers.
    TSerialRule rule;
    rule.Start = 1000;
    rule.Step = 3;
    rule.OnFailure = onFailure;
    rule.Sequence = sequence;
    return rule;
}

TUploadRecord Begun()
{
    TUploadRecord record;
    record.StartUtc = UtcNow();
    record.Station = "bench-0";
    return record;
}

template <typename TStore> class StoreContract : public testing::Test
{
  protected:
    void SetUp() override
    {
        WriteBytes(work_ / "devices.ini", "[ST7FLITE09]\r\nFlashSize=8192\r\nEEPROMSize=128\r\n");
        WriteBytes(work_ / "blink.s19", "S107E000AABBCCDD0A\r\n");
        Loader("echo loaded");
    }

    void Loader(const std::string &script)
    {
        WriteBytes(work_ / "ZVSEND", "#!/bin/sh\n" + script + "\n");
        chmod((work_ / "ZVSEND").c_str(), 0755);
    }

    // A profile of the example job numbering boards in EEPROM (by default from 100, two bytes
    // big-endian), kept in the store.
    void Profile(const std::string &name, const std::string &serialKeys = "",
                 const std::string &format = "Format=BE\r\nSize=2\r\nStart=100\r\n")
    {
        std::filesystem::create_directories(std::filesystem::path(work_ / name).parent_path());
        WriteBytes(work_ / name,
                   "[Details]\r\nDeviceName=ST7FLITE09\r\nFlashFile=" + (work_ / "blink.s19") +
                       "\r\nEEPROMFile=\r\nOptionBytes=64749\r\n[Other]\r\nNote=mine"
                       "\r\n[Serial]\r\nMemory=EEPROM\r\nAddress=0x1000\r\n" +
                       format + serialKeys + store_.ProfileKey());
    }

    // Uploads the profile; its exit code, its serial in serial (0 for none).
    int Upload(const std::string &name, std::uint64_t *serial = nullptr, int timeoutMs = 30000)
    {
        out_.str("");
        err_.str("");
        const int code = RunBatchUpload(work_ / name, TPortTiming(),
                                        {work_.Path(), work_.Path() + "/"}, out_, err_, timeoutMs);
        std::smatch found;
        const std::string text = out_.str();
        if (serial)
            *serial = std::regex_search(text, found, std::regex("Serial: (\\d+),"))
                          ? std::stoull(found[1])
                          : 0;
        return code;
    }

    int StartSequence(const std::string &name)
    {
        out_.str("");
        err_.str("");
        return ::StartSequence(work_ / name, out_, err_);
    }

    std::vector<std::string> Serials(const std::string &name)
    {
        TParams params;
        LoadProfile(work_ / name, params);
        std::vector<std::string> serials;
        for (const TUploadRecord &record : JobRecords(work_ / name, &*params.Serial, ""))
            serials.push_back(record.Serial);
        return serials;
    }

    bool NothingStaged() const { return !std::filesystem::exists(work_ / "zvparam.txt"); }

    TStore store_;
    TTempDir work_;
    TWorkingDir inWork_{work_.Path()};
    std::ostringstream out_, err_;
};

struct TStoreNames {
    template <typename T> static std::string GetName(int)
    {
        return std::is_same_v<T, TSqliteStore> ? "SQLite" : "PostgreSQL";
    }
};
using TStores = testing::Types<TSqliteStore, TPgStore>;
TYPED_TEST_SUITE(StoreContract, TStores, TStoreNames);

// Renamed, moved, reached through a symbolic link, saved under another name or copied: the

} // namespace
