#pragma once

#include "core/params.h"
#include "job/records/record_store.h"
#include "job/records/upload_result.h"
#include "job/upload_places.h"
#include "job/upload_record.h"
#include "platform/execute.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// One upload attempt with its record, the same for every caller: a job with a serial reserves
// its board's number before anything is staged and is not started when it can't; every
// attempt's record is written with its result, settling the number in the same transaction. A
// record that can't be written stops only a job with a serial; a job without one uploads and
// says that no record was kept.
class TRecordedUpload
{
  public:
    // Lines for the user beside the loader's report: notes says what went wrong (a record not
    // kept, a number not reserved), report the board's serial and checksums once staged.
    using TSay = std::function<void(const std::string &)>;

    // Opens the store of the job's records; profile is empty for a job never saved.
    TRecordedUpload(const TParams &params, const TPortTiming &port, const std::string &profile,
                    TSay notes);
    ~TRecordedUpload();

    // While the records database is waited for (reserving, settling) for more than a second,
    // waiting is told what for (else notes), and stop is asked: true ends the wait as the
    // server's silence past the limit does. Run uses its own waiting and its hooks' stop.
    void SetWaitHooks(TSay waiting, std::function<bool()> stop)
    {
        waiting_ = std::move(waiting);
        stop_ = std::move(stop);
    }
    // Told true as each step on the records (reserving, holding the number, settling, a record)
    // begins and false as it ends, so that a window can show a wait that lasts.
    void SetRecordsSteps(std::function<void(bool busy)> steps) { steps_ = std::move(steps); }
    // The record of a job its checks refused. Returns code.
    int Refuse(const std::string &reason, int code);

    // Reserves the board's number for a job with a serial. Returns the exit code of a refusal
    // (a sequence not started in the store or kept with another rule, past the last number, or
    // no store to reserve in), said through notes.
    std::optional<int> Reserve();

    // What an attempt came to: the loader's end, or Started false with Error saying why it
    // never ran; Code is the exit code `zelvane --upload` ends with. ReachedLoader is false
    // when it ended before the loader's turn (nothing staged, the wait given up).
    struct TEnd {
        ExecuteResult Loader;
        int Code = 0;
        bool ReachedLoader = false;
        std::string CommandLine;
        std::optional<TStagedChecksums> Checksums;
    };

    // Waits for the program folder's turn, stages the images with the reserved serial, tells
    // report the serial and checksums, runs the loader and writes the record.
    TEnd Run(const TUploadPlaces &places, const ExecuteHooks &hooks,
             const std::function<void(const std::string &)> &waiting, int timeoutMs,
             const TSay &report);

    const TUploadRecord &Record() const { return record_; }
    const std::optional<TReservation> &Reservation() const { return reservation_; }
    const std::optional<TSerialBytes> &Serial() const { return serial_; }
    // The job's rule with the sequence its number came from, once reserved.
    const std::optional<TSerialRule> &Rule() const { return rule_; }

  private:
    class TStep;

    bool Finish(const TUploadResult &result, TBoard board);
    void Add();

    const TParams &params_;
    TPortTiming port_;
    TSay notes_;
    std::int64_t started_;
    TUploadRecord record_;
    std::string profile_;
    std::optional<TSerialRule> rule_;
    std::unique_ptr<TRecordStore> store_;
    TSay waiting_;
    std::function<bool()> stop_;
    std::function<void(bool)> steps_;
    std::string storeError_;
    bool away_ = false;
    std::optional<TReservation> reservation_;
    bool loading_ = false; // the store knows the loader may write the number
    std::optional<TSerialBytes> serial_;
};

// "Serial: 1234, written as 00 04 D2 at EEPROM 0x1000–0x1002"
std::string SerialLine(const TUploadRecord &record, const TSerialBytes &serial);

// "Flash: CRC-32 of …; sum of …" and the same for EEPROM, one line each.
std::vector<std::string> ChecksumLines(const TStagedChecksums &sums);

// What is said of the next board: "Next serial: 1234 (00 04 D2)", "No serial numbers", the
// last one handed out, or why the store can't tell.
std::string NextSerialText(const std::string &profile, const std::optional<TSerialRule> &rule);
