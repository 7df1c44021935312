// One bench for the record store tests: uploads that reserve a serial, "program" a board for a
// while, and settle it, printing each step on its own line:
//   record_bench STORE SEQUENCE STATION UPLOADS UPLOAD_MS FAIL_EVERY Reuse|Burn [hold]
// STORE is a libpq connection string, or a path ending in .db for the embedded database; the
// sequence is started there with the rule below when it isn't yet. With hold, the bench reserves
// one number, says "reserved V" and waits, its loader not started, until it is killed.
// Lines: "reserved V" (the loader starts), "done V", "failed V", "away" (not started, tried
// again later),
// "unsettled V" (the board has V; its result could not be written).
#include "job/records/pg_record_store.h"
#include "job/records/records_database.h"
#include "job/records/sqlite_record_store.h"

#include <chrono>
#include <iostream>
#include <memory>
#include <thread>

int main(int argc, char **argv)
{
    if (argc != 8 && argc != 9) {
        std::cerr << "record_bench STORE SEQUENCE STATION UPLOADS UPLOAD_MS FAIL_EVERY Reuse|Burn "
                     "[hold]\n";
        return 2;
    }
    const std::string store = argv[1], station = argv[3];
    const bool hold = argc == 9;
    const int uploads = std::stoi(argv[4]), uploadMs = std::stoi(argv[5]);
    const int failEvery = std::stoi(argv[6]);
    TSerialRule rule;
    rule.Start = 1000;
    rule.Step = 3;
    rule.OnFailure = std::string(argv[7]) == "Burn" ? TSerialRule::Burn : TSerialRule::Reuse;
    rule.Sequence = argv[2];

    const bool embedded = store.size() > 3 && store.compare(store.size() - 3, 3, ".db") == 0;
    std::unique_ptr<TRecordStore> records;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    for (int done = 0; done < uploads;) {
        std::optional<TReservation> reservation;
        try {
            if (!records) {
                records = embedded ? std::unique_ptr<TRecordStore>(new TSqliteRecordStore(store))
                                   : std::make_unique<TPgRecordStore>(store);
                try {
                    records->StartSequence(rule);
                } catch (const TSequenceRefused &) {
                    // started by another bench
                }
            }
            TUploadRecord record;
            record.StartUtc = UtcNow();
            record.Station = station;
            reservation = records->Reserve(rule, record);
        } catch (const TRecordsUnreachable &) {
            if (std::chrono::steady_clock::now() > deadline)
                return 1;
            std::cout << "away" << std::endl;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        if (hold) {
            std::cout << "reserved " << reservation->Value << std::endl;
            for (;;)
                std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        try {
            records->StartLoading(rule, *reservation);
        } catch (const TRecordsUnreachable &) {
            std::cout << "away" << std::endl;
            continue;
        }
        std::cout << "reserved " << reservation->Value << std::endl;
        std::this_thread::sleep_for(std::chrono::milliseconds(uploadMs));
        ++done;
        const bool succeeded = failEvery == 0 || done % failEvery != 0;
        TUploadRecord finished;
        finished.StartUtc = UtcNow();
        finished.Station = station;
        finished.Serial = std::to_string(reservation->Value);
        finished.Result = succeeded ? "done" : "loader exit 1";
        try {
            records->Settle(rule, *reservation, succeeded ? TBoard::Numbered : TBoard::Untouched,
                            finished);
        } catch (const TRecordsUnreachable &) {
            std::cout << "unsettled " << reservation->Value << std::endl;
            continue;
        }
        std::cout << (succeeded ? "done " : "failed ") << reservation->Value << std::endl;
    }
    return 0;
}
