// One contract for both record stores: every case runs against an SQLite file on disk and against
// a PostgreSQL server the test starts. No number may reach two boards, and every refusal names
// its cause.
#include "store_contract.h"

namespace
{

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

} // namespace
