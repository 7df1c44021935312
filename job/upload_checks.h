#pragma once

#include "core/params.h"
#include "job/records/serial.h"
#include "job/upload_places.h"

#include <optional>
#include <string>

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
