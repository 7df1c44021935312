/*
 * Turns the [Serial] section of a profile into a TSerialRule and back, and a serial value into the
 * bytes for the board. ReadSerialRule does the checking, and SerialRuleFromKeys sends loose keys
 * through it so both sources obey the same limits. SerialCapacity ties the two halves together: it
 * bounds Start, Step and Last on reading, and so keeps values within what EncodeSerial can hold.
 * RuleKeys is the shared text form behind writing a rule and comparing two. A bad setting is
 * reported as a TSerialError carrying the key at fault.
 */
#include "serial.h"

#include "formats/catalogue.h"
#include "job/records/records_database.h"
#include "platform/ini.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <random>
#include <strings.h>

namespace
{

// Indexed by TFormat, so the order must follow the enumerators, as must the list given to Choice
// in ReadSerialRule.
const char *const FormatNames[] = {"LE", "BE", "BCD", "DEC", "HEX"};

bool SameText(const std::string &a, const char *b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

// Decimal, or hexadecimal after 0x; the whole text, no sign, no overflow. The INI layer's
// integer reader stops at 32 bits and takes a sign, so the serial keys read their own.
std::optional<std::uint64_t> ParseValue(const std::string &text)
{
    // A bare "0x" is too short to count as hexadecimal; it is read as decimal and refused at the
    // 'x'.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    if (digits.empty())
        return std::nullopt;
    const unsigned base = hex ? 16 : 10;
    std::uint64_t value = 0;
    for (const char c : digits) {
        unsigned digit;
        if (std::isdigit(static_cast<unsigned char>(c)))
            digit = unsigned(c - '0');
        else if (hex && std::isxdigit(static_cast<unsigned char>(c)))
            digit = unsigned(std::toupper(static_cast<unsigned char>(c)) - 'A' + 10);
        else
            return std::nullopt;
        // Tests before multiplying, since unsigned overflow would wrap silently. For decimal,
        // 18446744073709551615 passes: 1844674407370955161 equals (UINT64_MAX - 5) / 10. With a
        // final 6 the quotient is one lower and the text is refused.
        if (value > (UINT64_MAX - digit) / base)
            return std::nullopt;
        value = value * base + digit;
    }
    return value;
}

// Reads keys of [Serial] and throws a TSerialError naming the key when one is missing or out of
// range. It keeps a reference to the INI file, which must outlive it.
class TSectionReader
{
  public:
    explicit TSectionReader(const TIniFile &ini) : ini_(ini) {}

    std::string Text(const char *key) const
    {
        std::string value = ini_.ReadString(SerialSection, key, "");
        if (value.empty())
            throw TSerialError(key, std::string("[Serial] has no ") + key + "=");
        return value;
    }

    std::uint64_t Number(const char *key, std::uint64_t min, std::uint64_t max) const
    {
        return Checked(key, Text(key), min, max);
    }

    // An absent key and an empty one both give nothing, which lets RuleKeys write an unset Last as
    // empty text and have it read back as unset.
    std::optional<std::uint64_t> OptionalNumber(const char *key, std::uint64_t max) const
    {
        const std::string text = ini_.ReadString(SerialSection, key, "");
        if (text.empty())
            return std::nullopt;
        return Checked(key, text, 0, max);
    }

    // Returns the position of the value in names, ignoring case. Callers cast it straight to an
    // enum, so names must be listed in the order of the enumerators' values.
    int Choice(const char *key, const std::vector<const char *> &names) const
    {
        const std::string value = Text(key);
        for (std::size_t i = 0; i < names.size(); ++i)
            if (SameText(value, names[i]))
                return int(i);
        std::string list;
        // Joins the names as a sentence would: "Flash or EEPROM", "LE, BE, BCD, DEC or HEX".
        for (std::size_t i = 0; i < names.size(); ++i)
            list += std::string(i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
        throw TSerialError(key, std::string("[Serial] ") + key + "=" + value + ": must be " + list);
    }

  private:
    static std::uint64_t Checked(const char *key, const std::string &text, std::uint64_t min,
                                 std::uint64_t max)
    {
        const std::optional<std::uint64_t> value = ParseValue(text);
        if (!value || *value < min || *value > max)
            throw TSerialError(key, std::string("[Serial] ") + key + "=" + text +
                                        ": must be a number from " + std::to_string(min) + " to " +
                                        std::to_string(max));
        return *value;
    }

    const TIniFile &ini_;
};

bool IsNameCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
}

// Does not guard against overflow; SerialCapacity keeps 256^8 and 16^16, which are one past 64
// bits, away from it.
std::uint64_t Power(std::uint64_t base, unsigned exponent)
{
    std::uint64_t value = 1;
    for (unsigned i = 0; i < exponent; ++i)
        value *= base;
    return value;
}

} // namespace

std::string Sentence(const std::string &text)
{
    if (!text.empty() && (text.back() == '.' || text.back() == '!' || text.back() == '?'))
        return text;
    return text + ".";
}

// Sentence closes the text only when it lacks an end mark, so callers may pass a fragment or whole
// sentences.
TSerialError::TSerialError(const std::string &key, const std::string &text)
    : std::runtime_error("Invalid serial number setting " + key + ". " + Sentence(text)), key_(key)
{
}

// The order of reading matters: Format limits Size, the two together give the capacity, and the
// capacity limits Start, Step and Last. A profile without the section has no serial and gives
// nothing, while a section with a faulty key throws.
std::optional<TSerialRule> ReadSerialRule(const TIniFile &ini)
{
    if (!ini.SectionExists(SerialSection))
        return std::nullopt;
    const TSectionReader read(ini);
    TSerialRule rule;
    rule.Memory = TSerialRule::TMemory(read.Choice("Memory", {"Flash", "EEPROM"}));
    rule.Address = std::uint32_t(read.Number("Address", 0, 0xFFFF));
    rule.Format = TSerialRule::TFormat(read.Choice("Format", {"LE", "BE", "BCD", "DEC", "HEX"}));
    const bool text = rule.Format == TSerialRule::DEC || rule.Format == TSerialRule::HEX;
    const std::uint64_t maxSize = text ? 16 : 4;
    // Size is parsed here rather than through Number so that the message can name the format and
    // say whether it counts characters or bytes.
    const std::string size = read.Text("Size");
    const std::optional<std::uint64_t> sizeValue = ParseValue(size);
    if (!sizeValue || *sizeValue < 1 || *sizeValue > maxSize)
        throw TSerialError("Size", "[Serial] Size=" + size +
                                       ": Format=" + FormatNames[rule.Format] + " takes 1 to " +
                                       std::to_string(maxSize) + (text ? " characters" : " bytes"));
    rule.Size = unsigned(*sizeValue);
    // The largest value the field can show: Format=BCD with Size=2 gives 9999, so Start=10000 is
    // refused here rather than losing digits when encoded.
    const std::uint64_t capacity = SerialCapacity(rule);
    rule.Start = read.Number("Start", 0, capacity);
    // Step may be left out and is then 1; a step of 0 is refused, as it would hand out the same
    // number again.
    const std::string step = ini.ReadString(SerialSection, "Step", "");
    rule.Step = step.empty() ? 1 : read.Number("Step", 1, capacity ? capacity : 1);
    rule.Last = read.OptionalNumber("Last", capacity);
    // Last equal to Start is accepted and leaves a sequence of a single number.
    if (rule.Last && *rule.Last < rule.Start)
        throw TSerialError("Last", "[Serial] Last=" + std::to_string(*rule.Last) +
                                       ": lies before Start=" + std::to_string(rule.Start));
    // Without the key, the rule keeps the OnFailure that TSerialRule starts with.
    const std::string onFailure = ini.ReadString(SerialSection, "OnFailure", "");
    if (!onFailure.empty())
        rule.OnFailure = TSerialRule::TOnFailure(read.Choice("OnFailure", {"Reuse", "Burn"}));
    rule.Store = ini.ReadString(SerialSection, StoreKey, "");
    // Tested before ReadRecordsDatabase, so a profile naming both gets this message whatever the
    // service files hold.
    if (!rule.Store.empty() && !ini.ReadString(SerialSection, DatabaseKey, "").empty())
        throw TSerialError(StoreKey, "[Serial] names both Store= and Database=: the numbers are "
                                     "kept in one place, so keep one of them");
    rule.Database = ReadRecordsDatabase(ini).value_or("");
    rule.Sequence = ini.ReadString(SerialSection, SequenceKey, "");
    // An empty Sequence passes: the rule is still returned, and it is for the caller to deal with
    // a job that has no sequence.
    if (!rule.Sequence.empty() &&
        (rule.Sequence.size() > 64 ||
         !std::all_of(rule.Sequence.begin(), rule.Sequence.end(), IsNameCharacter)))
        throw TSerialError(SequenceKey, "[Serial] Sequence=" + rule.Sequence +
                                            ": must be 1 to 64 letters, digits, '.', '_' or '-'");
    return rule;
}

TSerialRule SerialRuleFromKeys(const std::vector<std::pair<std::string, std::string>> &keys)
{
    // A file never written, so that the keys meet exactly the checks of a profile's reader.
    TIniFile ini{std::string()};
    for (const auto &[key, value] : keys) {
        // A line break would smuggle further keys into the section.
        for (const char c : value)
            if (static_cast<unsigned char>(c) < 0x20)
                throw TSerialError(key, "[Serial] " + key + "= holds a control character");
        ini.WriteString(SerialSection, key, value);
    }
    return *ReadSerialRule(ini);
}

// Holds the keys that define the numbering, without Sequence, Database and Store, which say where
// it is kept. The list has the same keys in the same order for every rule, with Last empty when
// unset, because RuleDifferences pairs two lists by index.
std::vector<std::pair<std::string, std::string>> RuleKeys(const TSerialRule &rule)
{
    char address[16];
    std::snprintf(address, sizeof address, "0x%04X", unsigned(rule.Address));
    return {{"Memory", SerialMemoryName(rule.Memory)},
            {"Address", address},
            {"Format", FormatNames[rule.Format]},
            {"Size", std::to_string(rule.Size)},
            {"Start", std::to_string(rule.Start)},
            {"Step", std::to_string(rule.Step)},
            {"Last", rule.Last ? std::to_string(*rule.Last) : ""},
            {"OnFailure", rule.OnFailure == TSerialRule::Burn ? "Burn" : "Reuse"}};
}

// Sequence, Database and Store are written only when set; an empty one leaves whatever the ini
// already holds under that key.
void WriteSerialRule(TIniFile &ini, const TSerialRule &rule)
{
    for (const auto &[key, value] : RuleKeys(rule))
        ini.WriteString(SerialSection, key, value);
    if (!rule.Sequence.empty())
        ini.WriteString(SerialSection, SequenceKey, rule.Sequence);
    if (!rule.Database.empty())
        ini.WriteString(SerialSection, DatabaseKey, rule.Database);
    if (!rule.Store.empty())
        ini.WriteString(SerialSection, StoreKey, rule.Store);
}

// The same keys WriteSerialRule writes, as a list that SerialRuleFromKeys can read back.
std::vector<std::pair<std::string, std::string>> SerialRuleKeys(const TSerialRule &rule)
{
    std::vector<std::pair<std::string, std::string>> keys = RuleKeys(rule);
    if (!rule.Sequence.empty())
        keys.emplace_back(SequenceKey, rule.Sequence);
    if (!rule.Database.empty())
        keys.emplace_back(DatabaseKey, rule.Database);
    if (!rule.Store.empty())
        keys.emplace_back(StoreKey, rule.Store);
    return keys;
}

// Compares the keys as text after both rules went through RuleKeys, so 0x10 and 16 in two profiles
// do not count as different. A changed step reads "Step 2 here, 1 in the sequence", and an unset
// Last is shown as "none". An empty result means the numbering agrees.
std::vector<std::string> RuleDifferences(const TSerialRule &kept, const TSerialRule &given)
{
    const auto keptKeys = RuleKeys(kept), givenKeys = RuleKeys(given);
    std::vector<std::string> differences;
    for (std::size_t i = 0; i < givenKeys.size(); ++i) {
        const auto shown = [](const std::string &value) { return value.empty() ? "none" : value; };
        if (keptKeys[i].second != givenKeys[i].second)
            differences.push_back(givenKeys[i].first + " " + shown(givenKeys[i].second) +
                                  " here, " + shown(keptKeys[i].second) + " in the sequence");
    }
    return differences;
}

std::string NewSequenceName(const std::string &jobName)
{
    std::string name;
    for (const char c : std::filesystem::path(jobName).stem().string())
        if (name.size() < 40)
            name += IsNameCharacter(c) ? c : '-';
    // A name left with nothing but punctuation would tell a reader nothing, so it becomes "job".
    if (name.empty() || name.find_first_not_of(".-_") == std::string::npos)
        name = "job";
    // Six random hex digits make it unlikely that two jobs of the same name share a sequence.
    // Nothing here looks the name up in a store, so uniqueness is not guaranteed.
    std::random_device random;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%06x", unsigned(random() & 0xFFFFFF));
    return name + suffix;
}

std::uint64_t SerialCapacity(const TSerialRule &rule)
{
    switch (rule.Format) {
    case TSerialRule::LE:
    case TSerialRule::BE:
        // From 8 bytes on the field holds any 64-bit value, and 256^8 itself would wrap to 0.
        return rule.Size >= 8 ? UINT64_MAX : Power(256, rule.Size) - 1;
    case TSerialRule::BCD:
        // Each BCD byte carries two decimal digits, so 4 bytes reach 99999999.
        return Power(10, 2 * rule.Size) - 1;
    case TSerialRule::DEC:
        // The 16 digits the reader allows give 10^16 - 1, which fits in 64 bits.
        return Power(10, rule.Size) - 1;
    case TSerialRule::HEX:
        return rule.Size >= 16 ? UINT64_MAX : Power(16, rule.Size) - 1;
    }
    return 0;
}

std::uint64_t LastSerial(const TSerialRule &rule)
{
    return rule.Last ? *rule.Last : SerialCapacity(rule);
}

// Fills exactly Size bytes, padding with leading zeros. 1234 is D2 04 as LE and 04 D2 as BE in two
// bytes, 12 34 as BCD, "001234" as DEC of six and "04D2" as HEX of four. Higher digits that find
// no room are dropped without an error, so the value must not exceed SerialCapacity.
std::vector<std::uint8_t> EncodeSerial(const TSerialRule &rule, std::uint64_t value)
{
    std::vector<std::uint8_t> bytes(rule.Size);
    switch (rule.Format) {
    case TSerialRule::LE:
        for (unsigned i = 0; i < rule.Size; ++i, value >>= 8)
            bytes[i] = std::uint8_t(value);
        break;
    // Starts at the last byte, which takes the lowest part of the value. The decrement inside the
    // condition lets the unsigned index reach 0 and stop without wrapping.
    case TSerialRule::BE:
        for (unsigned i = rule.Size; i-- > 0; value >>= 8)
            bytes[i] = std::uint8_t(value);
        break;
    case TSerialRule::BCD:
        // Takes two decimal digits a turn: for 1234 the remainder 34 becomes 3 << 4 | 4, or 0x34,
        // and the 12 left over becomes 0x12 in the byte before.
        for (unsigned i = rule.Size; i-- > 0; value /= 100)
            bytes[i] = std::uint8_t((value % 100 / 10) << 4 | value % 10);
        break;
    case TSerialRule::DEC:
        for (unsigned i = rule.Size; i-- > 0; value /= 10)
            bytes[i] = std::uint8_t('0' + value % 10);
        break;
    case TSerialRule::HEX:
        for (unsigned i = rule.Size; i-- > 0; value >>= 4)
            bytes[i] = std::uint8_t("0123456789ABCDEF"[value & 0xF]);
        break;
    }
    return bytes;
}

std::string SerialBytesText(const TSerialRule &rule, std::uint64_t value)
{
    const std::vector<std::uint8_t> bytes = EncodeSerial(rule, value);
    // These formats already are readable characters; the others are shown as hex pairs, "12 34"
    // for 1234 in BCD.
    if (rule.Format == TSerialRule::DEC || rule.Format == TSerialRule::HEX)
        return std::string(bytes.begin(), bytes.end());
    std::string text;
    for (const std::uint8_t b : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", unsigned(b));
        text += (text.empty() ? "" : " ") + std::string(hex);
    }
    return text;
}

const char *SerialMemoryName(TSerialRule::TMemory memory)
{
    return memory == TSerialRule::Flash ? "Flash" : "EEPROM";
}

void CheckSerialPlace(const TSerialRule &rule, const TDeviceArea &area)
{
    char text[160];
    if (!area.Known) {
        std::snprintf(text, sizeof text, "[Serial] Address=0x%04X: the %s has no %s",
                      unsigned(rule.Address), area.Device.c_str(), area.Memory.c_str());
        throw TSerialError("Address", text);
    }
    // Added in 64 bits so that a high address can't wrap round to a low one. Size is at least 1 in
    // a rule that was read, so the last byte never lies before the first.
    const std::uint64_t last = std::uint64_t(rule.Address) + rule.Size - 1;
    // Both ends must lie in the area: 4 bytes from 0x01FE end at 0x0201 and are refused when the
    // area stops at 0x01FF.
    if (!area.Range.Contains(rule.Address) || !area.Range.Contains(last)) {
        std::snprintf(text, sizeof text,
                      "[Serial] Address=0x%04X: %u bytes from there leave the %s of the %s, "
                      "0x%04X-0x%04X",
                      unsigned(rule.Address), rule.Size, area.Memory.c_str(), area.Device.c_str(),
                      unsigned(area.Range.First), unsigned(area.Range.Last));
        throw TSerialError("Address", text);
    }
}

// Pairs the encoded value with its place but does not test that place; CheckSerialPlace does so,
// given the device's area.
TSerialBytes SerialBytes(const TSerialRule &rule, std::uint64_t value)
{
    return {rule.Memory, rule.Address, EncodeSerial(rule, value)};
}
