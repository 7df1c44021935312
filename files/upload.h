#pragma once

#include "core/params.h"

#include <optional>
#include <string>

// Where an upload happens: devices.ini is read from, and the loader runs in, StartDir; the
// images are staged into ProgramDir (with trailing separator), where the loader sits.
struct TUploadPlaces {
    std::string StartDir;
    std::string ProgramDir;
};

// Why a job can't be uploaded: the text the windows show for it, and what was wrong.
struct TJobRefusal {
    std::string Text;
    std::string Reason;
};

// The checks the device and image file windows make before a job can reach the upload window:
// device listed in the catalogue, flash image present and starting with S or a colon, EEPROM
// image present when named and only for a device with EEPROM, a serial field inside its memory. The
// staged names stand for the staged files in ProgramDir. A device found is named as the catalogue
// spells it, as picking it from the device list does.
std::optional<TJobRefusal> CheckUploadJob(TParams &params, const TUploadPlaces &places);

// What "Upload" does before the loader runs: stages the images, writes zvparam.txt in the
// working directory, then makes StartDir the working directory. Returns the command line.
// Throws std::runtime_error as BuildLoaderCommand and SetCurrentDirectory do.
std::string PrepareUpload(const TParams &params, const TPortTiming &port,
                          const TUploadPlaces &places, const TSerialBytes *serial = nullptr);
