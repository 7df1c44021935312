#include "OwnEnvironment.h"
#include "job/records/libpq_loader.h"
#include "job/records/pg_record_store.h"
#include "job/records/records_database.h"
#include "job/records/serial.h"
#include "job/records/sqlite_record_store.h"
#include "pg_server.h"
#include "platform/ini.h"
#include "record_bench.h"
#include "temp_dir.h"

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

// The rule record_bench numbers by: 1000, 1003, 1006, ...
constexpr std::uint64_t Start = 1000, Step = 3;

std::vector<std::unique_ptr<TBench>> StartBenches(const std::string &store, int benches,
                                                  int uploads, int uploadMs, int failEvery,
                                                  const char *onFailure)
{
    std::vector<std::unique_ptr<TBench>> started;
    for (int b = 1; b <= benches; ++b)
        started.push_back(std::make_unique<TBench>(std::vector<std::string>{
            store, "board-seq", "bench-" + std::to_string(b), std::to_string(uploads),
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

class PgRecords : public ::testing::Test
{
  protected:
    TPgServer server_{ZV_PG_SERVER};
};

} // namespace

// Jobs with the embedded database, and the wizard's start, never load libpq; a service name is
// checked without it.
TEST(RecordsDatabase, LibpqIsOpenedOnFirstUseOnly)
{
    TTempDir dir;
    WriteBytes(dir / "services", "[line]\nhost=bench-server\n");
    const TScopedVariable serviceFile("PGSERVICEFILE", dir / "services");
    EXPECT_NO_THROW(CheckRecordsDatabase("line"));
    EXPECT_EQ(dlopen("libpq.so.5", RTLD_LAZY | RTLD_NOLOAD), nullptr);
    EXPECT_THROW(CheckRecordsDatabase("host=bench-server dbname=production"), TSerialError);
    EXPECT_NE(dlopen("libpq.so.5", RTLD_LAZY | RTLD_NOLOAD), nullptr);
}

// The profile names a service of the bench's own and nothing else: no host, address, password,
// password file or option of its own reaches a connection.
TEST(RecordsDatabase, ProfileNamesAServiceOnly)
{
    struct TCase {
        std::string Value;
        std::string Hint; // in the refusal, or "" when taken
    };
    TTempDir dir;
    const std::string services = dir / "services";
    const TCase cases[] = {
        {"line", ""},
        {"bench.line-2", ""},
        {"host=bench-server hostaddr=10.1.2.3 dbname=line", "hostaddr"},
        {"service=line", "service"},
        {"service=line options='-c search_path=pg_temp'", "options"},
        {"service=line passfile=/home/ann/.pgpass", "passfile"},
        {"host=server dbname=line password=S3cr3t-x", "password"},
        {"postgresql://ops:S3cr3t-x@bench-server/production", "URI"},
        {"host=server dbname='S3cr3t-x", "connection string"},
        {"line 2", "characters"},
        {"other", services},
        {"LINE", services},
    };
    WriteBytes(dir / "services", "# the line's server\n[line]\nhost=bench-server\n"
                                 "  [bench.line-2]\nhost=other-server\n");
    std::optional<TScopedVariable> serviceFile(std::in_place, "PGSERVICEFILE", services);
    std::optional<TScopedVariable> sysConfDir(std::in_place, "PGSYSCONFDIR", dir.Path());
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Value);
        WriteBytes(dir / "job.zvp", "[Serial]\r\nDatabase=" + c.Value + "\r\n");
        TIniFile ini(dir / "job.zvp");
        if (c.Hint.empty()) {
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
    serviceFile.reset();
    sysConfDir.reset();
    WriteBytes(dir / "job.zvp", "[Serial]\r\nFormat=BE\r\n");
    EXPECT_EQ(ReadRecordsDatabase(TIniFile(dir / "job.zvp")), std::nullopt);
}

// The tables are named in their schema: an option that moves search_path moves nothing.
TEST(RecordsDatabase, TablesAreNamedInTheirSchema)
{
    EXPECT_EQ(SchemaQualified("SELECT to_regclass('zelvane_version'); CREATE INDEX IF NOT EXISTS "
                              "zelvane_attempts_sequence ON zelvane_attempts (sequence); "
                              "UPDATE zelvane_numbers n SET x = 1 FROM public.zelvane_sequences"),
              "SELECT to_regclass('public.zelvane_version'); CREATE INDEX IF NOT EXISTS "
              "zelvane_attempts_sequence ON public.zelvane_attempts (sequence); "
              "UPDATE public.zelvane_numbers n SET x = 1 FROM public.zelvane_sequences");
}

// The server stopped and started again while four benches upload: uploads wait for it, results
// of boards already programmed are written when it is back.
TEST_F(PgRecords, ServerRestartLosesNoRecordAndGivesNoNumberTwice)
{
    auto benches = StartBenches(server_.Service(), 4, 25, 20, 7, "Burn");
    benches[0]->WaitFor("reserved", 8);
    server_.Stop();
    TSerialRule rule;
    rule.Sequence = "board-seq";
    EXPECT_THROW(TPgRecordStore(server_.Service()).NextSerial(rule), TRecordsUnreachable);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    server_.Start();
    for (auto &bench : benches)
        ASSERT_EQ(bench->Finish(), 0);
    EXPECT_TRUE(AllValues(benches, "unsettled").empty());
    EXPECT_EQ(AllValues(benches, "done").size() + AllValues(benches, "failed").size(), 100u);

    // A reservation whose answer was lost with the server is burned by the next upload.
    ASSERT_EQ(StartBenches(server_.Service(), 1, 1, 0, 0, "Burn")[0]->Finish(), 0);
    EXPECT_EQ(server_.Query("SELECT count(*) FROM zelvane_numbers WHERE state = 'reserved'"), "0");
    EXPECT_EQ(server_.Query("SELECT count(DISTINCT serial) = count(*) FROM zelvane_attempts"), "t");
    TPgRecordStore store(server_.Service());
    std::map<std::string, std::string> results;
    for (const TUploadRecord &record : store.ListRecords("board-seq", "", ""))
        results[record.Serial] = record.Result;
    for (const std::uint64_t value : AllValues(benches, "done"))
        EXPECT_EQ(results[std::to_string(value)], "done") << value;
    for (const std::uint64_t value : AllValues(benches, "failed"))
        EXPECT_EQ(results[std::to_string(value)], "loader exit 1") << value;
}

TEST_F(PgRecords, NewerTablesAreRefusedAndLeftAlone)
{
    TSerialRule rule;
    rule.Sequence = "board-seq";
    TUploadRecord record;
    record.StartUtc = UtcNow();
    record.Station = "bench-1";
    TPgRecordStore(server_.Service()).AddRecord("board.zvp", record);
    server_.Query("UPDATE zelvane_version SET version = 99");

    TPgRecordStore store(server_.Service());
    for (const auto &use : std::vector<std::function<void()>>{
             [&] { store.AddRecord("board.zvp", record); }, [&] { store.Reserve(rule, record); },
             [&] { store.ListRecords("board-seq", "", ""); }, [&] { store.CreateTables(); }}) {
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
    EXPECT_EQ(server_.Query("SELECT count(*) FROM zelvane_attempts"), "1");
    EXPECT_EQ(server_.Query("SELECT count(*) FROM zelvane_numbers"), "0");
}
