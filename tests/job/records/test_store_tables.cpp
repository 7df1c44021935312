// The stores' tables at any size, for both stores: tables of earlier programs upgraded once,
// every step of an upload finding its rows through indexes, and a long listing written as kept.
#include "store_contract.h"

namespace
{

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
