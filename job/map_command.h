#pragma once

#include <ostream>
#include <string>

// `zelvane --map`: loads a saved profile and prints the map of its flash image, and of its
// EEPROM image when it names one, against the device's memories from the catalogue in startDir,
// each with its checksums and the serial number's field when the job has one there. Faults go to
// err. Returns 0 when every image fits its memory, else ExitJobRefused (the map is still printed
// for an image that was read).
int RunMapCommand(const std::string &profile, const std::string &startDir, std::ostream &out,
                  std::ostream &err);
