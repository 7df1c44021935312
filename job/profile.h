#pragma once

#include "core/params.h"

#include <cstdint>
#include <string>

// Far above any real profile (a few hundred bytes, with other programs' sections a few KB).
constexpr std::uint64_t MaxProfileSize = 1024 * 1024;

// Writes DeviceName, FlashFile, EEPROMFile and OptionBytes into [Details], the serial rule
// into [Serial] when the job has one and its release into [Release] when it has one (removing
// the section when it has none), keeping every other section and key of an existing file. Throws
// std::runtime_error("Unable to write to <file>").
void SaveProfile(const std::string &fileName, const TParams &params);

// Missing keys load as "ERROR" and option word -1. Returns false when the file is missing or
// has no [Details] section; params are loaded all the same. A file that is there but can't be
// read (not a regular file, no permission, larger than MaxProfileSize) throws std::runtime_error
// naming it and the reason, leaving params as they were. A [Serial] section that can't be used
// throws TSerialError naming its key, after [Details] was loaded; a [Release] section that
// can't be read throws TReleaseError naming its key.
bool LoadProfile(const std::string &fileName, TParams &params);

// The same, giving also the option word as read, before decoding: -1 when the key is missing or
// not an integer.
bool LoadProfile(const std::string &fileName, TParams &params, std::int32_t &optionWord);

// The key of the option word, for messages about it.
constexpr const char *OptionWordKey = "OptionBytes";
