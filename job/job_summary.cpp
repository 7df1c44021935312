/*
 * Gathers what a job would send to the device into one TJobSummary and prints that as text or
 * JSON. SummariseJob reads the images, puts the serial's bytes into them, takes the checksums of
 * the result and composes the loader's command line. SummaryText and SummaryJson only format those
 * fields and read no files, so both forms show the same values.
 */
#include "job_summary.h"

#include "core/hex.h"
#include "core/option_word.h"
#include "job/loader_command.h"
#include "job/release_check.h"
#include "job/serial_staging.h"

#include <nlohmann/json.hpp>

namespace
{

std::string Ranges(const TMemoryImage &image)
{
    std::string text;
    for (const TImageSegment &s : image.Segments)
        text += (text.empty() ? "" : " ") + AddressRangeText(s.Range());
    return text;
}

// Absent checksums become JSON null, so the key is there either way.
nlohmann::json ChecksumsJson(const std::optional<TChecksums> &sums)
{
    if (!sums)
        return nullptr;
    return {{"crc32_of", CrcCoverage(*sums)},
            {"crc32", ChecksumValue(sums->Crc32)},
            {"sum_of", "the image's bytes"},
            {"sum", ChecksumValue(sums->Sum)}};
}

} // namespace

// The range runs from the serial's address over as many bytes as it is written in: 4 bytes at
// 0x4000 end at 0x4003.
std::string SerialPlaceText(const TSerialBytes &serial)
{
    return std::string(SerialMemoryName(serial.Memory)) + " " +
           AddressRangeText(TAddressRange::From(serial.Address, serial.Bytes.size()));
}

// Reads the image files anew on each call, and lets the exception of an unreadable one through to
// the caller. SerialsExhausted, Result and ExitCode keep their defaults here.
TJobSummary SummariseJob(const TParams &params, const TPortTiming &port,
                         const TUploadPlaces &places, const std::string &profile,
                         const std::optional<std::uint64_t> &serial)
{
    TJobSummary summary;
    summary.Profile = profile;
    summary.Device = params.DeviceName;
    summary.OptionBytes = "0x" + HexText(EncodeOptionBytes(params), 4);
    summary.Release = params.Release;
    std::optional<TSerialBytes> bytes;
    // Needs both the rule and a number. With either missing, the serial fields stay empty and the
    // checksums below are those of the images without a serial.
    if (params.Serial && serial) {
        bytes = SerialBytes(*params.Serial, *serial);
        summary.Serial = serial;
        summary.SerialBytes = SerialBytesText(*params.Serial, *serial);
        summary.SerialPlace = SerialPlaceText(*bytes);
    }
    // Reads one memory's image, sets its ranges and returns its checksums. The ranges are taken
    // before the serial goes in, so they describe the chosen file alone, while the checksums
    // include the serial.
    const auto read = [&](const std::string &chosen, const char *stagedName,
                          TSerialRule::TMemory memory, const TDeviceArea &area,
                          std::string &ranges) -> std::optional<TChecksums> {
        TMemoryImage image;
        if (!chosen.empty()) {
            // Reads from the place staging would take the file from, but errors call it by the
            // name the profile gives.
            image = ReadImageFile(StagingSource(chosen, stagedName, places.ProgramDir), chosen);
            ranges = Ranges(image);
        }
        // The serial lies in one memory only, so the other memory's checksums don't change from
        // board to board.
        const bool serialHere = bytes && bytes->Memory == memory;
        if (serialHere)
            image = WithSerial(std::move(image), *bytes);
        // A serial without an image still makes bytes to write, so it gets checksums. Without the
        // memory's size there is no range to take a CRC over, and the ranges set above are all
        // that is reported.
        if ((chosen.empty() && !serialHere) || !area.Known)
            return std::nullopt;
        return ImageChecksums(image, area);
    };
    summary.FlashImage = params.FlashFile;
    summary.Checksums.Flash =
        read(params.FlashFile, StagedFlashName, TSerialRule::Flash,
             DeviceFlash(places.StartDir, params.DeviceName), summary.FlashRanges);
    summary.EEPROMImage = params.EEPROMFile;
    summary.Checksums.EEPROM =
        read(params.EEPROMFile, StagedEEPROMName, TSerialRule::EEPROM,
             DeviceEEPROM(places.StartDir, params.DeviceName), summary.EEPROMRanges);
    // Works on a copy, as the command line names the staged files and not the chosen ones. A
    // serial in EEPROM needs an EEPROM file even when the job chose none, so the loader is given
    // the staged one.
    TParams staged = StagedSettings(params);
    if (bytes && bytes->Memory == TSerialRule::EEPROM)
        staged.EEPROMFile = StagedEEPROMName;
    summary.CommandLine = ComposeLoaderCommand(staged, port);
    return summary;
}

