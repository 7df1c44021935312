#include "job/records/libpq_loader.h"
#include "job/records/pg_record_store.h"
#include "job/records/records_database.h"
#include "job/records/sqlite_record_store.h"
#include "job/serial.h"
#include "pg_server.h"
#include "platform/ini.h"
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <csignal>
#include <dlfcn.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace
{

// One record_bench process; its lines are read as they come.
class TBench
{
  public:
    TBench(const std::vector<std::string> &args)
    {
        int fds[2];
        if (pipe(fds) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<std::string> all = {ZV_RECORD_BENCH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (std::string &arg : all)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, ZV_RECORD_BENCH, &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("record_bench did not start");
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out_ = fdopen(fds[0], "r");
    }
    ~TBench()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        fclose(out_);
    }
    TBench(const TBench &) = delete;
    TBench &operator=(const TBench &) = delete;

    // The next line, or "" at the end.
    std::string ReadLine()
    {
        char line[256];
        if (!std::fgets(line, sizeof line, out_))
            return "";
        std::string text = line;
        text.erase(text.find_last_not_of('\n') + 1);
        lines_.push_back(text);
        return text;
    }
    // Reads until the n-th line starting with word.
    void WaitFor(const std::string &word, int n)
    {
        for (std::string line = ReadLine(); !line.empty(); line = ReadLine())
            if (line.rfind(word + " ", 0) == 0 && --n == 0)
                return;
        FAIL() << "record_bench ended before " << n << " more \"" << word << "\"";
    }
    // Every line to the end; the exit status as waitpid gives it.
    int Finish()
    {
        while (!ReadLine().empty()) {
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
        return status;
    }
    void Kill()
    {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }
    // The values after word, in order.
    std::vector<std::uint64_t> Values(const std::string &word) const
    {
        std::vector<std::uint64_t> values;
        for (const std::string &line : lines_)
            if (line.rfind(word + " ", 0) == 0)
                values.push_back(std::stoull(line.substr(word.size() + 1)));
        return values;
    }

  private:
    pid_t pid_ = 0;
    FILE *out_ = nullptr;
    std::vector<std::string> lines_;
};

// The rule record_bench numbers by: 1000, 1003, 1006, ...
constexpr std::uint64_t Start = 1000, Step = 3;

std::vector<std::unique_ptr<TBench>> StartBenches(const std::string &store, int benches,
                                                  int uploads, int uploadMs, int failEvery,
                                                  const char *onFailure)
{
    std::vector<std::unique_ptr<TBench>> started;
    for (int b = 1; b <= benches; ++b)
        started.push_back(std::make_unique<TBench>(std::vector<std::string>{
            store, "board.zvp", "bench-" + std::to_string(b), std::to_string(uploads),
            std::to_string(uploadMs), std::to_string(failEvery), onFailure}));
    return started;
}

std::vector<std::uint64_t> AllValues(const std::vector<std::unique_ptr<TBench>> &benches,
                                     const std::string &word)
{
    std::vector<std::uint64_t> all;
    for (const auto &bench : benches) {
        const std::vector<std::uint64_t> values = bench->Values(word);
        all.insert(all.end(), values.begin(), values.end());
    }
    std::sort(all.begin(), all.end());
    return all;
}

// Every number handed out once, as the records say too.
void ExpectOneSequence(TRecordStore &store, const std::vector<std::uint64_t> &reserved,
                       std::size_t stations)
{
    for (std::size_t i = 0; i < reserved.size(); ++i)
        ASSERT_EQ(reserved[i], Start + Step * i) << "a gap or a number given twice";
    const std::vector<TUploadRecord> records = store.ListRecords("board.zvp", "");
    ASSERT_EQ(records.size(), reserved.size());
    std::set<std::string> serials, benches;
    for (const TUploadRecord &record : records) {
        serials.insert(record.Serial);
        benches.insert(record.Station);
        EXPECT_TRUE(record.Result == "done" || record.Result == "loader exit 1") << record.Result;
    }
    EXPECT_EQ(serials.size(), reserved.size());
    EXPECT_EQ(benches.size(), stations);
}

class PgRecords : public ::testing::Test
{
  protected:
    TPgServer server_{ZV_PG_SERVER};
};

} // namespace

// Jobs with the embedded database, and the wizard's start, never load libpq.
TEST(RecordsDatabase, LibpqIsOpenedOnFirstUseOnly)
{
    EXPECT_EQ(dlopen("libpq.so.5", RTLD_LAZY | RTLD_NOLOAD), nullptr);
    EXPECT_EQ(DatabaseDescription("dbname=production host=bench-server"),
              "database production on bench-server");
    EXPECT_NE(dlopen("libpq.so.5", RTLD_LAZY | RTLD_NOLOAD), nullptr);
}

TEST(RecordsDatabase, ProfileSettingsAreReadByLibpqAndKeepNoPassword)
{
    struct TCase {
        std::string Value;
        bool Accepted;
        std::string Hint; // in the refusal
    };
    const TCase cases[] = {
        {"postgresql://bench-server/production", true, ""},
        {"host=/run/postgresql dbname=line", true, ""},
        {"service=line", true, ""},
        {"host=server dbname=line password=S3cr3t-x", false, ".pgpass"},
        {"postgresql://ops:S3cr3t-x@bench-server/production", false, ".pgpass"},
        {"postgresql://bench-server/production?password=S3cr3t-x", false, ".pgpass"},
        {"host=server dbname='S3cr3t-x", false, "libpq"},
        {"postgresql://ops:S3cr3t-x%zz@server/", false, "libpq"},
    };
    TTempDir dir;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Value);
        WriteBytes(dir / "job.zvp", "[Serial]\r\nDatabase=" + c.Value + "\r\n");
        TIniFile ini(dir / "job.zvp");
        if (c.Accepted) {
            EXPECT_EQ(ReadRecordsDatabase(ini), c.Value);
            continue;
        }
        try {
            ReadRecordsDatabase(ini);
            ADD_FAILURE() << "accepted";
        } catch (const TSerialError &error) {
            EXPECT_EQ(error.Key(), "Database");
            EXPECT_NE(std::string(error.what()).find(c.Hint), std::string::npos) << error.what();
            EXPECT_EQ(std::string(error.what()).find("S3cr3t"), std::string::npos) << error.what();
        }
    }
    WriteBytes(dir / "job.zvp", "[Serial]\r\nFormat=BE\r\n");
    EXPECT_EQ(ReadRecordsDatabase(TIniFile(dir / "job.zvp")), std::nullopt);
}

