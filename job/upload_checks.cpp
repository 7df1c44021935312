/*
 * Goes through a job's device, images and serial field before anything is staged, and answers with
 * the first thing found wrong, or nothing. CheckUploadJob runs the whole chain: it finds the
 * device, resolves each image's path through StagingSource, makes the quick checks of the file,
 * then reads the image and holds it against the device's memory. The image of the memory that
 * takes the serial number is kept from that reading for the serial checks at the end.
 * CheckSerialOnDevice makes those serial checks alone, reading the image itself, and throws where
 * CheckUploadJob returns a refusal.
 */
#include "upload_checks.h"

#include "formats/catalogue.h"
#include "formats/image.h"
#include "formats/image_file.h"
#include "formats/memory_map.h"
#include "loader_command.h"
#include "platform/ini.h"
#include "platform/paths.h"

#include <algorithm>
#include <stdexcept>
#include <sys/stat.h>

namespace
{

// stat follows symbolic links, so a link to a regular file counts as one; a folder, a device or a
// path that can't be looked up does not.
bool IsFile(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Checked before staging, so that a huge image never fills the program folder.
std::optional<TJobRefusal> CheckImageSize(const std::string &path, const char *what)
{
    // A path that stat can't look up passes here and is left to the other checks. The limit itself
    // is still allowed: only a file of more than MaxImageFileSize bytes is refused.
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && std::uint64_t(st.st_size) > MaxImageFileSize)
        return TJobRefusal{"The file is too large.",
                           std::string(what) + " " + path + " is larger than the limit of " +
                               std::to_string(MaxImageFileSize) + " bytes"};
    return std::nullopt;
}

// The loader's own reading and check of an image against the memory it goes to, made before
// anything is staged. The image of the memory that takes the serial is kept in serialImage,
// so that the serial's check reads the file no second time.
std::optional<TJobRefusal> CheckImageFitsArea(const std::string &path, const TDeviceArea &area,
                                              std::optional<TMemoryImage> *serialImage)
{
    try {
        // With no slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
        // name; "/jobs/main.hex" has its last slash at 5 and gives "main.hex".
        const std::string name = path.substr(path.find_last_of('/') + 1);
        TMemoryImage image = ReadImageFile(path, name);
        CheckImageFits(image, name, area);
        // Moved out only after the fit check, so the caller never gets an image that was refused.
        if (serialImage)
            *serialImage = std::move(image);
        return std::nullopt;
    } catch (const std::runtime_error &error) {
        return TJobRefusal{error.what(),
                           error.what() + (" (" + area.Memory + " image " + path + ")")};
    }
}

// The image file of a memory, or none when no file is named. Throws as ReadImageFile does.
std::optional<TMemoryImage> ReadNamedImage(const std::string &path)
{
    if (path.empty())
        return std::nullopt;
    return ReadImageFile(path, path.substr(path.find_last_of('/') + 1));
}

// The field is written into the staged copy of this image: it may take only bytes the image
// leaves 0xFF (or none), never the vectors, so that no board gets a broken program.
void CheckSerialOverImage(const TSerialRule &rule, const std::optional<TMemoryImage> &image,
                          const TDeviceArea &area)
{
    const std::optional<TAddressRange> field = SerialField(rule, rule.Memory);
    if (!field)
        return;
    // A memory without an image is passed as null; otherwise the pointer looks into the optional,
    // so the image is not copied for the call.
    const TSerialOverlap overlap = SerialOverlap(image ? &*image : nullptr, area, *field);
    const std::string at = "[Serial] Address=" + AddressRangeText({field->First, field->First}) +
                           ": the serial number's field " + AddressRangeText(*field);
    if (!overlap.Vectors.empty())
        throw TSerialError("Address", at + " lies over the interrupt vectors at " +
                                          AddressRunsText(overlap.Vectors));
    if (!overlap.SetBytes.empty())
        throw TSerialError("Address", at + " would overwrite what the image sets at " +
                                          AddressRunsText(overlap.SetBytes) +
                                          " (only bytes it leaves 0xFF may hold it)");
}

} // namespace

std::optional<std::string> FlashFileFault(const std::string &path)
{
    if (path.empty())
        return "You must select a valid flash file.";
    if (!IsImageFile(path))
        return "Not a valid Hex file.";
    return std::nullopt;
}

std::optional<std::string> EEPROMFileFault(const std::string &path)
{
    // A folder of that name gets the same text as a missing file. The content isn't looked at
    // here; in CheckUploadJob, CheckImageFitsArea reads it later.
    if (!IsFile(path))
        return "File does not exist.";
    return std::nullopt;
}

