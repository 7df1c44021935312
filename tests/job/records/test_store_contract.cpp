// One contract for both record stores: every case runs against an SQLite file on disk and against
// a PostgreSQL server the test starts. No number may reach two boards, and every refusal names
// its cause.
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
std::string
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
std::string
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
// profile names its sequence, so its numbers go on and its records stay together.
TYPED_TEST(StoreContract, AProfileKeepsItsSequenceWhereverItGoes)
{
    this->Profile("line/board.zvp");
    ASSERT_EQ(this->StartSequence("line/board.zvp"), 0) << this->err_.str();
    std::uint64_t serial = 0;
    ASSERT_EQ(this->Upload("line/board.zvp", &serial), 0) << this->err_.str();
    EXPECT_EQ(serial, 100u);

    namespace fs = std::filesystem;
    const TTempDir &w = this->work_;
    const struct {
        const char *Case;
        std::function<void()> Act;
        std::string Now; // the profile's name afterwards
    } cases[] = {
        {"renamed", [&] { fs::rename(w / "line/board.zvp", w / "line/board-2026.zvp"); },
         "line/board-2026.zvp"},
        {"folder moved", [&] { fs::rename(w / "line", w / "line-2026"); },
         "line-2026/board-2026.zvp"},
        {"symbolic link",
         [&] { fs::create_symlink(w / "line-2026/board-2026.zvp", w / "link.zvp"); }, "link.zvp"},
        {"saved under another name",
         [&] {
             TParams params;
             LoadProfile(w / "link.zvp", params);
             SaveProfile(w / "saved-as.zvp", params);
         },
         "saved-as.zvp"},
        {"copied", [&] { fs::copy_file(w / "saved-as.zvp", w / "copy.zvp"); }, "copy.zvp"},
    };
    std::uint64_t expected = 101;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        c.Act();
        ASSERT_EQ(this->Upload(c.Now, &serial), 0) << this->err_.str();
        EXPECT_EQ(serial, expected++);
        EXPECT_EQ(this->Serials(c.Now).size(), expected - 100);
    }
    EXPECT_EQ(this->Serials("copy.zvp"),
              (std::vector<std::string>{"100", "101", "102", "103", "104", "105"}));
}

// Two products whose jobs share a file name, and two rules for one sequence: neither takes
// turns with the other.
TYPED_TEST(StoreContract, SequencesAndRulesNeverMix)
{
    this->Profile("a/board.zvp");
    this->Profile("b/board.zvp", "", "Format=DEC\r\nSize=6\r\nStart=5000\r\n");
    ASSERT_EQ(this->StartSequence("a/board.zvp"), 0) << this->err_.str();
    ASSERT_EQ(this->StartSequence("b/board.zvp"), 0) << this->err_.str();
    std::uint64_t a = 0, b = 0;
    ASSERT_EQ(this->Upload("a/board.zvp", &a), 0);
    ASSERT_EQ(this->Upload("b/board.zvp", &b), 0);
    EXPECT_EQ(a, 100u);
    EXPECT_EQ(b, 5000u);
    ASSERT_EQ(this->Upload("a/board.zvp", &a), 0);
    EXPECT_EQ(a, 101u);

    // b's rule given to a's sequence: refused naming each difference, nothing staged.
    TParams params;
    LoadProfile(this->work_ / "a/board.zvp", params);
    std::filesystem::remove(this->work_ / "zvparam.txt");
    WriteBytes(this->work_ / "a/board.zvp",
               std::regex_replace(ReadBytes(this->work_ / "a/board.zvp"),
                                  std::regex("Format=BE\r\nSize=2\r\nStart=100"),
                                  "Format=DEC\r\nSize=6\r\nStart=5000"));
    EXPECT_EQ(this->Upload("a/board.zvp"), ExitJobRefused);
    for (const char *difference :
         {"Format DEC here, BE in the sequence", "Size 6 here, 2 in the sequence",
          "Start 5000 here, 100 in the sequence"})
        EXPECT_NE(this->err_.str().find(difference), std::string::npos) << this->err_.str();
    EXPECT_TRUE(this->NothingStaged());

    // Changed on purpose, the new rule holds and no number handed out comes again.
    TSerialRule changed = *params.Serial;
    changed.Start = 50;
    changed.Last = 102;
    SetSequenceRule(this->work_ / "a/board.zvp", changed);
    SaveProfile(this->work_ / "a/board.zvp", [&] {
        TParams p = params;
        p.Serial = changed;
        return p;
    }());
    ASSERT_EQ(this->Upload("a/board.zvp", &a), 0) << this->err_.str();
    EXPECT_EQ(a, 102u);
    EXPECT_EQ(this->Upload("a/board.zvp"), ExitJobRefused);
    EXPECT_NE(this->err_.str().find("No serial number is left"), std::string::npos);
}

