#pragma once

#include "core/serial_rule.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class TIniFile;
struct TDeviceArea;

constexpr const char *SerialSection = "Serial";

// text ended with a full stop, unless it ends a sentence already: for joining messages of our
// own and a library's.
std::string Sentence(const std::string &text);

// A [Serial] section that can't be used; Key() is the key at fault.
class TSerialError : public std::runtime_error
{
  public:
    TSerialError(const std::string &key, const std::string &text);
    const std::string &Key() const { return key_; }

  private:
    std::string key_;
};

// The rule of a profile, or nothing when it has no [Serial] section. Throws TSerialError
// naming the first key that is missing, not a number or out of its range.
std::optional<TSerialRule> ReadSerialRule(const TIniFile &ini);

// The rule that [Serial] keys given as text make, read and checked as a profile's section is.
// Throws TSerialError as ReadSerialRule does.
TSerialRule SerialRuleFromKeys(const std::vector<std::pair<std::string, std::string>> &keys);

// The [Serial] keys that hold the rule, in the order they are written.
std::vector<std::pair<std::string, std::string>> SerialRuleKeys(const TSerialRule &rule);

// Replaces the [Serial] keys by the rule's, keeping any others the section holds.
void WriteSerialRule(TIniFile &ini, const TSerialRule &rule);

// The keys that make the numbers (Memory to OnFailure) as a profile spells them, in its order;
// Last is empty when the rule has none.
std::vector<std::pair<std::string, std::string>> RuleKeys(const TSerialRule &rule);

// Each key whose value differs between the rule a sequence keeps and the one given:
// "Start 5000 here, 9000 in the sequence". Empty when they make the same numbers.
std::vector<std::string> RuleDifferences(const TSerialRule &kept, const TSerialRule &given);

// A new sequence's name: the job's name made safe, with a short random suffix that keeps two
// jobs of one name apart ("board-3f9a2c").
std::string NewSequenceName(const std::string &jobName);

constexpr const char *SequenceKey = "Sequence";
constexpr const char *StoreKey = "Store";

// The largest value the format holds in Size bytes or characters.
std::uint64_t SerialCapacity(const TSerialRule &rule);

// The highest value the job may hand out: Last, or what the field holds.
std::uint64_t LastSerial(const TSerialRule &rule);

// The bytes written into the board for value, which must not pass SerialCapacity.
std::vector<std::uint8_t> EncodeSerial(const TSerialRule &rule, std::uint64_t value);

// The bytes as text: "12 34" for binary and BCD, the characters for DEC and HEX.
std::string SerialBytesText(const TSerialRule &rule, std::uint64_t value);

// "EEPROM" or "Flash", as the key takes it.
const char *SerialMemoryName(TSerialRule::TMemory memory);

// The field must lie inside the memory it names. Throws TSerialError naming Address.
void CheckSerialPlace(const TSerialRule &rule, const TDeviceArea &area);

// Where the serial of one board goes, ready to be written into the staged image.
struct TSerialBytes {
    TSerialRule::TMemory Memory = TSerialRule::EEPROM;
    std::uint32_t Address = 0;
    std::vector<std::uint8_t> Bytes;
};

TSerialBytes SerialBytes(const TSerialRule &rule, std::uint64_t value);
