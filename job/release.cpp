/*
 * Turns a release into the keys of its profile section and back, and compares two releases.
 * ReleaseKeys is the one list of keys: WriteRelease stores it, and FingerprintInput joins it into
 * the text that the fingerprint is computed from. ReadRelease goes the other way through
 * TReleaseReader, which throws at the first key that is absent or malformed. ReleaseDrift takes
 * the stored release and one built from the present job, for example by SettingsAsRelease, and
 * stops at the first difference.
 */
#include "release.h"

#include "core/hex.h"
#include "core/option_word.h"
#include "job/records/serial.h"
#include "platform/ini.h"

#include <cstdio>

namespace
{

std::string Crc32Text(std::uint32_t value)
{
    return "0x" + HexText(value, 8);
}

std::string OptionWordText(std::uint16_t word)
{
    return "0x" + HexText(word, 4);
}

// Takes exactly 0x or 0X and the given number of digits: with 4 digits "0x1000" gives 4096, while
// "0x100" is refused. After a failure value may hold part of a number. Callers ask for at most 8
// digits, which is what 32 bits hold.
bool ParseHex(const std::string &text, std::size_t digits, std::uint32_t &value)
{
    if (text.size() != digits + 2 || (text.compare(0, 2, "0x") != 0 && text.compare(0, 2, "0X")))
        return false;
    value = 0;
    for (std::size_t i = 2; i < text.size(); ++i) {
        const int digit = HexDigitValue(text[i]);
        if (digit < 0)
            return false;
        value = value * 16 + std::uint32_t(digit);
    }
    return true;
}

class TReleaseReader
{
  public:
    explicit TReleaseReader(const TIniFile &ini) : ini_(ini) {}

    // Every key must be there, even when empty: a section cut short is not a release.
    std::string Text(const char *key, bool mayBeEmpty = true) const
    {
        // A default that a real value is not expected to equal, so that an absent key can be told
        // from one that is present but empty.
        const std::string missing = "\x01";
        std::string value = ini_.ReadString(ReleaseSection, key, missing);
        if (value == missing || (!mayBeEmpty && value.empty()))
            throw TReleaseError(key, std::string("[Release] has no ") + key + "=");
        return value;
    }

    std::uint32_t Hex(const char *key, std::size_t digits) const
    {
        const std::string text = Text(key, false);
        std::uint32_t value;
        if (!ParseHex(text, digits, value))
            Fault(key, text, "0x and " + std::to_string(digits) + " hex digits");
        return value;
    }

    // An image without a file must still have its size and checksum keys, both empty: an empty
    // FlashFile with FlashSize=512 is a fault. ReleaseKeys gives such an image in just that form.
    TReleasedImage Image(const char *file, const char *size, const char *crc) const
    {
        TReleasedImage image;
        image.File = Text(file);
        if (image.File.empty()) {
            for (const char *key : {size, crc})
                if (const std::string value = Text(key); !value.empty())
                    Fault(key, value, "empty, as " + std::string(file) + " is");
            return image;
        }
        const std::string sizeText = Text(size, false);
        // At most 12 digits, so that stoull can't overflow, and digits only, since stoull itself
        // would take a sign or leading spaces.
        if (sizeText.size() > 12 || sizeText.find_first_not_of("0123456789") != std::string::npos)
            Fault(size, sizeText, "a number of bytes");
        image.Size = std::stoull(sizeText);
        image.Crc32 = Hex(crc, 8);
        return image;
    }

    [[noreturn]] static void Fault(const char *key, const std::string &value,
                                   const std::string &form)
    {
        throw TReleaseError(key,
                            std::string("[Release] ") + key + "=" + value + ": must be " + form);
    }

  private:
    const TIniFile &ini_;
};

std::string Side(const std::string &value)
{
    return value.empty() ? "none" : value;
}

std::string ImageFacts(const TReleasedImage &image)
{
    return "CRC-32 " + Crc32Text(image.Crc32) + ", " + std::to_string(image.Size) + " bytes";
}

} // namespace

TReleaseError::TReleaseError(const std::string &key, const std::string &text)
    : std::runtime_error(text), key_(key)
{
}

// The order and the formatting here feed the fingerprint as well as the file. Changing either
// gives releases already written another fingerprint, and CheckRelease would then refuse them.
std::vector<std::pair<std::string, std::string>> ReleaseKeys(const TRelease &r)
{
    const auto image = [](const TReleasedImage &i, bool size) {
        if (i.File.empty())
            return std::string();
        return size ? std::to_string(i.Size) : Crc32Text(i.Crc32);
    };
    return {{"DeviceName", r.DeviceName},
            {"FlashFile", r.Flash.File},
            {"FlashSize", image(r.Flash, true)},
            {"FlashCRC32", image(r.Flash, false)},
            {"EEPROMFile", r.EEPROM.File},
            {"EEPROMSize", image(r.EEPROM, true)},
            {"EEPROMCRC32", image(r.EEPROM, false)},
            {"OptionBytes", OptionWordText(r.OptionBytes)},
            {"Serial", r.Serial},
            {"ReleasedBy", r.ReleasedBy},
            {"ReleasedAt", r.ReleasedAt},
            {"Fingerprint", FingerprintText(r.Fingerprint)}};
}