// A profile copied to a machine or store that never saw its sequence hands out nothing and says
// the two ways on; started there on purpose, it numbers.
TYPED_TEST(StoreContract, AStoreThatNeverSawTheSequenceRefusesIt)
{
    this->Profile("board.zvp", "Sequence=board-1a2b3c\r\n");
    for (const bool check : {false, true}) {
        std::ostringstream out, err;
        const int code =
            check ? RunJobCheck(this->work_ / "board.zvp", TPortTiming(),
                                {this->work_.Path(), this->work_.Path() + "/"}, out, err, false)
                  : this->Upload("board.zvp");
        const std::string said = check ? err.str() : this->err_.str();
        EXPECT_EQ(code, ExitJobRefused) << said;
        EXPECT_NE(said.find("board-1a2b3c were never started"), std::string::npos) << said;
        EXPECT_NE(said.find("Database="), std::string::npos) << said;
        EXPECT_NE(said.find("--start-sequence"), std::string::npos) << said;
    }
    EXPECT_TRUE(this->NothingStaged());
    ASSERT_EQ(this->StartSequence("board.zvp"), 0) << this->err_.str();
    EXPECT_NE(this->out_.str().find("board-1a2b3c started in"), std::string::npos);
    ASSERT_EQ(this->StartSequence("board.zvp"), 0);
    EXPECT_NE(this->out_.str().find("already started"), std::string::npos) << this->out_.str();
    std::uint64_t serial = 0;
    EXPECT_EQ(this->Upload("board.zvp", &serial), 0) << this->err_.str();
    EXPECT_EQ(serial, 100u);
}

// Only a board the loader never wrote to gives its number back under Reuse.
TYPED_TEST(StoreContract, ReuseGivesBackOnlyTheNumberOfAnUntouchedBoard)
{
    const struct {
        const char *Case;
        std::string Loader; // empty: not there, so never started
        int TimeoutMs;
        bool GivenBack;
    } cases[] = {
        {"loader never started", "", 30000, true},
        {"loader refused the job (1)", "exit 1", 30000, true},
        {"loader's bad command line (2)", "exit 2", 30000, true},
        {"loader exit 3", "exit 3", 30000, false},
        {"loader killed", "kill -9 $$", 30000, false},
        {"time limit", "exec sleep 30", 300, false},
    };
    this->Profile("board.zvp", "OnFailure=Reuse\r\n");
    ASSERT_EQ(this->StartSequence("board.zvp"), 0) << this->err_.str();
    std::uint64_t expected = 100;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        if (c.Loader.empty())
            std::filesystem::remove(this->work_ / "ZVSEND");
        else
            this->Loader(c.Loader);
        EXPECT_NE(this->Upload("board.zvp", nullptr, c.TimeoutMs), 0);
        this->Loader("echo loaded");
        std::uint64_t next = 0;
        ASSERT_EQ(this->Upload("board.zvp", &next), 0) << this->err_.str();
        EXPECT_EQ(next, c.GivenBack ? expected : expected + 1);
        expected = next + 1;
    }
}

