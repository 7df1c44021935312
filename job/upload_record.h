#pragma once

#include "core/params.h"
#include "job/checksum.h"
#include "job/records/record_store.h"

#include <optional>
#include <string>

// The checksums of what an upload staged, per memory; nothing for a memory not staged.
struct TStagedChecksums {
    std::optional<TChecksums> Flash;
    std::optional<TChecksums> EEPROM;
};

// Reads the staged images back from programDir, as the loader will receive them, and sums them
// over the device's memories. Throws std::runtime_error as reading an image does.
TStagedChecksums StagedChecksums(const std::string &startDir, const std::string &programDir,
                                 const std::string &deviceName, bool eepromStaged);

// The record of an attempt starting now: time, station, user, profile, device, option bytes
// and port.
TUploadRecord BeginRecord(const TParams &params, const TPortTiming &port,
                          const std::string &profile);

// The bench as records name it: ZELVANE_STATION, or the host name.
std::string CurrentStationName();

// The login name of the user running the program.
std::string CurrentUserName();

void SetChecksums(TUploadRecord &record, const TStagedChecksums &sums);

// Milliseconds from the record's start until now; kept beside the start time as a steady clock.
std::int64_t ElapsedMs(std::int64_t startSteadyMs);
std::int64_t SteadyMs();
