#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The device catalogue devices.ini in the start directory; read afresh at every call.

// Every section name, in file order; a missing file gives an empty list.
std::vector<std::string> ReadDeviceList(const std::string &startDir);

// True when the device's EEPROMSize is a non-zero integer.
bool DeviceHasEEPROM(const std::string &startDir, const std::string &deviceName);

std::string CataloguePath(const std::string &startDir);

// Flash ends at the top of the 64 KB space; EEPROM, where there is one, starts here.
constexpr std::uint32_t FlashEnd = 0xFFFF;
constexpr std::uint32_t EEPROMStart = 0x1000;

// One memory of a device, the place an image is written to.
struct TDeviceArea {
    std::string Memory;  // "flash" or "EEPROM"
    std::string SizeKey; // the catalogue key that gives its size
    std::string Device;
    bool Known = false;  // the catalogue gives a size that fits the address space
    std::uint32_t First = 0;
    std::uint32_t Last = 0;
};

// FlashSize bytes ending at 0xFFFF.
TDeviceArea DeviceFlash(const std::string &startDir, const std::string &deviceName);

// EEPROMSize bytes from 0x1000.
TDeviceArea DeviceEEPROM(const std::string &startDir, const std::string &deviceName);
