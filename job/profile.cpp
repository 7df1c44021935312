/*
 * Keeps a job's settings in an ini file: the names and the option word under [Details], the serial
 * rule and the release in sections of their own, which are erased on saving when the job has none.
 */
#include "profile.h"

#include "core/option_word.h"
#include "job/records/serial.h"
#include "job/release.h"
#include "platform/ini.h"
#include "platform/read_file.h"

namespace
{
const char *const Section = "Details";
// Loaded for a name whose key is absent, so a missing EEPROMFile differs from an empty one, which
// means no EEPROM image.
const char *const Missing = "ERROR";
} // namespace

void SaveProfile(const std::string &fileName, const TParams &params)
{
    TIniFile ini(fileName, MaxProfileSize);
    ini.WriteString(Section, "DeviceName", params.DeviceName);
    ini.WriteString(Section, "FlashFile", params.FlashFile);
    ini.WriteString(Section, "EEPROMFile", params.EEPROMFile);
    ini.WriteInteger(Section, OptionWordKey, EncodeOptionBytes(params));
    // A job that numbers no boards must not leave a rule behind for the uploads to follow.
    if (params.Serial)
        WriteSerialRule(ini, *params.Serial);
    else
        ini.EraseSection(SerialSection);
    if (params.Release)
        WriteRelease(ini, *params.Release);
    else
        ini.EraseSection(ReleaseSection);
    ini.UpdateFile();
}

bool LoadProfile(const std::string &fileName, TParams &params)
{
    std::int32_t optionWord;
    return LoadProfile(fileName, params, optionWord);
}

// Check the result before using params: they are overwritten even when false is returned.
bool LoadProfile(const std::string &fileName, TParams &params, std::int32_t &optionWord)
{
    const TIniFile ini(fileName, MaxProfileSize);
    if (!ini.Error().empty())
        ThrowCannotOpen(fileName, ini.Error());
    params.DeviceName = ini.ReadString(Section, "DeviceName", Missing);
    params.FlashFile = ini.ReadString(Section, "FlashFile", Missing);
    params.EEPROMFile = ini.ReadString(Section, "EEPROMFile", Missing);
    optionWord = ini.ReadInteger(Section, OptionWordKey, -1);
    DecodeOptionBytes(optionWord, params);
    // Both are cleared before either is read, so that if reading the serial rule throws, params
    // doesn't keep an earlier job's release.
    params.Serial.reset();
    params.Release.reset();
    params.Serial = ReadSerialRule(ini);
    params.Release = ReadRelease(ini);
    return ini.Exists() && ini.SectionExists(Section);
}