std::string SummaryText(const TJobSummary &s)
{
    std::string text = "Profile: " + s.Profile + "\nDevice: " + s.Device + "\n";
    text +=
        "Flash image: " + s.FlashImage + (s.FlashRanges.empty() ? "" : ", " + s.FlashRanges) + "\n";
    if (s.Checksums.Flash)
        text += "Flash: " + ChecksumsText(*s.Checksums.Flash) + "\n";
    // The image line and the checksum line are decided separately: a serial alone in EEPROM has
    // checksums but no image, and an image for a memory of unknown size has ranges but no
    // checksums.
    if (!s.EEPROMImage.empty())
        text += "EEPROM image: " + s.EEPROMImage + ", " + s.EEPROMRanges + "\n";
    if (s.Checksums.EEPROM)
        text += "EEPROM: " + ChecksumsText(*s.Checksums.EEPROM) + "\n";
    text += "Option bytes: " + s.OptionBytes + "\n";
    text +=
        "Release: " + (s.Release ? ReleaseText(*s.Release) : std::string("not released")) + "\n";
    // A number takes precedence; a job with neither a number nor used-up numbers gets no serial
    // line.
    if (s.Serial)
        text += "Serial: " + std::to_string(*s.Serial) + ", written as " + s.SerialBytes + " at " +
                s.SerialPlace + "\n";
    else if (s.SerialsExhausted)
        text += "Serial: none left\n";
    text += "Command line: " + s.CommandLine + "\n";
    if (!s.Result.empty())
        text += "Result: " + s.Result + "\n";
    return text;
}

std::string SummaryJson(const TJobSummary &s)
{
    nlohmann::json json = {
        {"profile", s.Profile},
        {"device", s.Device},
        {"flash", {{"image", s.FlashImage}, {"ranges", s.FlashRanges}}},
        {"eeprom", nullptr},
        {"option_bytes", s.OptionBytes},
        {"serial", nullptr},
        {"command_line", s.CommandLine},
    };
    json["flash"]["checksums"] = ChecksumsJson(s.Checksums.Flash);
    json["release"] = nullptr;
    if (s.Release)
        json["release"] = {{"fingerprint", FingerprintText(s.Release->Fingerprint)},
                           {"released_by", s.Release->ReleasedBy},
                           {"released_at", s.Release->ReleasedAt}};
    // Stays null only when there is neither an image nor checksums; with a serial alone, image and
    // ranges are empty strings.
    if (!s.EEPROMImage.empty() || s.Checksums.EEPROM)
        json["eeprom"] = {{"image", s.EEPROMImage},
                          {"ranges", s.EEPROMRanges},
                          {"checksums", ChecksumsJson(s.Checksums.EEPROM)}};
    // The number goes out as a string because many JSON readers hold numbers as doubles, which are
    // exact only up to 2^53, while a serial may use all 64 bits.
    if (s.Serial)
        json["serial"] = {{"value", std::to_string(*s.Serial)},
                          {"written_as", s.SerialBytes},
                          {"at", s.SerialPlace}};
    // The exit code appears only beside a result, so a summary without one doesn't show a default
    // code as if the loader had run.
    if (!s.Result.empty()) {
        json["result"] = s.Result;
        json["exit_code"] = s.ExitCode;
    }
    // Images name files as they come; bytes that aren't UTF-8 are shown, not refused.
    return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}
