#pragma once

#include "core/params.h"
#include "job/records/serial.h"

#include <string>

constexpr const char *StagedFlashName = "zv_flash.hex";
constexpr const char *StagedEEPROMName = "zv_eeprom.hex";
constexpr const char *LoaderEchoName = "zvparam.txt";
constexpr int MaxErrorOnTime = 63; // the loader takes it as one byte of quarter seconds
constexpr int MaxResetDelay = 85;  // one byte of thirds of a microsecond
constexpr int MinResetDelay = 2;   // the least a job may ask for

// Stages the chosen images into programDir (with trailing separator) as zv_flash.hex and
// zv_eeprom.hex, composes the ZVSEND command line naming those, writes it to zvparam.txt in
// the working directory and returns it. The settings keep the chosen names. A board's serial,
// when given, goes into the staged copy of its memory (an EEPROM serial without an EEPROM
// image stages one of its own).
// Throws std::runtime_error when a timing value doesn't fit its byte, an image can't be
// staged, or zvparam.txt can't be written.
std::string BuildLoaderCommand(const TParams &params, const TPortTiming &port,
                               const std::string &programDir, const TSerialBytes *serial = nullptr);

// The command line alone, from settings that already name the staged files.
std::string ComposeLoaderCommand(const TParams &params, const TPortTiming &port);

// The settings as an upload hands them to the loader: the images under their staged names.
TParams StagedSettings(const TParams &params);

// The file an upload stages from: the chosen one, except that the bare staged name (as a
// profile saved after an upload by earlier versions holds it) means the staged file itself
// in the program directory.
std::string StagingSource(const std::string &chosen, const std::string &stagedName,
                          const std::string &programDir);
