#pragma once

#include "formats/address_range.h"
#include "platform/ini.h"

#include <cstdint>
#include <string>
#include <vector>

// One device of the catalogue as the file gives it, unchecked; a missing or non-numeric size
// reads as 0.
struct TCatalogueDevice {
    bool Listed = false; // the catalogue has a section of that name
    std::int32_t FlashSize = 0;
    std::int32_t EEPROMSize = 0;
};

// Far above any real catalogue (the one shipped is a few KB), yet read in a moment.
constexpr std::uint64_t MaxCatalogueSize = 16 * 1024 * 1024;

// A device catalogue read once; the one reader of devices.ini, whose callers judge its state
// and sizes with messages of their own.
class TCatalogue
{
  public:
    explicit TCatalogue(const std::string &path);

    const std::string &Path() const { return ini_.FileName(); }
    bool Exists() const { return ini_.Exists(); }
    // Why a catalogue that is there couldn't be read; empty when it was read or isn't there.
    const std::string &Error() const { return ini_.Error(); }

    std::vector<std::string> DeviceNames() const; // file order
    TCatalogueDevice Device(const std::string &name) const;

  private:
    TIniFile ini_;
};

// How a device wires port C's interrupt: some parts route it to one interrupt only, which
// the ninth character of the name tells.
struct TPortCWiring {
    bool Selectable = true;
    int Item = 0; // the fixed item of PortCItems when not selectable
};

TPortCWiring PortCWiring(const std::string &deviceName);

// The device catalogue devices.ini in the start directory; read afresh at every call. A
// catalogue that is there but can't be read (not a regular file, no permission) throws
// std::runtime_error naming it and the reason.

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
    TAddressRange Range; // where it lies, when Known
    std::string Fault;   // why a size the catalogue gives can't be, when not Known
};

// Both memories of a device: FlashSize bytes ending at 0xFFFF, and EEPROMSize bytes from
// 0x1000 below the flash. The one judgement of a catalogue entry, so that every program
// accepts and refuses the same devices with the same words: sizes that can't be leave
// neither area Known and both with the Fault. An EEPROMSize of 0 means no EEPROM.
struct TDeviceMemories {
    TDeviceArea Flash;
    TDeviceArea EEPROM;
    const std::string &Fault() const { return Flash.Fault; }
};

TDeviceMemories JudgeDevice(const std::string &deviceName, const TCatalogueDevice &entry);

// The device's entry in devices.ini in the start directory, judged.
TDeviceMemories DeviceMemories(const std::string &startDir, const std::string &deviceName);

// One memory of that judgement.
TDeviceArea DeviceFlash(const std::string &startDir, const std::string &deviceName);
TDeviceArea DeviceEEPROM(const std::string &startDir, const std::string &deviceName);