// A reservation's owner counts as alive while it holds its lock, whatever /proc shows: one in
// another PID namespace keeps its number, and once it is gone its number is settled.
TYPED_TEST(StoreContract, AnOwnerInAnotherPidNamespaceKeepsItsNumber)
{
    const TSerialRule rule = Rule("ns-seq", TSerialRule::Reuse);
    this->store_.Open()->StartSequence(rule);
    std::vector<std::string> unshare = {"--pid", "--fork", "--mount-proc", "--kill-child"};
    if (geteuid() != 0)
        unshare.insert(unshare.begin(), {"--user", "--map-root-user"});
    if (std::system(("unshare " +
                     [&] {
                         std::string args;
                         for (const std::string &arg : unshare)
                             args += arg + " ";
                         return args;
                     }() +
                     "true 2>/dev/null")
                        .c_str()) != 0)
        GTEST_SKIP() << "this machine allows no PID namespace";
    std::vector<std::string> args = unshare;
    for (const std::string &arg :
         {std::string(ZV_RECORD_BENCH), this->store_.Place(), std::string("ns-seq"),
          std::string("bench-ns"), std::string("1"), std::string("0"), std::string("0"),
          std::string("Reuse"), std::string("hold")})
        args.push_back(arg);
    TBench owner(args, "unshare");
    owner.WaitFor("reserved", 1);
    ASSERT_EQ(owner.Values("reserved"), std::vector<std::uint64_t>{1000});

    const auto store = this->store_.Open();
    const TReservation mine = store->Reserve(rule, Begun());
    EXPECT_EQ(mine.Value, 1003u);
    store->Settle(rule, mine, TBoard::Numbered, Begun());
    owner.Kill();
    // Gone before its loader started: its number goes back by the rule. The namespace's
    // processes end a moment after unshare itself; until then the number stays theirs.
    std::uint64_t next = 0;
    for (int tries = 0; tries < 100 && next != 1000; ++tries) {
        const TReservation again = store->Reserve(rule, Begun());
        next = again.Value;
        if (next != 1000) {
            EXPECT_EQ(next, 1006u);
            store->Settle(rule, again, TBoard::Untouched, Begun());
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    EXPECT_EQ(next, 1000u);
    EXPECT_EQ(store->ListRecords("ns-seq", "", "").front().Result,
              "ended without a result: the upload of station bench-ns is gone; number given back");
}

// Tables made before records named their job's release gain the column, once, keeping every
// record; a second store finds them upgraded.
TYPED_TEST(StoreContract, TablesOfTheFormBeforeReleasesAreUpgradedOnce)
{
    const TSerialRule rule = Rule("upgrade-seq", TSerialRule::Burn);
    {
        const auto store = this->store_.Open();
        store->StartSequence(rule);
        store->Settle(rule, store->Reserve(rule, Begun()), TBoard::Numbered, Begun());
    }
    this->store_.Sql("ALTER TABLE zelvane_attempts DROP COLUMN \"release\"; "
                     "UPDATE zelvane_version SET version = 2;");
    std::vector<std::unique_ptr<TRecordStore>> stores;
    for (int i = 0; i < 2; ++i)
        stores.push_back(this->store_.Open());
    for (const auto &store : stores)
        EXPECT_EQ(store->ListRecords("upgrade-seq", "", "").size(), 1u);
    TUploadRecord released = Begun();
    released.Release = "2FD8-E209";
    const TReservation next = stores[1]->Reserve(rule, released);
    stores[1]->Settle(rule, next, TBoard::Numbered, released);
    const std::vector<TUploadRecord> records = stores[0]->ListRecords("upgrade-seq", "", "");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].Release, "");
    EXPECT_EQ(records[1].Release, "2FD8-E209");
}

// Four benches at once, 25 uploads each, every seventh failing: one unbroken sequence, each
// number once, as the records say too.
TYPED_TEST(StoreContract, BenchesAtOnceShareOneSequence)
{
    std::vector<std::unique_ptr<TBench>> benches;
    for (int b = 1; b <= 4; ++b)
        benches.push_back(std::make_unique<TBench>(
            std::vector<std::string>{this->store_.Place(), "board-seq",
                                     "bench-" + std::to_string(b), "25", "0", "7", "Burn"}));
    std::vector<std::uint64_t> reserved;
    for (auto &bench : benches) {
        ASSERT_EQ(bench->Finish(), 0);
        for (const std::uint64_t value : bench->Values("reserved"))
            reserved.push_back(value);
    }
    std::sort(reserved.begin(), reserved.end());
    ASSERT_EQ(reserved.size(), 100u);
    for (std::size_t i = 0; i < reserved.size(); ++i)
        ASSERT_EQ(reserved[i], 1000 + 3 * i) << "a gap or a number given twice";
    const std::vector<TUploadRecord> records =
        this->store_.Open()->ListRecords("board-seq", "", "");
    std::set<std::string> serials, stations;
    for (const TUploadRecord &record : records) {
        serials.insert(record.Serial);
        stations.insert(record.Station);
    }
    EXPECT_EQ(records.size(), 100u);
    EXPECT_EQ(serials.size(), 100u);
    EXPECT_EQ(stations.size(), 4u);
}

