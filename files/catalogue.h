#pragma once

#include <string>
#include <vector>

// The device catalogue devices.ini in the start directory; read afresh at every call. A
// catalogue that is there but can't be read (not a regular file, no permission) throws
// std::runtime_error naming it and the reason.

// Every section name, in file order; a missing file gives an empty list.
std::vector<std::string> ReadDeviceList(const std::string &startDir);

// True when the device's EEPROMSize is a non-zero integer.
bool DeviceHasEEPROM(const std::string &startDir, const std::string &deviceName);

std::string CataloguePath(const std::string &startDir);
