#pragma once

#include "formats/image.h"
#include "job/records/serial.h"

#include <string>

// The image with the serial's bytes written over it (or added where it had none).
TMemoryImage WithSerial(TMemoryImage image, const TSerialBytes &serial);

// Puts this board's serial into the staged copy at path: reads what was staged there (an
// EEPROM serial with no EEPROM image starts from an empty image), writes the result as
// S-records under a temporary name, then renames it over the staged file. The chosen image
// files are never touched. Throws std::runtime_error naming the file.
void StageSerial(const std::string &path, bool staged, const TSerialBytes &serial);
