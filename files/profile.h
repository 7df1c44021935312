#pragma once

#include "core/params.h"

#include <string>

// Writes DeviceName, FlashFile, EEPROMFile and OptionBytes into [Details], keeping every
// other byte of an existing file. Throws std::runtime_error("Unable to write to <file>").
void SaveProfile(const std::string &fileName, const TParams &params);

// Missing keys load as "ERROR" and option word -1. Returns false when the file can't be read
// or has no [Details] section; params are loaded all the same.
bool LoadProfile(const std::string &fileName, TParams &params);
