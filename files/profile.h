#pragma once

#include "core/params.h"

#include <string>

// Writes DeviceName, FlashFile, EEPROMFile and OptionBytes into [Details], and the serial rule
// into [Serial] when the job has one, keeping every other byte of an existing file. Throws
// std::runtime_error("Unable to write to <file>").
void SaveProfile(const std::string &fileName, const TParams &params);

// Missing keys load as "ERROR" and option word -1. Returns false when the file is missing or
// has no [Details] section; params are loaded all the same. A file that is there but can't be
// read (not a regular file, no permission) throws std::runtime_error naming it and the reason,
// leaving params as they were. A [Serial] section that can't be used throws TSerialError
// naming its key, after [Details] was loaded.
bool LoadProfile(const std::string &fileName, TParams &params);
