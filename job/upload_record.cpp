/*
 * Gathers what an upload's record says about the attempt. BeginRecord fills in who, where and what
 * at the start; once the images are staged, StagedChecksums reads them back and SetChecksums
 * writes the sums into the record. The duration is measured apart from it: a SteadyMs value taken
 * at the start goes to ElapsedMs later.
 */
#include "upload_record.h"

#include "core/hex.h"
#include "core/option_word.h"
#include "job/loader_command.h"
#include "job/release.h"

#include <chrono>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

// ZELVANE_STATION tells apart benches that share a host name (or a test's processes).
std::string CurrentStationName()
{
    // A variable set to nothing counts as unset, and the host name is used.
    if (const char *station = std::getenv("ZELVANE_STATION"); station && *station)
        return station;
    // The zeroed buffer and the byte held back keep the name terminated even if gethostname cuts
    // it short without a terminator.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

std::string CurrentUserName()
{
    // Looks up the real user id; without an entry in the user database USER serves, and failing
    // that the bare number.
    if (const passwd *entry = getpwuid(getuid()))
        return entry->pw_name;
    const char *user = std::getenv("USER");
    return user ? user : std::to_string(getuid());
}

TStagedChecksums StagedChecksums(const std::string &startDir, const std::string &programDir,
                                 const std::string &deviceName, bool eepromStaged)
{
    TStagedChecksums sums;
    const TDeviceArea flash = DeviceFlash(startDir, deviceName);
    if (flash.Known)
        sums.Flash =
            ImageChecksums(ReadImageFile(programDir + StagedFlashName, StagedFlashName), flash);
    const TDeviceArea eeprom = DeviceEEPROM(startDir, deviceName);
    if (eepromStaged && eeprom.Known)
        sums.EEPROM =
            ImageChecksums(ReadImageFile(programDir + StagedEEPROMName, StagedEEPROMName), eeprom);
    return sums;
}

TUploadRecord BeginRecord(const TParams &params, const TPortTiming &port,
                          const std::string &profile)
{
    TUploadRecord record;
    record.StartUtc = UtcNow();
    record.Station = CurrentStationName();
    record.User = CurrentUserName();
    record.Profile = profile;
    record.Device = params.DeviceName;
    record.OptionBytes = "0x" + HexText(EncodeOptionBytes(params), 4);
    // PortIndex counts from 0, so index 0 is written as LPT 1.
    record.Port = "LPT " + std::to_string(port.PortIndex + 1);
    if (params.Release)
        record.Release = FingerprintText(params.Release->Fingerprint);
    return record;
}

void SetChecksums(TUploadRecord &record, const TStagedChecksums &sums)
{
    if (sums.Flash) {
        record.FlashCrcCoverage = CrcCoverage(*sums.Flash);
        record.FlashCrc32 = ChecksumValue(sums.Flash->Crc32);
        record.FlashSum = ChecksumValue(sums.Flash->Sum);
    }
    if (sums.EEPROM) {
        record.EEPROMCrcCoverage = CrcCoverage(*sums.EEPROM);
        record.EEPROMCrc32 = ChecksumValue(sums.EEPROM->Crc32);
        record.EEPROMSum = ChecksumValue(sums.EEPROM->Sum);
    }
}

// The steady clock's zero is arbitrary, so a single value means nothing; the difference of two
// holds even when the wall clock is set meanwhile.
std::int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t ElapsedMs(std::int64_t startSteadyMs)
{
    return SteadyMs() - startSteadyMs;
}
