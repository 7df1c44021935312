#pragma once

#include "core/params.h"
#include "job/records/serial.h"
#include "platform/execute.h"
#include "platform/folder_lock.h"

#include <functional>
#include <optional>
#include <string>

// Where an upload happens: devices.ini is read from, and the loader runs in, StartDir; the
// images are staged into ProgramDir (with trailing separator), where the loader sits.
struct TUploadPlaces {
    std::string StartDir;
    std::string ProgramDir;
};

// Why a job can't be uploaded: the text a window shows for it, and the message that tells
// a command-line user what is wrong, in terms of the files.
struct TJobRefusal {
    std::string Text;
    std::string Message;
};

// The refusal when no device is picked.
constexpr const char *NoDeviceText = "You must select a device.";

// The checks of a chosen image file: the text shown for its fault, or nothing when the file may
// go on. An empty path is no file chosen.
// FlashFileFault throws std::runtime_error when the file is there but can't be read.
std::optional<std::string> FlashFileFault(const std::string &path);
std::optional<std::string> EEPROMFileFault(const std::string &path);

// Every check a job meets before it may be uploaded, from the picking of a device on: device
// listed in the catalogue, flash image present and starting with S or a colon, EEPROM
// image present when named and only for a device with EEPROM, a serial field inside its memory;
// then the loader's own: the device's catalogue entry and each image against its memory, with
// the loader's words. The staged names stand for the staged files in ProgramDir. A device found
// is named as the catalogue spells it.
std::optional<TJobRefusal> CheckUploadJob(TParams &params, const TUploadPlaces &places);

// The serial's field must lie inside the device's memory it names, as the catalogue in startDir
// gives it, and may not damage the image that memory gets: not over the interrupt vectors, and
// over image bytes only where they are 0xFF. imageFile is that memory's image (flash or EEPROM),
// empty for none; one that can't be read is left to its own checks. Throws TSerialError naming
// Address and the addresses.
void CheckSerialOnDevice(const TSerialRule &rule, const std::string &startDir,
                         const std::string &deviceName, const std::string &imageFile);

// What "Upload" does before the loader runs: makes StartDir the working directory, stages the
// images and writes zvparam.txt there, where the loader runs. Returns the command line.
// Throws std::runtime_error as BuildLoaderCommand and SetCurrentDirectory do.
std::string PrepareUpload(const TParams &params, const TPortTiming &port,
                          const TUploadPlaces &places, const TSerialBytes *serial = nullptr);

// The lock file in the program folder that gives one upload at a time its turn.
constexpr const char *UploadLockName = ".zv_upload.lock";

// Waits until no other upload from the same program folder runs, calling waiting with a text
// that says so; the turn is then held in lock until it is destroyed. Returns the result of a
// wait that was stopped or outlasted timeoutMs (Started false, Stopped or TimedOut set, Error
// saying why), or nothing once the turn is held.
std::optional<ExecuteResult>
WaitForUploadTurn(TFolderLock &lock, const TUploadPlaces &places, const ExecuteHooks &hooks,
                  const std::function<void(const std::string &)> &waiting, int timeoutMs);
