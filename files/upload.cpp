/*
 * Checks an upload job, and runs the loader on it under a lock in the program folder.
 * CheckUploadJob gives the first reason to refuse, or nothing when the job may go on. RunUpload
 * doesn't repeat those checks: it takes the lock, has PrepareUpload build the command line and
 * waits for the loader to end. A lock that can't be had is reported through the same ExecuteResult
 * as a loader run.
 */
#include "upload.h"

#include "catalogue.h"
#include "image.h"
#include "image_file.h"
#include "loader_command.h"
#include "platform/folder_lock.h"
#include "platform/ini.h"
#include "platform/paths.h"

#include <algorithm>
#include <stdexcept>
#include <sys/stat.h>

namespace
{

// False for a directory and for a path stat can't reach; a link to a regular file counts, since
// stat follows it.
bool IsFile(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Checked before staging, so that a huge image never fills the program folder.
std::optional<TJobRefusal> CheckImageSize(const std::string &path, const char *what)
{
    struct stat st;
    // A failed stat gives no refusal, so a missing file has to be caught by another check of the
    // caller. A file of exactly MaxImageFileSize bytes still passes.
    if (stat(path.c_str(), &st) == 0 && std::uint64_t(st.st_size) > MaxImageFileSize)
        return TJobRefusal{"The file is too large.",
                           std::string(what) + " " + path + " is larger than the limit of " +
                               std::to_string(MaxImageFileSize) + " bytes"};
    return std::nullopt;
}

} // namespace

std::optional<TJobRefusal> CheckUploadJob(TParams &params, const TUploadPlaces &places)
{
    // A catalogue that can't be read throws out of this function instead of becoming a refusal; a
    // missing one gives an empty list, so the device is refused as not listed.
    const std::vector<std::string> devices = ReadDeviceList(places.StartDir);
    const auto device = std::find_if(devices.begin(), devices.end(), [&](const std::string &name) {
        return SameIniName(name, params.DeviceName);
    });
    if (device == devices.end())
        return TJobRefusal{"You must select a device.", "device \"" + params.DeviceName +
                                                            "\" is not listed in " +
                                                            CataloguePath(places.StartDir)};
    // The caller's params keep this spelling even when a later check refuses the job.
    params.DeviceName = *device;

    if (params.FlashFile.empty())
        return TJobRefusal{"You must select a valid flash file.", "no flash image is named"};
    const std::string flash = StagingSource(params.FlashFile, StagedFlashName, places.ProgramDir);
    try {
        if (!IsImageFile(flash))
            return TJobRefusal{"Not a valid Hex file.",
                               "flash image " + flash + " starts with neither S nor a colon"};
    } catch (const std::runtime_error &error) {
        // The message of the exception becomes the text shown, so a file that can't be read isn't
        // reported as one of the wrong format.
        return TJobRefusal{error.what(), "flash image " + flash};
    }
    if (auto refusal = CheckImageSize(flash, "flash image"))
        return refusal;

    if (params.Serial) {
        try {
            CheckSerialOnDevice(*params.Serial, places.StartDir, params.DeviceName);
        } catch (const TSerialError &error) {
            return TJobRefusal{error.what(), "[Serial] " + error.Key()};
        }
    }

    // The EEPROM image is optional: without one the job has passed every check here.
    if (params.EEPROMFile.empty())
        return std::nullopt;
    if (!DeviceHasEEPROM(places.StartDir, params.DeviceName))
        return TJobRefusal{"The device has no EEPROM.", "device \"" + params.DeviceName +
                                                            "\" has no EEPROM for " +
                                                            params.EEPROMFile};
    const std::string eeprom =
        StagingSource(params.EEPROMFile, StagedEEPROMName, places.ProgramDir);
    // This has to come before the size check, which lets a missing file through.
    if (!IsFile(eeprom))
        return TJobRefusal{"File does not exist.", "EEPROM image " + eeprom};
    return CheckImageSize(eeprom, "EEPROM image");
}

// Picks the area the rule's Memory names and leaves the judgement to CheckSerialPlace, whose
// TSerialError CheckUploadJob turns into a refusal.
void CheckSerialOnDevice(const TSerialRule &rule, const std::string &startDir,
                         const std::string &deviceName)
{
    CheckSerialPlace(rule, rule.Memory == TSerialRule::Flash ? DeviceFlash(startDir, deviceName)
                                                             : DeviceEEPROM(startDir, deviceName));
}

std::string PrepareUpload(const TParams &params, const TPortTiming &port,
                          const TUploadPlaces &places, const TSerialBytes *serial)
{
    // The echo file belongs beside the loader's run, not wherever a file dialog last went.
    SetCurrentDirectory(places.StartDir);
    return BuildLoaderCommand(params, port, places.ProgramDir, serial);
}

// Returns nothing once the lock is held, which means the caller may go on. Otherwise the result is
// ready to be handed out as the outcome of the upload, marked Stopped or TimedOut.
std::optional<ExecuteResult>
WaitForUploadTurn(TFolderLock &lock, const TUploadPlaces &places, const ExecuteHooks &hooks,
                  const std::function<void(const std::string &)> &waiting, int timeoutMs)
{
    const std::string other = "another upload from " + places.ProgramDir;
    const auto outcome = lock.Take(
        hooks, [&] { waiting("Waiting for " + other + " to end..."); }, timeoutMs);
    if (outcome == TFolderLock::Held)
        return std::nullopt;
    ExecuteResult result;
    if (outcome == TFolderLock::Stopped) {
        result.Stopped = true;
        result.Error = "Stopped while waiting for " + other + " to end";
    } else {
        result.TimedOut = true;
        result.Error = "Gave up waiting for " + other + " to end after " + DurationText(timeoutMs);
    }
    return result;
}

ExecuteResult RunUpload(const TParams &params, const TPortTiming &port, const TUploadPlaces &places,
                        const ExecuteHooks &hooks,
                        const std::function<void(const std::string &)> &waiting, int timeoutMs,
                        const TSerialBytes *serial)
{
    // ProgramDir must end in a separator, as the lock's name is simply appended. The lock is a
    // local of this function, so it outlives both the staging and the loader's run; staged files
    // have fixed names that two uploads would otherwise overwrite for each other.
    TFolderLock lock(places.ProgramDir + UploadLockName);
    if (auto ended = WaitForUploadTurn(lock, places, hooks, waiting, timeoutMs))
        return *ended;
    // The loader gets the full timeoutMs again, whatever the wait used up: with 60000, a wait of
    // 50 seconds still leaves it 60, so the call can take nearly twice the limit.
    return ExecuteAndWait(PrepareUpload(params, port, places, serial), hooks, timeoutMs);
}
