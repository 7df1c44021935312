#pragma once

#include "core/params.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class TIniFile;

constexpr const char *ReleaseSection = "Release";

// A [Release] section that can't be read; Key() is the key at fault.
class TReleaseError : public std::runtime_error
{
  public:
    TReleaseError(const std::string &key, const std::string &text);
    const std::string &Key() const { return key_; }

  private:
    std::string key_;
};

// How a released job differs from what it is now: the key that changed (FlashFile for the flash
// image's bytes as well as its name) and a text naming both sides.
struct TReleaseDrift {
    std::string Key;
    std::string Text;
};

// The section's keys in the order they are written, Fingerprint last.
std::vector<std::pair<std::string, std::string>> ReleaseKeys(const TRelease &release);

// What the fingerprint covers: every key but Fingerprint, "key=value\n" each.
std::string FingerprintInput(const TRelease &release);

// The profile's release, or nothing without a [Release] section. Throws TReleaseError naming
// the first key that is missing or not of its form.
std::optional<TRelease> ReadRelease(const TIniFile &ini);

// Replaces the [Release] section by the release's keys.
void WriteRelease(TIniFile &ini, const TRelease &release);

// "7F3A-91C2": short enough to read out across a bench and compare by eye.
std::string FingerprintText(std::uint32_t fingerprint);

// "Memory=EEPROM Address=0x1000 ..." as [Serial] holds the rule; empty without one.
std::string SerialRuleLine(const std::optional<TSerialRule> &rule);

// The job's release keys that its settings give (device, image names, option word, serial
// rule); the images' sizes and CRC-32 are left as released, the names' people and time empty.
TRelease SettingsAsRelease(const TRelease &released, const TParams &params);

// The settings a release covers are the same in both jobs: device, image names, option word and
// serial rule.
bool SameReleasedSettings(const TParams &a, const TParams &b);

// The first difference between a release and the job as it stands now, in the section's order;
// nothing when they match.
std::optional<TReleaseDrift> ReleaseDrift(const TRelease &released, const TRelease &now);
