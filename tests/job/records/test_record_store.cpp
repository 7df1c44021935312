#include "job/records/sqlite_loader.h"
#include "job/records/sqlite_record_store.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <sstream>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace
{

TSerialRule Rule(std::uint64_t start, std::uint64_t step, TSerialRule::TOnFailure onFailure,
                 std::optional<std::uint64_t> last = std::nullopt)
{
    TSerialRule rule;
    rule.Format = TSerialRule::DEC;
    rule.Size = 6;
    rule.Start = start;
    rule.Step = step;
    rule.Last = last;
    rule.OnFailure = onFailure;
    return rule;
}

TUploadRecord Finished(const std::string &result)
{
    TUploadRecord record;
    record.StartUtc = UtcNow();
    record.Result = result;
    return record;
}

// A child process that waits until End() kills it, then is gone for good (reaped).
class TChildOwner
{
  public:
    TChildOwner()
    {
        pid_ = fork();
        if (pid_ == 0) {
            for (;;)
                pause();
        }
        owner_ = {long(pid_), {}};
        // The child's identity as it sees it: the same /proc entry read from here.
        for (int i = 0; i < 100 && owner_.Identity.empty(); ++i) {
            const TOwner self = CurrentOwner();
            owner_.Identity = self.Identity.substr(0, self.Identity.find('/') + 1);
            std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
            std::string text;
            std::getline(stat, text);
            std::istringstream fields(text.substr(text.rfind(')') + 2));
            std::string field;
            for (int n = 3; n <= 22 && fields >> field; ++n)
                if (n == 22)
                    owner_.Identity += field;
        }
    }
    ~TChildOwner() { End(); }

    const TOwner &Owner() const { return owner_; }
    void End()
    {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

  private:
    pid_t pid_ = 0;
    TOwner owner_;
};

// The wizard's start, and every job without records, never load SQLite.
TEST(RecordStore, SqliteIsOpenedOnFirstUseOnly)
{
    EXPECT_EQ(dlopen("libsqlite3.so.0", RTLD_LAZY | RTLD_NOLOAD), nullptr);
    TTempDir dir;
    TSqliteRecordStore store(dir / "job.records.db");
    EXPECT_NE(dlopen("libsqlite3.so.0", RTLD_LAZY | RTLD_NOLOAD), nullptr);
}

// Another bench's process that holds the store's write lock for 100 ms at a time and takes it
// again 0.5 ms after letting go, as a busy line of uploads does. A waiter that naps longer
// the longer it waits almost never tries in those gaps and runs out of time.
TEST(RecordStore, AWaiterGetsItsTurnBetweenBusyWriters)
{
    TTempDir dir;
    const std::string path = dir / "job.records.db";
    TSqliteRecordStore store(path);
    const TSerialRule rule = Rule(1, 1, TSerialRule::Reuse);
    store.Reserve("job", rule, CurrentOwner(), Finished("running"));

    const pid_t writer = fork();
    if (writer == 0) {
        sqlite3 *db = nullptr;
        Sqlite().sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        for (;;) {
            if (Sqlite().sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) ==
                SQLITE_OK) {
                usleep(100000);
                Sqlite().sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            }
            usleep(500);
        }
    }
    usleep(50000);
    EXPECT_NO_THROW(store.Reserve("job", rule, CurrentOwner(), Finished("running")));
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
}

// Uploads of a job never uploaded before make its store at the same moment; none of them may
// be refused for it.
TEST(RecordStore, UploadsThatMakeTheStoreAtOnceAllGetIn)
{
    constexpr int Rounds = 40, Uploads = 6;
    TTempDir dir;
    for (int round = 0; round < Rounds; ++round) {
        const std::string path = dir / ("job" + std::to_string(round) + ".records.db");
        int start[2];
        ASSERT_EQ(pipe(start), 0);
        std::vector<pid_t> uploads;
        for (int i = 0; i < Uploads; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                close(start[1]);
                char go;
                (void)!read(start[0], &go, 1);
                try {
                    TSqliteRecordStore store(path);
                    store.Reserve("job", Rule(1, 1, TSerialRule::Reuse), CurrentOwner(),
                                  Finished("running"));
                } catch (const std::exception &error) {
                    std::fprintf(stderr, "upload %d: %s\n", i, error.what());
                    _exit(1);
                }
                _exit(0);
            }
            uploads.push_back(pid);
        }
        close(start[0]);
        close(start[1]); // every upload starts now
        for (const pid_t pid : uploads) {
            int status = 0;
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
        }
    }
}