// Four benches at once, 25 uploads each, every seventh failing and burning its number.
TEST_F(PgRecords, BenchesAtOnceShareOneSequence)
{
    auto benches = StartBenches(server_.Conninfo(), 4, 25, 0, 7, "Burn");
    for (auto &bench : benches)
        ASSERT_EQ(bench->Finish(), 0);
    TPgRecordStore store(server_.Conninfo());
    ExpectOneSequence(store, AllValues(benches, "reserved"), 4);
    EXPECT_EQ(AllValues(benches, "failed").size(), 4u * 3);
    EXPECT_EQ(server_.Query("SELECT count(*) FROM zelvane_serials WHERE state = 'used'"), "88");
}

TEST(SqliteRecords, BenchesAtOnceShareOneSequence)
{
    TTempDir dir;
    auto benches = StartBenches(dir / "board.records.db", 4, 25, 0, 7, "Burn");
    for (auto &bench : benches)
        ASSERT_EQ(bench->Finish(), 0);
    TSqliteRecordStore store(dir / "board.records.db");
    ExpectOneSequence(store, AllValues(benches, "reserved"), 4);
}

// A bench killed while its board is programmed: its number is burned, even where failures give
// numbers back, as its board may hold it; its record says so.
TEST_F(PgRecords, KilledBenchLosesNoRecordAndGivesNoNumberTwice)
{
    auto benches = StartBenches(server_.Conninfo(), 3, 20, 20, 4, "Reuse");
    benches[0]->WaitFor("reserved", 6);
    const std::uint64_t held = benches[0]->Values("reserved").back();
    benches[0]->Kill();
    for (std::size_t b = 1; b < benches.size(); ++b)
        ASSERT_EQ(benches[b]->Finish(), 0);

    const std::vector<std::uint64_t> done = AllValues(benches, "done");
    EXPECT_EQ(std::set<std::uint64_t>(done.begin(), done.end()).size(), done.size());
    EXPECT_EQ(std::count(done.begin(), done.end(), held), 0);
    EXPECT_EQ(
        server_.Query("SELECT state FROM zelvane_serials WHERE value = " + std::to_string(held)),
        "burned");
    EXPECT_EQ(server_.Query("SELECT count(*) FROM zelvane_serials WHERE state = 'reserved'"), "0");
    EXPECT_EQ(server_.Query("SELECT count(*) FROM zelvane_records"),
              std::to_string(AllValues(benches, "reserved").size()));
    TPgRecordStore store(server_.Conninfo());
    const std::vector<TUploadRecord> records = store.ListRecords("board.zvp", "");
    const auto killed = std::find_if(records.begin(), records.end(), [](const auto &record) {
        return record.Result.rfind("ended without a result", 0) == 0;
    });
    ASSERT_NE(killed, records.end());
    EXPECT_EQ(killed->Serial, std::to_string(held));
    EXPECT_EQ(killed->Result,
              "ended without a result: the session of station bench-1 ended; number burned");
}

