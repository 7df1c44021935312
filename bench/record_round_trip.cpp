// The reservation and record round trip of one upload (Reserve, StartLoading, then Settle with the
// finished record) against a PostgreSQL server and against the embedded database, in alternating
// rounds of one run; prints the two medians in microseconds.
//   record_round_trip CONNINFO SQLITE_FILE ROUNDS
#include "job/records/pg_record_store.h"
#include "job/records/sqlite_record_store.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

double RoundTripUs(TRecordStore &store, const TSerialRule &rule)
{
    const auto start = std::chrono::steady_clock::now();
    TUploadRecord record;
    record.StartUtc = UtcNow();
    record.Station = "bench";
    const TReservation reservation = store.Reserve(rule, record);
    store.StartLoading(rule, reservation);
    record.Result = "done";
    store.Settle(rule, reservation, TBoard::Numbered, record);
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
        .count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "record_round_trip CONNINFO SQLITE_FILE ROUNDS\n");
        return 2;
    }
    TPgRecordStore shared(argv[1]);
    TSqliteRecordStore embedded(argv[2]);
    TSerialRule rule;
    rule.Sequence = "board-bench";
    TRecordStore *const stores[] = {&shared, &embedded};
    for (TRecordStore *store : stores)
        store->StartSequence(rule);
    std::vector<double> sharedUs, embeddedUs;
    const int rounds = std::stoi(argv[3]);
    for (int round = -5; round < rounds; ++round) {
        const bool sharedFirst = round % 2 != 0;
        const double a = RoundTripUs(*stores[sharedFirst ? 0 : 1], rule);
        const double b = RoundTripUs(*stores[sharedFirst ? 1 : 0], rule);
        if (round < 0)
            continue;
        (sharedFirst ? sharedUs : embeddedUs).push_back(a);
        (sharedFirst ? embeddedUs : sharedUs).push_back(b);
    }
    std::printf("%.0f %.0f\n", Median(sharedUs), Median(embeddedUs));
    return 0;
}
