#pragma once

#include "formats/image.h"
#include "job/records/serial.h"

#include <string>

// The image with the serial's bytes written over it (or added where it had none).
TMemoryImage WithSerial(TMemoryImage image, const TSerialBytes &serial);

// Stages the image file source with this board's serial in it at path (an EEPROM serial with
// no EEPROM image, source empty, starts from an empty image): writes it as S-records under a
// temporary name, then renames it over the staged file. The chosen image files are never
// touched. Throws std::runtime_error naming the file.
void StageSerial(const std::string &source, const std::string &path, const TSerialBytes &serial);