// The server stopped and started again while four benches upload: uploads wait for it, results
// of boards already programmed are written when it is back.
TEST_F(PgRecords, ServerRestartLosesNoRecordAndGivesNoNumberTwice)
{
    auto benches = StartBenches(server_.Conninfo(), 4, 25, 20, 7, "Burn");
    benches[0]->WaitFor("reserved", 8);
    server_.Stop();
    EXPECT_THROW(TPgRecordStore(server_.Conninfo()).NextSerial("board.zvp", TSerialRule()),
                 TRecordsUnreachable);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    server_.Start();
    for (auto &bench : benches)
        ASSERT_EQ(bench->Finish(), 0);
    EXPECT_TRUE(AllValues(benches, "unsettled").empty());
    EXPECT_EQ(AllValues(benches, "done").size() + AllValues(benches, "failed").size(), 100u);

    // A reservation whose answer was lost with the server is burned by the next upload.
    ASSERT_EQ(StartBenches(server_.Conninfo(), 1, 1, 0, 0, "Burn")[0]->Finish(), 0);
    EXPECT_EQ(server_.Query("SELECT count(*) FROM zelvane_serials WHERE state = 'reserved'"), "0");
    EXPECT_EQ(server_.Query("SELECT count(DISTINCT serial) = count(*) FROM zelvane_records"), "t");
    TPgRecordStore store(server_.Conninfo());
    std::map<std::string, std::string> results;
    for (const TUploadRecord &record : store.ListRecords("board.zvp", ""))
        results[record.Serial] = record.Result;
    for (const std::uint64_t value : AllValues(benches, "done"))
        EXPECT_EQ(results[std::to_string(value)], "done") << value;
    for (const std::uint64_t value : AllValues(benches, "failed"))
        EXPECT_EQ(results[std::to_string(value)], "loader exit 1") << value;
}

// Tables of version 1 gain the release column at their next use, keeping every record.
TEST_F(PgRecords, TablesOfTheFirstVersionAreBroughtUpToDate)
{
    TUploadRecord record;
    record.StartUtc = UtcNow();
    record.Result = "done";
    TPgRecordStore(server_.Conninfo()).AddRecord("board.zvp", record);
    server_.Query("ALTER TABLE zelvane_records DROP COLUMN release_fingerprint");
    server_.Query("UPDATE zelvane_version SET version = 1");

    TPgRecordStore store(server_.Conninfo());
    record.Release = "7F3A-91C2";
    store.AddRecord("board.zvp", record);
    const std::vector<TUploadRecord> records = store.ListRecords("board.zvp", "");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].Release, "");
    EXPECT_EQ(records[1].Release, "7F3A-91C2");
    EXPECT_EQ(server_.Query("SELECT max(version) FROM zelvane_version"), "2");
}

TEST_F(PgRecords, NewerTablesAreRefusedAndLeftAlone)
{
    TUploadRecord record;
    record.StartUtc = UtcNow();
    record.Station = "bench-1";
    TPgRecordStore(server_.Conninfo()).AddRecord("board.zvp", record);
    server_.Query("UPDATE zelvane_version SET version = 99");

    TPgRecordStore store(server_.Conninfo());
    for (const auto &use : std::vector<std::function<void()>>{
             [&] { store.AddRecord("board.zvp", record); },
             [&] { store.Reserve("board.zvp", TSerialRule(), CurrentOwner(), record); },
             [&] { store.ListRecords("board.zvp", ""); }, [&] { store.CreateTables(); }}) {
        try {
            use();
            ADD_FAILURE() << "newer tables used";
        } catch (const TRecordsUnreachable &error) {
            ADD_FAILURE() << error.what();
        } catch (const std::runtime_error &error) {
            EXPECT_NE(std::string(error.what()).find("version 99"), std::string::npos)
                << error.what();
        }
    }
    EXPECT_EQ(server_.Query("SELECT count(*) FROM zelvane_records"), "1");
    EXPECT_EQ(server_.Query("SELECT count(*) FROM zelvane_serials"), "0");
}
