#include "upload.h"

#include "catalogue.h"
#include "image_file.h"
#include "loader_command.h"
#include "platform/paths.h"

#include <algorithm>
#include <stdexcept>
#include <strings.h>
#include <sys/stat.h>

namespace
{

bool SameText(const std::string &a, const std::string &b)
{
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

bool IsFile(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

std::optional<TJobRefusal> CheckUploadJob(TParams &params, const TUploadPlaces &places)
{
    const std::vector<std::string> devices = ReadDeviceList(places.StartDir);
    const auto device = std::find_if(devices.begin(), devices.end(), [&](const std::string &name) {
        return SameText(name, params.DeviceName);
    });
    if (device == devices.end())
        return TJobRefusal{"You must select a device.", "device \"" + params.DeviceName +
                                                            "\" is not listed in " +
                                                            CataloguePath(places.StartDir)};
    params.DeviceName = *device;

    if (params.FlashFile.empty())
        return TJobRefusal{"You must select a valid flash file.", "no flash image is named"};
    const std::string flash = StagingSource(params.FlashFile, StagedFlashName, places.ProgramDir);
    try {
        if (!IsImageFile(flash))
            return TJobRefusal{"Not a valid Hex file.",
                               "flash image " + flash + " starts with neither S nor a colon"};
    } catch (const std::runtime_error &error) {
        return TJobRefusal{error.what(), "flash image " + flash};
    }

    if (params.Serial) {
        try {
            CheckSerialPlace(*params.Serial,
                             params.Serial->Memory == TSerialRule::Flash
                                 ? DeviceFlash(places.StartDir, params.DeviceName)
                                 : DeviceEEPROM(places.StartDir, params.DeviceName));
        } catch (const TSerialError &error) {
            return TJobRefusal{error.what(), "[Serial] " + error.Key()};
        }
    }

    if (params.EEPROMFile.empty())
        return std::nullopt;
    if (!DeviceHasEEPROM(places.StartDir, params.DeviceName))
        return TJobRefusal{"The device has no EEPROM.", "device \"" + params.DeviceName +
                                                            "\" has no EEPROM for " +
                                                            params.EEPROMFile};
    const std::string eeprom =
        StagingSource(params.EEPROMFile, StagedEEPROMName, places.ProgramDir);
    if (!IsFile(eeprom))
        return TJobRefusal{"File does not exist.", "EEPROM image " + eeprom};
    return std::nullopt;
}

std::string PrepareUpload(const TParams &params, const TPortTiming &port,
                          const TUploadPlaces &places, const TSerialBytes *serial)
{
    const std::string commandLine = BuildLoaderCommand(params, port, places.ProgramDir, serial);
    SetCurrentDirectory(places.StartDir);
    return commandLine;
}
