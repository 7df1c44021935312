/*
 * Prints where a saved profile's images lie in the device's memories and turns that into an exit
 * code. RunMapCommand loads the profile, makes sure the catalogue lists the device, then has
 * PrintMap read, print and judge the flash image and, when one is named, the EEPROM image. The
 * maps and the release line go to out, refusals and faults to err.
 */
#include "map_command.h"

#include "formats/catalogue.h"
#include "formats/image.h"
#include "formats/memory_map.h"
#include "job/checksum.h"
#include "job/exit_codes.h"
#include "job/faults.h"
#include "job/profile.h"
#include "job/release_check.h"

#include <filesystem>
#include <stdexcept>

namespace
{

// Returns false for an area that isn't Known, although its map is printed: with no known memory to
// hold it against, an image can't be said to fit.
bool PrintMap(const std::string &path, const TDeviceArea &area,
              const std::optional<TAddressRange> &serial, std::ostream &out)
{
    const std::string name = std::filesystem::path(path).filename().string();
    const TMemoryImage image = ReadImageFile(path, name);
    out << MapText(image, name, area, serial);
    if (area.Known) {
        // The file's own checksums; records hold them with each board's serial written in.
        const TChecksums sums = ImageChecksums(image, area);
        out << "  " << CrcText(sums) << "\n  " << SumText(sums)
            << (serial ? ", before the serial number is written\n" : "\n");
    }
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
        bool fits = PrintMap(params.FlashFile, DeviceFlash(startDir, params.DeviceName),
                             SerialField(params.Serial, TSerialRule::Flash), out);
        // PrintMap stands to the left of &&, so the EEPROM map is printed even when the flash
        // image didn't fit; with fits first it would be skipped.
        if (!params.EEPROMFile.empty())
            fits = PrintMap(params.EEPROMFile, DeviceEEPROM(startDir, params.DeviceName),
                            SerialField(params.Serial, TSerialRule::EEPROM), out) &&
                   fits;
        out << "release: "
            << (params.Release ? ReleaseText(*params.Release) : std::string("not released"))
            << "\n";
        return fits ? 0 : ExitJobRefused;
    } catch (const std::runtime_error &) {
        return ReportFault(err, ExitJobRefused);
    }
}
