#include "upload.h"

#include "catalogue.h"
#include "image_file.h"
#include "loader_command.h"
#include "platform/ini.h"
#include "platform/paths.h"

#include <algorithm>
#include <stdexcept>
#include <sys/stat.h>

namespace
{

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
        return SameIniName(name, params.DeviceName);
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
                          const TUploadPlaces &places)
{
    // The echo file belongs beside the loader's run, not wherever a file dialog last went.
    SetCurrentDirectory(places.StartDir);
    return BuildLoaderCommand(params, port, places.ProgramDir);
}
