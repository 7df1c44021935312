#pragma once

#include "core/params.h"

#include <string>

constexpr const char *StagedFlashName = "zv_flash.hex";
constexpr const char *StagedEEPROMName = "zv_eeprom.hex";
constexpr const char *LoaderEchoName = "zvparam.txt";
constexpr int MaxErrorOnTime = 63; // the loader takes it as one byte of quarter seconds
constexpr int MaxResetDelay = 85;  // one byte of thirds of a microsecond

// Stages the images into programDir (with trailing separator) as zv_flash.hex and
// zv_eeprom.hex, sets FlashFile and EEPROMFile to those names, composes the ZVSEND command
// line, writes it to zvparam.txt in the working directory and returns it.
// Throws std::runtime_error when a timing value doesn't fit its byte, an image can't be
// staged, or zvparam.txt can't be written.
std::string BuildLoaderCommand(TParams &params, const TPortTiming &port,
                               const std::string &programDir);

// The command line alone, from settings that already name the staged files.
std::string ComposeLoaderCommand(const TParams &params, const TPortTiming &port);

// The settings as an upload hands them to the loader: the images under their staged names.
TParams StagedSettings(const TParams &params);