// A bench killed while its board is programmed: its number is burned even under Reuse, as its
// board may hold it; its record says so, and no number is done twice.
TYPED_TEST(StoreContract, AKilledBenchGivesNoNumberTwice)
{
    // The first bench programs slowly, so that it is surely killed while its board is loaded
    // however late the kill comes.
    std::vector<std::unique_ptr<TBench>> benches;
    for (int b = 1; b <= 3; ++b)
        benches.push_back(std::make_unique<TBench>(
            std::vector<std::string>{this->store_.Place(), "kill-seq", "bench-" + std::to_string(b),
                                     "20", b == 1 ? "60000" : "20", "4", "Reuse"}));
    benches[0]->WaitFor("reserved", 1);
    const std::uint64_t held = benches[0]->Values("reserved").back();
    benches[0]->Kill();
    std::vector<std::uint64_t> done;
    for (auto &bench : benches) {
        if (bench != benches[0]) {
            ASSERT_EQ(bench->Finish(), 0);
        }
        for (const std::uint64_t value : bench->Values("done"))
            done.push_back(value);
    }
    EXPECT_EQ(std::set<std::uint64_t>(done.begin(), done.end()).size(), done.size());
    EXPECT_EQ(std::count(done.begin(), done.end(), held), 0);
    const std::vector<TUploadRecord> records = this->store_.Open()->ListRecords("kill-seq", "", "");
    const auto killed = std::find_if(records.begin(), records.end(), [&](const auto &record) {
        return record.Serial == std::to_string(held) && record.Result != "running";
    });
    ASSERT_NE(killed, records.end());
    EXPECT_EQ(killed->Result, "ended without a result: the upload of station bench-1 is gone; "
                              "number burned, the loader may have written it");
}

// A profile of the previous form keeps its numbers: the first upload carries them over to a
// sequence of their own, says so once and names it in the profile.
TYPED_TEST(StoreContract, AProfileOfThePreviousFormKeepsItsNumbers)
{
    this->Profile("board.zvp", "OnFailure=Reuse\r\n");
    this->store_.KeepOldForm(ProfileKey(this->work_ / "board.zvp"), 100, 101);
    std::uint64_t serial = 0;
    ASSERT_EQ(this->Upload("board.zvp", &serial), 0) << this->err_.str();
    EXPECT_EQ(serial, 101u); // given back before, by Reuse
    EXPECT_NE(this->err_.str().find("now belong to sequence board-"), std::string::npos)
        << this->err_.str();
    EXPECT_NE(ReadBytes(this->work_ / "board.zvp").find("\r\nSequence=board-"), std::string::npos);
    ASSERT_EQ(this->Upload("board.zvp", &serial), 0) << this->err_.str();
    EXPECT_EQ(serial, 102u);
    EXPECT_EQ(this->err_.str(), "");
    EXPECT_EQ(this->Serials("board.zvp"), (std::vector<std::string>{"100", "101", "101", "102"}));
}

// With a history behind it, every step of an upload finds its rows through an index: the next
// number, the reservation, the sweep for owners gone, loading and settling, and the record of
// an attempt that reserved nothing.
TYPED_TEST(StoreContract, UploadsFindTheirRowsThroughIndexes)
{
    const TSerialRule rule = Rule("history-seq", TSerialRule::Reuse);
    this->store_.Open()->StartSequence(rule);
    this->store_.Fill("history-seq", 3000);
    typename TypeParam::TExplainedStore store(this->store_.Place());

    ASSERT_TRUE(store.NextSerial(rule));
    const TReservation done = store.Reserve(rule, Begun());
    store.StartLoading(rule, done);
    store.Settle(rule, done, TBoard::Numbered, Begun());
    // Given back, then taken again.
    store.Settle(rule, store.Reserve(rule, Begun()), TBoard::Untouched, Begun());
    const TReservation again = store.Reserve(rule, Begun());
    store.Settle(rule, again, TBoard::Numbered, Begun());
    // Left by an upload that ended without settling, then settled by the next reservation.
    {
        const std::unique_ptr<TRecordStore> gone = this->store_.Open();
        gone->StartLoading(rule, gone->Reserve(rule, Begun()));
    }
    store.Settle(rule, store.Reserve(rule, Begun()), TBoard::Numbered, Begun());
    store.AddRecord(rule.Sequence, Begun());
    EXPECT_FALSE(store.CarriedSequence("/old/board.zvp"));

    for (const std::string &scan : store.Scans)
        ADD_FAILURE() << scan;
}

