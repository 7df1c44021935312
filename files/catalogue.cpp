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