TEST(RecordStore, ReserveAndSettleFollowTheRule)
{
    struct Case {
        TSerialRule::TOnFailure OnFailure;
        std::vector<bool> Outcomes;
        std::vector<std::uint64_t> Values; // handed out, in turn
    };
    const Case cases[] = {
        {TSerialRule::Reuse, {true, false, true, true}, {10, 15, 15, 20}},
        {TSerialRule::Burn, {true, false, true, true}, {10, 15, 20, 25}},
    };
    for (const Case &c : cases) {
        TTempDir dir;
        TSqliteRecordStore store(dir / "job.records.db");
        const TSerialRule rule = Rule(10, 5, c.OnFailure);
        for (std::size_t i = 0; i < c.Outcomes.size(); ++i) {
            EXPECT_EQ(store.NextSerial("job", rule), c.Values[i]);
            const TReservation r = store.Reserve("job", rule, CurrentOwner(), Finished("running"));
            EXPECT_EQ(r.Value, c.Values[i]) << i;
            store.Settle("job", rule, r, c.Outcomes[i],
                         Finished(c.Outcomes[i] ? "done" : "loader exit 1"));
        }
        const std::vector<TUploadRecord> records = store.ListRecords("job", "");
        ASSERT_EQ(records.size(), c.Outcomes.size());
        EXPECT_EQ(records[1].Result, "loader exit 1");
        EXPECT_TRUE(store.ListRecords("other job", "").empty());
    }
}

// A reservation of a process that died is settled at the next reservation: given back by
// Reuse before the loader ran, burned once the loader had started, whatever the rule.
TEST(RecordStore, SettlesReservationsOfOwnersGone)
{
    TTempDir dir;
    TSqliteRecordStore store(dir / "job.records.db");
    const TSerialRule reuse = Rule(1, 1, TSerialRule::Reuse);
    TChildOwner staging, loader;
    ASSERT_TRUE(OwnerAlive(staging.Owner()));
    store.Reserve("job", reuse, staging.Owner(), Finished("running"));
    const TReservation loading = store.Reserve("job", reuse, loader.Owner(), Finished("running"));
    store.StartLoading("job", loading);
    staging.End();
    loader.End();
    ASSERT_FALSE(OwnerAlive(staging.Owner()));
    const TReservation alive = store.Reserve("job", reuse, CurrentOwner(), Finished("running"));
    EXPECT_EQ(alive.Value, 1u);
    EXPECT_EQ(store.Reserve("job", reuse, CurrentOwner(), Finished("running")).Value, 3u);
    const std::vector<TUploadRecord> records = store.ListRecords("job", "");
    ASSERT_EQ(records.size(), 4u);
    EXPECT_NE(records[0].Result.find("given back"), std::string::npos) << records[0].Result;
    EXPECT_NE(records[1].Result.find("burned"), std::string::npos) << records[1].Result;
    EXPECT_EQ(records[2].Result, "running");
}

TEST(RecordStore, NothingPastTheLastValue)
{
    TTempDir dir;
    TSqliteRecordStore store(dir / "job.records.db");
    const TSerialRule rule = Rule(98, 1, TSerialRule::Burn, 99);
    for (const std::uint64_t value : {98u, 99u}) {
        const TReservation r = store.Reserve("job", rule, CurrentOwner(), Finished("running"));
        EXPECT_EQ(r.Value, value);
        store.Settle("job", rule, r, true, Finished("done"));
    }
    EXPECT_FALSE(store.NextSerial("job", rule));
    EXPECT_THROW(store.Reserve("job", rule, CurrentOwner(), Finished("running")),
                 TSerialsExhausted);

    // The largest values still step without wrapping round.
    TSerialRule wide = rule;
    wide.Format = TSerialRule::HEX;
    wide.Size = 16;
    wide.Last.reset();
    wide.Start = UINT64_MAX - 1;
    wide.Step = 2;
    EXPECT_EQ(FollowingSerial(wide, std::nullopt), UINT64_MAX - 1);
    EXPECT_FALSE(FollowingSerial(wide, UINT64_MAX - 1));
}

