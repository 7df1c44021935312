/*
 * Looks up device sizes in the catalogue, which is parsed again on each call. The device list and
 * the EEPROM test go through ReadCatalogue, which throws on a catalogue error, while the two area
 * functions build the catalogue themselves and report an unusable size by leaving Known false.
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
    // The ninth character picks the wiring; a shorter name yields '\0' and so gets the default
    // wiring.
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
    return ReadCatalogue(startDir).Device(deviceName).EEPROMSize != 0;
}

TDeviceArea DeviceFlash(const std::string &startDir, const std::string &deviceName)
{
    TDeviceArea area{"flash", "FlashSize", deviceName};
    const std::int32_t size = TCatalogue(CataloguePath(startDir)).Device(deviceName).FlashSize;
    // A FlashSize of 32768 gives 0x8000 to 0xFFFF; the upper limit of 65536 keeps First from
    // wrapping below 0.
    if (size >= 1 && size <= std::int32_t(FlashEnd) + 1) {
        area.Known = true;
        area.First = FlashEnd + 1 - static_cast<std::uint32_t>(size);
        area.Last = FlashEnd;
    }
    return area;
}

TDeviceArea DeviceEEPROM(const std::string &startDir, const std::string &deviceName)
{
    TDeviceArea area{"EEPROM", "EEPROMSize", deviceName};
    const std::int32_t size = TCatalogue(CataloguePath(startDir)).Device(deviceName).EEPROMSize;
    // At most 0xF000 bytes fit above EEPROMStart; a size of 640 gives 0x1000 to 0x127F.
    if (size >= 1 && size <= std::int32_t(FlashEnd + 1 - EEPROMStart)) {
        area.Known = true;
        area.First = EEPROMStart;
        area.Last = EEPROMStart + static_cast<std::uint32_t>(size) - 1;
    }
    return area;
}
