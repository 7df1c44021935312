#include "catalogue.h"

#include "platform/ini.h"

std::string CataloguePath(const std::string &startDir)
{
    return startDir + "/devices.ini";
}

std::vector<std::string> ReadDeviceList(const std::string &startDir)
{
    return TIniFile(CataloguePath(startDir)).ReadSections();
}

bool DeviceHasEEPROM(const std::string &startDir, const std::string &deviceName)
{
    return TIniFile(CataloguePath(startDir)).ReadInteger(deviceName, "EEPROMSize", 0) != 0;
}

TDeviceArea DeviceFlash(const std::string &startDir, const std::string &deviceName)
{
    TDeviceArea area{"flash", "FlashSize", deviceName};
    const std::int32_t size =
        TIniFile(CataloguePath(startDir)).ReadInteger(deviceName, area.SizeKey, 0);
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
    const std::int32_t size =
        TIniFile(CataloguePath(startDir)).ReadInteger(deviceName, area.SizeKey, 0);
    if (size >= 1 && size <= std::int32_t(FlashEnd + 1 - EEPROMStart)) {
        area.Known = true;
        area.First = EEPROMStart;
        area.Last = EEPROMStart + static_cast<std::uint32_t>(size) - 1;
    }
    return area;
}