TEST(RecordStore, ListsRecordsSinceADateAsCsv)
{
    TTempDir dir;
    TSqliteRecordStore store(dir / "job.records.db");
    TUploadRecord old = Finished("done");
    old.StartUtc = "2026-01-02T03:04:05.006Z";
    old.Device = "ST7, \"quoted\"";
    store.AddRecord("job", old);
    store.AddRecord("job", Finished("refused: You must select a device."));
    EXPECT_EQ(store.ListRecords("job", "2026-01-02").size(), 2u);
    EXPECT_EQ(store.ListRecords("job", "2026-01-03").size(), 1u);
    EXPECT_EQ(store.ListRecords("job", "2999-01-01").size(), 0u);

    const std::string csv = RecordsCsv(store.ListRecords("job", "2026-01-02T03:04"));
    const std::string header = csv.substr(0, csv.find("\r\n"));
    EXPECT_NE(("," + header + ",").find(",serial,"), std::string::npos) << header;
    EXPECT_NE(csv.find("\r\n2026-01-02T03:04:05.006Z,0,,,,\"ST7, \"\"quoted\"\"\","),
              std::string::npos)
        << csv;

    for (const char *date : {"2026-01-02", "2026-01-02T03:04:05.006Z", "2026-01-02T03"})
        EXPECT_TRUE(IsUtcPrefix(date)) << date;
    for (const char *date : {"", "yesterday", "2026-1-2", "2026-01-02 03:04", "2026-01-02'"})
        EXPECT_FALSE(IsUtcPrefix(date)) << date;
}

// A record names the release its job was programmed from; a store made before records did
// still lists, and gains the column when next written.
TEST(RecordStore, RecordsCarryTheReleaseAlsoInEarlierStores)
{
    TTempDir dir;
    const std::string path = dir / "job.records.db";
    ASSERT_EQ(std::system(("sqlite3 '" + path +
                           "' \"CREATE TABLE records (id INTEGER PRIMARY KEY, job TEXT NOT NULL, "
                           "start_utc TEXT, duration_ms INTEGER, station TEXT, user TEXT, "
                           "profile TEXT, device TEXT, option_bytes TEXT, port TEXT, serial TEXT, "
                           "serial_bytes TEXT, flash_crc32_of TEXT, flash_crc32 TEXT, flash_sum "
                           "TEXT, eeprom_crc32_of TEXT, eeprom_crc32 TEXT, eeprom_sum TEXT, "
                           "result TEXT); INSERT INTO records (job, start_utc, result) VALUES "
                           "('job', '2026-01-01T00:00:00.000Z', 'done');\"")
                              .c_str()),
              0);
    const std::vector<TUploadRecord> read = TSqliteRecordStore(path).ListRecords("job", "");
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].Release, "");

    TSqliteRecordStore store(path);
    TUploadRecord released = Finished("done");
    released.Release = "7F3A-91C2";
    store.AddRecord("job", released);
    const std::vector<TUploadRecord> records = store.ListRecords("job", "");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].Release, "");
    EXPECT_EQ(records[1].Release, "7F3A-91C2");
    const std::string csv = RecordsCsv(records);
    EXPECT_NE(csv.find(",eeprom_sum,release,result\r\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",7F3A-91C2,done\r\n"), std::string::npos) << csv;
}

TEST(RecordStore, FolderThatCantHoldTheFileIsAnError)
{
    TTempDir dir;
    EXPECT_THROW(TSqliteRecordStore(dir / "missing/job.records.db"), std::runtime_error);
}

} // namespace
