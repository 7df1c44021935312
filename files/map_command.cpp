/*
 * Prints the memory map of the flash image and, when one is named, the EEPROM image of a profile.
 * The profile and its device are checked before an image is read. A refused job, a runtime error
 * and an image that doesn't fit all end in the same exit code.
 */
#include "map_command.h"

#include "arguments.h"
#include "catalogue.h"
#include "image.h"
#include "memory_map.h"
#include "profile.h"

#include <filesystem>
#include <stdexcept>

namespace
{

bool PrintMap(const std::string &path, const TDeviceArea &area, std::ostream &out)
{
    const std::string name = std::filesystem::path(path).filename().string();
    const TMemoryImage image = ReadImageFile(path, name);
    out << MapText(image, name, area);
    // An area that isn't Known counts as not fitting, though its map has been printed by then.
    return area.Known && ImageFits(MemoryMap(image, area));
}

} // namespace

int RunMapCommand(const std::string &profile, const std::string &startDir, std::ostream &out,
                  std::ostream &err)
{
    try {
        TParams params;
        if (!LoadProfile(profile, params)) {
            err << "zelvane: \"" << profile << "\" is not a Zelvane profile file.\n";
            return ExitJobRefused;
        }
        if (!TCatalogue(CataloguePath(startDir)).Device(params.DeviceName).Listed) {
            err << "zelvane: the device \"" << params.DeviceName << "\" is not in devices.ini\n";
            return ExitJobRefused;
        }
        bool fits = PrintMap(params.FlashFile, DeviceFlash(startDir, params.DeviceName), out);
        // PrintMap stands left of &&, so the EEPROM map is printed even when the flash image
        // doesn't fit.
        if (!params.EEPROMFile.empty())
            fits =
                PrintMap(params.EEPROMFile, DeviceEEPROM(startDir, params.DeviceName), out) && fits;
        return fits ? 0 : ExitJobRefused;
    } catch (const std::runtime_error &error) {
        err << "zelvane: " << error.what() << "\n";
        return ExitJobRefused;
    }
}
