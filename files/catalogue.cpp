#include "catalogue.h"

#include "platform/ini.h"

#include <stdexcept>

std::string CataloguePath(const std::string &startDir)
{
    return startDir + "/devices.ini";
}

namespace {

TIniFile ReadCatalogue(const std::string &startDir)
{
    TIniFile ini(CataloguePath(startDir));
    if (!ini.Error().empty())
        throw std::runtime_error("Cannot open file \"" + ini.FileName() + "\". " + ini.Error());
    return ini;
}

} // namespace

std::vector<std::string> ReadDeviceList(const std::string &startDir)
{
    return ReadCatalogue(startDir).ReadSections();
}

bool DeviceHasEEPROM(const std::string &startDir, const std::string &deviceName)
{
    return ReadCatalogue(startDir).ReadInteger(deviceName, "EEPROMSize", 0) != 0;
}