std::optional<TJobRefusal> CheckUploadJob(TParams &params, const TUploadPlaces &places)
{
    const std::vector<std::string> devices = ReadDeviceList(places.StartDir);
    const auto device = std::find_if(devices.begin(), devices.end(), [&](const std::string &name) {
        return SameIniName(name, params.DeviceName);
    });
    if (device == devices.end()) {
        const std::string catalogue = CataloguePath(places.StartDir);
        if (!IsFile(catalogue))
            return TJobRefusal{NoDeviceText,
                               "there is no device catalogue devices.ini in " + places.StartDir +
                                   ": start zelvane in its program's folder, or where the "
                                   "catalogue is"};
        return TJobRefusal{NoDeviceText,
                           "device \"" + params.DeviceName + "\" is not listed in " + catalogue};
    }
    // From here on the catalogue's spelling is used for the lookups and messages. The caller's
    // params keep it even when a later check refuses the job.
    params.DeviceName = *device;

    // An empty name stays empty instead of going through StagingSource, so that FlashFileFault
    // answers that no file was chosen.
    const std::string flash =
        params.FlashFile.empty()
            ? std::string()
            : StagingSource(params.FlashFile, StagedFlashName, places.ProgramDir);
    // FlashFileFault returns a fault for a wrong file but throws std::runtime_error for one it
    // can't read; both end as a refusal here.
    try {
        if (const auto fault = FlashFileFault(flash))
            return TJobRefusal{*fault, flash.empty()
                                           ? "the profile names no flash image"
                                           : "flash image " + flash +
                                                 " is not an S-record or Intel HEX file (it "
                                                 "starts with neither S nor a colon)"};
    } catch (const std::runtime_error &error) {
        return TJobRefusal{error.what(), "flash image " + flash + ": " + error.what()};
    }
    // The size comes before CheckImageFitsArea, which reads the image into memory.
    if (auto refusal = CheckImageSize(flash, "flash image"))
        return refusal;
    const TDeviceMemories memories = DeviceMemories(places.StartDir, params.DeviceName);
    if (!memories.Fault().empty())
        return TJobRefusal{memories.Fault(), memories.Fault() + " (device \"" + params.DeviceName +
                                                 "\" in " + CataloguePath(places.StartDir) + ")"};
    const bool serialInFlash = params.Serial && params.Serial->Memory == TSerialRule::Flash;
    // Only the memory that takes the serial hands its image out, so this is filled at most once.
    // It stays empty when no image goes to that memory.
    std::optional<TMemoryImage> serialImage;
    if (auto refusal =
            CheckImageFitsArea(flash, memories.Flash, serialInFlash ? &serialImage : nullptr))
        return refusal;

    std::string eeprom;
    if (!params.EEPROMFile.empty()) {
        if (!DeviceHasEEPROM(places.StartDir, params.DeviceName))
            return TJobRefusal{"The device has no EEPROM.", "device \"" + params.DeviceName +
                                                                "\" has no EEPROM for the image " +
                                                                params.EEPROMFile};
        eeprom = StagingSource(params.EEPROMFile, StagedEEPROMName, places.ProgramDir);
        if (const auto fault = EEPROMFileFault(eeprom))
            return TJobRefusal{*fault, "EEPROM image " + eeprom + " does not exist"};
        if (auto refusal = CheckImageSize(eeprom, "EEPROM image"))
            return refusal;
        if (auto refusal = CheckImageFitsArea(
                eeprom, memories.EEPROM, params.Serial && !serialInFlash ? &serialImage : nullptr))
            return refusal;
    }

    if (params.Serial) {
        const TDeviceArea &area = serialInFlash ? memories.Flash : memories.EEPROM;
        try {
            CheckSerialPlace(*params.Serial, area);
            CheckSerialOverImage(*params.Serial, serialImage, area);
        } catch (const TSerialError &error) {
            // error.Key() puts the setting at fault into the message, such as [Serial] Address.
            return TJobRefusal{error.what(), error.what() + (" ([Serial] " + error.Key() + ")")};
        } catch (const std::runtime_error &error) {
            return TJobRefusal{error.what(), area.Memory + " image: " + error.what()};
        }
    }
    return std::nullopt;
}

void CheckSerialOnDevice(const TSerialRule &rule, const std::string &startDir,
                         const std::string &deviceName, const std::string &imageFile)
{
    const TDeviceArea area = rule.Memory == TSerialRule::Flash ? DeviceFlash(startDir, deviceName)
                                                               : DeviceEEPROM(startDir, deviceName);
    // The place is checked before the image is read, so a field outside the memory is reported
    // even when the image is unreadable.
    CheckSerialPlace(rule, area);
    std::optional<TMemoryImage> image;
    try {
        image = ReadNamedImage(imageFile);
    } catch (const std::runtime_error &) {
        // An image that can't be read is its own checks' to name; staging refuses it.
        return;
    }
    CheckSerialOverImage(rule, image, area);
}