// Works on the values formatted anew, not on the section's raw text, so "0X" for "0x" or a size
// with leading zeros gives the same input once read. Fingerprint is left out because it is
// computed from this text.
std::string FingerprintInput(const TRelease &release)
{
    std::string text;
    for (const auto &[key, value] : ReleaseKeys(release))
        if (key != "Fingerprint")
            text += key + "=" + value + "\n";
    return text;
}

std::optional<TRelease> ReadRelease(const TIniFile &ini)
{
    if (!ini.SectionExists(ReleaseSection))
        return std::nullopt;
    const TReleaseReader read(ini);
    TRelease release;
    release.DeviceName = read.Text("DeviceName", false);
    release.Flash = read.Image("FlashFile", "FlashSize", "FlashCRC32");
    release.EEPROM = read.Image("EEPROMFile", "EEPROMSize", "EEPROMCRC32");
    release.OptionBytes = std::uint16_t(read.Hex("OptionBytes", 4));
    release.Serial = read.Text("Serial");
    release.ReleasedBy = read.Text("ReleasedBy");
    release.ReleasedAt = read.Text("ReleasedAt", false);
    const std::string fingerprint = read.Text("Fingerprint", false);
    std::uint32_t value = 0;
    // Drops the dash and borrows ParseHex: "7F3A-91C2" becomes "0x7F3A91C2", the prefix and 8
    // digits.
    if (fingerprint.size() != 9 || fingerprint[4] != '-' ||
        !ParseHex("0x" + fingerprint.substr(0, 4) + fingerprint.substr(5), 8, value))
        TReleaseReader::Fault("Fingerprint", fingerprint, "two groups of 4 hex digits");
    release.Fingerprint = value;
    return release;
}

void WriteRelease(TIniFile &ini, const TRelease &release)
{
    // Anew, so that the keys stand in their order whatever a hand left there.
    ini.EraseSection(ReleaseSection);
    for (const auto &[key, value] : ReleaseKeys(release))
        ini.WriteString(ReleaseSection, key, value);
}

std::string FingerprintText(std::uint32_t fingerprint)
{
    const std::string hex = HexText(fingerprint, 8);
    return hex.substr(0, 4) + "-" + hex.substr(4);
}

std::string SerialRuleLine(const std::optional<TSerialRule> &rule)
{
    if (!rule)
        return {};
    std::string line;
    for (const auto &[key, value] : SerialRuleKeys(*rule))
        line += (line.empty() ? "" : " ") + key + "=" + value;
    return line;
}

// Starts from a copy so that the images' sizes and checksums agree with the release from the
// outset. ReleaseDrift on the result then reports changed settings only, and no image file has to
// be read.
TRelease SettingsAsRelease(const TRelease &released, const TParams &params)
{
    TRelease now = released;
    now.DeviceName = params.DeviceName;
    now.Flash.File = params.FlashFile;
    now.EEPROM.File = params.EEPROMFile;
    now.OptionBytes = std::uint16_t(EncodeOptionBytes(params));
    now.Serial = SerialRuleLine(params.Serial);
    now.ReleasedBy.clear();
    now.ReleasedAt.clear();
    return now;
}

// ReleasedBy, ReleasedAt and the fingerprints are not compared, so now may leave them unset.
std::optional<TReleaseDrift> ReleaseDrift(const TRelease &released, const TRelease &now)
{
    const std::string since =
        " has changed since the release " + FingerprintText(released.Fingerprint) + ": ";
    const auto key = [&](const char *name, const std::string &then,
                         const std::string &is) -> std::optional<TReleaseDrift> {
        if (then == is)
            return std::nullopt;
        return TReleaseDrift{name, std::string(name) + since + Side(then) + " when released, now " +
                                       Side(is)};
    };
    // The name is compared first, so that another file is reported as such; sizes and checksums
    // are told only when the name is the same.
    const auto image = [&](const char *name, const TReleasedImage &then,
                           const TReleasedImage &is) -> std::optional<TReleaseDrift> {
        if (auto changed = key(name, then.File, is.File))
            return changed;
        if (then == is)
            return std::nullopt;
        return TReleaseDrift{name, then.File + since + ImageFacts(then) + " when released, now " +
                                       ImageFacts(is)};
    };
    if (auto drift = key("DeviceName", released.DeviceName, now.DeviceName))
        return drift;
    if (auto drift = image("FlashFile", released.Flash, now.Flash))
        return drift;
    if (auto drift = image("EEPROMFile", released.EEPROM, now.EEPROM))
        return drift;
    if (auto drift = key("OptionBytes", OptionWordText(released.OptionBytes),
                         OptionWordText(now.OptionBytes)))
        return drift;
    // Written out instead of calling key, because the text names the [Serial] section while the
    // drift's Key stays "Serial".
    if (released.Serial != now.Serial)
        return TReleaseDrift{"Serial", std::string("[Serial]") + since + Side(released.Serial) +
                                           " when released, now " + Side(now.Serial)};
    return std::nullopt;
}

// The option word and the serial rule are compared in the form a release stores, so a difference
// in the settings that doesn't reach that form doesn't count.
bool SameReleasedSettings(const TParams &a, const TParams &b)
{
    return a.DeviceName == b.DeviceName && a.FlashFile == b.FlashFile &&
           a.EEPROMFile == b.EEPROMFile && EncodeOptionBytes(a) == EncodeOptionBytes(b) &&
           SerialRuleLine(a.Serial) == SerialRuleLine(b.Serial);
}