// --records writes a long history row by row as it reads it, the same as the store keeps it:
// every field of every record, in order, across the batches a server hands it in.
TYPED_TEST(StoreContract, ALongListingWritesEveryRecordAsKept)
{
    this->Profile("board.zvp", "Sequence=long-seq\r\n");
    ASSERT_EQ(this->StartSequence("board.zvp"), 0) << this->err_.str();
    this->store_.Fill("long-seq", 2500);
    ASSERT_EQ(this->Upload("board.zvp"), 0) << this->err_.str();

    std::string columns;
    for (const TRecordColumn &column : RecordColumns())
        columns += std::string(columns.empty() ? "" : ", ") + "\"" + column.Name + "\"";
    std::string expected;
    for (const TRecordColumn &column : RecordColumns())
        expected += std::string(expected.empty() ? "" : ",") + column.Name;
    expected += "\r\n";
    const std::vector<std::vector<std::string>> kept = this->store_.Kept("long-seq", columns);
    ASSERT_EQ(kept.size(), 2501u);
    for (const std::vector<std::string> &row : kept) {
        ASSERT_EQ(row.size(), RecordColumns().size());
        for (std::size_t c = 0; c < row.size(); ++c) {
            const bool quoted = row[c].find_first_of(",\"\r\n") != std::string::npos;
            expected += (c ? "," : "") + std::string(quoted ? "\"" : "") +
                        std::regex_replace(row[c], std::regex("\""), "\"\"") + (quoted ? "\"" : "");
        }
        expected += "\r\n";
    }

    std::ostringstream out, err;
    ASSERT_EQ(PrintRecords(this->work_ / "board.zvp", "", out, err), 0) << err.str();
    const std::string listed = out.str();
    const std::size_t at = std::size_t(
        std::mismatch(listed.begin(), listed.end(), expected.begin(), expected.end()).first -
        listed.begin());
    const std::size_t from = at - std::min<std::size_t>(at, 200);
    EXPECT_EQ(listed.substr(from, 400), expected.substr(from, 400)) << "differs at byte " << at;
    EXPECT_EQ(listed.size(), expected.size());
}

// Tables made by an earlier program, without the indexes, get them at the first upload and
// keep their numbers; the indexes change no version, so earlier programs go on using them.
TYPED_TEST(StoreContract, TablesOfAnEarlierProgramGetTheIndexes)
{
    const TSerialRule rule = Rule("early-seq", TSerialRule::Burn);
    {
        const std::unique_ptr<TRecordStore> store = this->store_.Open();
        store->StartSequence(rule);
        store->Settle(rule, store->Reserve(rule, Begun()), TBoard::Numbered, Begun());
    }
    for (const std::string &name : RecordIndexNames())
        this->store_.Sql("DROP INDEX " + name);
    const std::unique_ptr<TRecordStore> store = this->store_.Open();
    EXPECT_EQ(store->Reserve(rule, Begun()).Value, 1003u);
    std::string names;
    for (const std::string &name : RecordIndexNames())
        names += (names.empty() ? "'" : ", '") + name + "'";
    EXPECT_EQ(this->store_.Sql(
                  std::is_same_v<TypeParam, TSqliteStore>
                      ? "SELECT count(*) FROM sqlite_master WHERE name IN (" + names + ")"
                      : "SELECT count(*) FROM pg_indexes WHERE indexname IN (" + names + ")"),
              std::to_string(RecordIndexNames().size()));
    EXPECT_EQ(this->store_.Sql("SELECT version FROM zelvane_version"),
              std::to_string(TRecordStore::SchemaVersion));
}

} // namespace
