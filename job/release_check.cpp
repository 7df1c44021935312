/*
 * Makes a job's release and decides whether a released job may still be uploaded. CurrentRelease
 * describes the job from its settings and image files; MakeRelease adds the user, the time and the
 * fingerprint. CheckRelease first tests the stored keys against their own fingerprint, then
 * describes the job again and lets ReleaseDrift look for a difference.
 */
#include "release_check.h"

#include "core/option_word.h"
#include "formats/image.h"
#include "job/checksum.h"
#include "job/loader_command.h"
#include "job/records/record_store.h"
#include "job/upload_record.h"
#include "platform/read_file.h"

namespace
{

// Keeps the name as chosen but reads the file that StagingSource gives for it. The checksum covers
// the file's raw bytes, so a file rewritten with other line ends counts as changed even when the
// data it describes is the same.
TReleasedImage ImageAsItStands(const std::string &chosen, const char *stagedName,
                               const std::string &programDir)
{
    TReleasedImage image;
    image.File = chosen;
    if (chosen.empty())
        return image;
    const std::string path = StagingSource(chosen, stagedName, programDir);
    std::string bytes;
    try {
        bytes = ReadRegularFile(path, MaxImageFileSize);
    } catch (const TReadFileError &error) {
        ThrowCannotOpen(path, error.what());
    }
    image.Size = bytes.size();
    image.Crc32 = Crc32(bytes);
    return image;
}

} // namespace

std::uint32_t ReleaseFingerprint(const TRelease &release)
{
    return Crc32(FingerprintInput(release));
}

TRelease CurrentRelease(const TParams &params, const TUploadPlaces &places)
{
    TRelease now;
    now.DeviceName = params.DeviceName;
    now.Flash = ImageAsItStands(params.FlashFile, StagedFlashName, places.ProgramDir);
    now.EEPROM = ImageAsItStands(params.EEPROMFile, StagedEEPROMName, places.ProgramDir);
    now.OptionBytes = std::uint16_t(EncodeOptionBytes(params));
    now.Serial = SerialRuleLine(params.Serial);
    return now;
}

TRelease MakeRelease(const TParams &params, const TUploadPlaces &places)
{
    TRelease release = CurrentRelease(params, places);
    release.ReleasedBy = CurrentUserName();
    // The first 19 characters are the date and time to the second, such as 2026-12-16T06:30:12.
    release.ReleasedAt = UtcNow().substr(0, 19) + "Z";
    // Comes last, as it covers the keys set above, the user and the time included.
    release.Fingerprint = ReleaseFingerprint(release);
    return release;
}

std::optional<TJobRefusal> CheckRelease(const TParams &params, const TUploadPlaces &places)
{
    if (!params.Release)
        return std::nullopt;
    const TRelease &released = *params.Release;
    const std::string name = FingerprintText(released.Fingerprint);
    const std::uint32_t computed = ReleaseFingerprint(released);
    // Tested before any image is read: a comparison with keys that no longer fit their fingerprint
    // would mean nothing.
    if (computed != released.Fingerprint)
        return TJobRefusal{"The job's release was changed by hand.",
                           "The job's release was changed by hand: [Release] Fingerprint=" + name +
                               ", its keys give " + FingerprintText(computed) + "."};
    TRelease now;
    // An image that can't be read refuses the job instead of letting the exception out.
    try {
        now = CurrentRelease(params, places);
    } catch (const std::runtime_error &error) {
        const std::string text = "The job can't be compared with its release " + name + ".";
        return TJobRefusal{text, text + " " + error.what()};
    }
    if (const auto drift = ReleaseDrift(released, now)) {
        const std::string text = "The job has changed since its release " + name + ".";
        return TJobRefusal{text, text + " " + drift->Text + "."};
    }
    return std::nullopt;
}

std::string ReleaseText(const TRelease &release)
{
    return FingerprintText(release.Fingerprint) + ", released by " + release.ReleasedBy + " at " +
           release.ReleasedAt;
}
