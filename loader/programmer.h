#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// With no programmer hardware here, a folder receives each job; this is what it holds.
extern const char *const ProgrammerFlashFile;   // "flash.bin"
extern const char *const ProgrammerEEPROMFile;  // "eeprom.bin"
extern const char *const ProgrammerJobFile;     // "job.txt"
extern const char *const ProgrammerCounterFile; // "transfers.txt"
extern const char *const ProgrammerMarkerFile;  // ".zvsend-programmer": the loader made the folder

// "zelvane-programmer": a folder named just "zelvane" would clash with the wizard's own
// program file, which sits in the same working directory.
extern const char *const ProgrammerDefaultFolder;

// ZELVANE_PROGRAMMER_DIR when set and not empty, else ProgrammerDefaultFolder in the working
// directory.
std::string ProgrammerFolder();

// Replaces the folder's content whole by files (name, bytes) and the transfer counter, which
// goes up by one from the count the old content held. A reader of the folder sees the old job
// or the new one, never a mixture. Returns the new count; throws std::runtime_error naming the
// folder when it can't be written, or when it exists and holds files the loader didn't put
// there (then nothing is touched). Temporary folders left by loaders that died are removed;
// the old job's folder, emptied, stays beside the folder (".<name>.spare") for the next one.
unsigned TransferJob(const std::string &folder,
                     const std::vector<std::pair<std::string, std::string_view>> &files);
