/*
 * Reads devices.ini and works out from a device's sizes where its flash and EEPROM lie. TCatalogue
 * hands out the raw entries, and JudgeDevice turns one into two address areas or a fault. The
 * functions taking a start directory build a new TCatalogue at each call, so no state is shared
 * between them.
 */
#include "catalogue.h"

#include "platform/read_file.h"

TCatalogue::TCatalogue(const std::string &path) : ini_(path, MaxCatalogueSize) {}

std::vector<std::string> TCatalogue::DeviceNames() const
{
    return ini_.ReadSections();
}

TCatalogueDevice TCatalogue::Device(const std::string &name) const
{
    return {ini_.SectionExists(name), ini_.ReadInteger(name, "FlashSize", 0),
            ini_.ReadInteger(name, "EEPROMSize", 0)};
}

TPortCWiring PortCWiring(const std::string &deviceName)
{
    // A name shorter than nine characters has no such letter and falls through to the selectable
    // default.
    const char ninth = deviceName.size() >= 9 ? deviceName[8] : '\0';
    if (ninth == 'J')
        return {false, 0};
    if (ninth == 'N' || ninth == 'K')
        return {false, 1};
    return {};
}

std::string CataloguePath(const std::string &startDir)
{
    return startDir + "/devices.ini";
}

namespace
{

TCatalogue ReadCatalogue(const std::string &startDir)
{
    TCatalogue catalogue(CataloguePath(startDir));
    // A file that doesn't exist leaves Error() empty, so it passes as a catalogue without devices.
    if (!catalogue.Error().empty())
        ThrowCannotOpen(catalogue.Path(), catalogue.Error());
    return catalogue;
}

} // namespace

std::vector<std::string> ReadDeviceList(const std::string &startDir)
{
    return ReadCatalogue(startDir).DeviceNames();
}

bool DeviceHasEEPROM(const std::string &startDir, const std::string &deviceName)
{
    // A negative size counts as EEPROM here; JudgeDevice is what refuses it.
    return ReadCatalogue(startDir).Device(deviceName).EEPROMSize != 0;
}

TDeviceMemories JudgeDevice(const std::string &deviceName, const TCatalogueDevice &entry)
{
    TDeviceMemories device;
    device.Flash.Memory = "flash";
    device.Flash.SizeKey = "FlashSize";
    device.EEPROM.Memory = "EEPROM";
    device.EEPROM.SizeKey = "EEPROMSize";
    device.Flash.Device = device.EEPROM.Device = deviceName;
    std::string fault;
    // Flash is judged first because the EEPROM limit is worked out from its size. With FlashSize
    // 32768 the flash starts at 0x8000, which leaves 0x1000 to 0x7FFF, so an EEPROMSize of up to
    // 28672 is accepted. The sum is taken in 64 bits so that a huge EEPROMSize can't wrap round
    // and seem to fit.
    if (entry.FlashSize < 1 || entry.FlashSize > std::int32_t(FlashEnd) + 1)
        fault =
            "devices.ini: FlashSize of " + deviceName + " is missing or not between 1 and 65536";
    else if (entry.EEPROMSize != 0 &&
             (entry.EEPROMSize < 0 ||
              EEPROMStart + std::int64_t(entry.EEPROMSize) > FlashEnd + 1 - entry.FlashSize))
        fault = "devices.ini: EEPROMSize of " + deviceName +
                " does not fit between 0x1000 and the flash";
    // The loader refuses the whole device, so no image of it is known to fit anywhere.
    if (!fault.empty()) {
        device.Flash.Fault = device.EEPROM.Fault = fault;
        return device;
    }
    device.Flash.Known = true;
    device.Flash.Range = {FlashEnd + 1 - static_cast<std::uint32_t>(entry.FlashSize), FlashEnd};
    // With an EEPROMSize of 0 the area stays not Known but has an empty Fault, which tells a
    // device without EEPROM from a refused one.
    if (entry.EEPROMSize > 0) {
        device.EEPROM.Known = true;
        device.EEPROM.Range = TAddressRange::From(EEPROMStart, std::uint64_t(entry.EEPROMSize));
    }
    return device;
}

TDeviceMemories DeviceMemories(const std::string &startDir, const std::string &deviceName)
{
    return JudgeDevice(deviceName, TCatalogue(CataloguePath(startDir)).Device(deviceName));
}

TDeviceArea DeviceFlash(const std::string &startDir, const std::string &deviceName)
{
    return DeviceMemories(startDir, deviceName).Flash;
}

TDeviceArea DeviceEEPROM(const std::string &startDir, const std::string &deviceName)
{
    return DeviceMemories(startDir, deviceName).EEPROM;
}
