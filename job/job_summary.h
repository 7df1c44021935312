#pragma once

#include "core/params.h"
#include "job/upload_places.h"
#include "job/upload_record.h"

#include <optional>
#include <string>

// What a job hands the programmer, as `--check` and `--upload` report it.
struct TJobSummary {
    std::string Profile;
    std::string Device;
    std::string FlashImage;  // the chosen file
    std::string FlashRanges; // "0xE000–0xE0FF 0xFFE0–0xFFFF"
    std::string EEPROMImage; // empty without one
    std::string EEPROMRanges;
    TStagedChecksums Checksums;
    std::string OptionBytes; // "0xFCED"
    std::optional<TRelease> Release;
    std::optional<std::uint64_t> Serial; // the next board's, or this board's
    std::string SerialBytes;
    std::string SerialPlace; // "EEPROM 0x1000–0x1001"
    bool SerialsExhausted = false;
    std::string CommandLine;
    std::string Result; // of an upload; empty for a check
    int ExitCode = 0;
};

// The summary of a checked job from its chosen images, with serial's bytes in place when
// given; reads the images and nothing else. Throws std::runtime_error as reading them does.
TJobSummary SummariseJob(const TParams &params, const TPortTiming &port,
                         const TUploadPlaces &places, const std::string &profile,
                         const std::optional<std::uint64_t> &serial);

// "EEPROM 0x1000–0x1001"
std::string SerialPlaceText(const TSerialBytes &serial);

// Lines of "name: value" for a person.
std::string SummaryText(const TJobSummary &summary);

// One JSON object for scripts.
std::string SummaryJson(const TJobSummary &summary);
