#include "job/records/sqlite_loader.h"
#include "job/records/sqlite_record_store.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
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
    rule.Sequence = "job";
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
    store.StartSequence(rule);
    store.Reserve(rule, Finished("running"));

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
    EXPECT_NO_THROW(store.Reserve(rule, Finished("running")));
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
                    try {
                        store.StartSequence(Rule(1, 1, TSerialRule::Reuse));
                    } catch (const TSequenceRefused &) {
                        // another upload started it
                    }
                    store.Reserve(Rule(1, 1, TSerialRule::Reuse), Finished("running"));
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
        TSqliteRecordStore store(dir / "records.db");
        const TSerialRule rule = Rule(10, 5, c.OnFailure);
        store.StartSequence(rule);
        for (std::size_t i = 0; i < c.Outcomes.size(); ++i) {
            EXPECT_EQ(store.NextSerial(rule), c.Values[i]);
            const TReservation r = store.Reserve(rule, Finished("running"));
            EXPECT_EQ(r.Value, c.Values[i]) << i;
            store.Settle(rule, r, c.Outcomes[i] ? TBoard::Numbered : TBoard::Untouched,
                         Finished(c.Outcomes[i] ? "done" : "loader exit 1"));
        }
        const std::vector<TUploadRecord> records = store.ListRecords("job", "", "");
        ASSERT_EQ(records.size(), c.Outcomes.size());
        EXPECT_EQ(records[1].Result, "loader exit 1");
        EXPECT_TRUE(store.ListRecords("other job", "", "").empty());
    }
}

// An owner that starts its loader between another upload's look at its reservation and the
// finding that it is gone: the board may hold the number, so it is burned, never given back.
TEST(RecordStore, AnOwnerGoneJustAfterItsLoaderStartedBurnsItsNumber)
{
    class TRacingStore : public TSqliteRecordStore
    {
      public:
        using TSqliteRecordStore::TSqliteRecordStore;
        bool Racing = false;

      protected:
        bool Held(std::int64_t record) override
        {
            if (!Racing)
                return TSqliteRecordStore::Held(record);
            Run("UPDATE zelvane_numbers SET state = 'loading' WHERE record = $1",
                {std::to_string(record)});
            return false;
        }
    };
    TTempDir dir;
    TRacingStore store(dir / "records.db");
    const TSerialRule rule = Rule(10, 5, TSerialRule::Reuse);
    store.StartSequence(rule);
    const TReservation gone = store.Reserve(rule, Finished("running"));
    store.Racing = true;
    EXPECT_EQ(store.Reserve(rule, Finished("running")).Value, 15u);
    EXPECT_EQ(store.ListRecords("job", "", "").front().Result,
              "ended without a result: the upload of station  is gone; number burned, the loader "
              "may have written it");
    EXPECT_EQ(gone.Value, 10u);
}

TEST(RecordStore, NothingPastTheLastValue)
{
    TTempDir dir;
    TSqliteRecordStore store(dir / "records.db");
    const TSerialRule rule = Rule(98, 1, TSerialRule::Burn, 99);
    store.StartSequence(rule);
    for (const std::uint64_t value : {98u, 99u}) {
        const TReservation r = store.Reserve(rule, Finished("running"));
        EXPECT_EQ(r.Value, value);
        store.Settle(rule, r, TBoard::Numbered, Finished("done"));
    }
    EXPECT_FALSE(store.NextSerial(rule));
    EXPECT_THROW(store.Reserve(rule, Finished("running")), TSerialsExhausted);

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
    TSqliteRecordStore store(dir / "records.db");
    TUploadRecord old = Finished("done");
    old.StartUtc = "2026-01-02T03:04:05.006Z";
    old.Device = "ST7, \"quoted\"";
    store.AddRecord("job", old);
    store.AddRecord("job", Finished("refused: You must select a device."));
    EXPECT_EQ(store.ListRecords("job", "", "2026-01-02").size(), 2u);
    EXPECT_EQ(store.ListRecords("job", "", "2026-01-03").size(), 1u);
    EXPECT_EQ(store.ListRecords("job", "", "2999-01-01").size(), 0u);

    const std::string csv = RecordsCsv(store.ListRecords("job", "", "2026-01-02T03:04"));
    const std::string header = csv.substr(0, csv.find("\r\n"));
    EXPECT_NE(("," + header + ",").find(",serial,"), std::string::npos) << header;
    EXPECT_NE(csv.find("\r\n2026-01-02T03:04:05.006Z,0,,,,\"ST7, \"\"quoted\"\"\","),
              std::string::npos)
        << csv;
}

TEST(RecordStore, FolderThatCantHoldTheFileIsAnError)
{
    TTempDir dir;
    EXPECT_THROW(TSqliteRecordStore(dir / "missing/records.db"), std::runtime_error);
}

// Network file systems' locks can't be trusted; local ones, and FUSE (it may be either), pass.
TEST(RecordStore, NetworkFileSystemsAreKnownByTheirType)
{
    const struct {
        long Type;
        const char *Name;
    } cases[] = {{0x6969, "NFS"},
                 {0x517B, "SMB"},
                 {long(0xFF534D42), "SMB"},
                 {long(0xFE534D42), "SMB"},
                 {0x01021997, "9P"},
                 {0xEF53, ""} /* ext4 */,
                 {0x01021994, ""} /* tmpfs */,
                 {0x65735546, ""} /* FUSE */};
    for (const auto &c : cases)
        EXPECT_EQ(NetworkFileSystem(c.Type), c.Name) << std::hex << c.Type;
}

// Idle, the store is one whole file that a copy backs up: the last connection checkpoints it.
TEST(RecordStore, AnIdleStoreIsOneWholeFile)
{
    TTempDir dir;
    {
        TSqliteRecordStore store(dir / "records.db");
        const TSerialRule rule = Rule(1, 1, TSerialRule::Burn);
        store.StartSequence(rule);
        store.Settle(rule, store.Reserve(rule, Finished("running")), TBoard::Numbered,
                     Finished("done"));
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "records.db-wal"));
    std::filesystem::copy_file(dir / "records.db", dir / "backup.db");
    TSqliteRecordStore backup(dir / "backup.db");
    EXPECT_EQ(backup.ListRecords("job", "", "").size(), 1u);
}

} // namespace
