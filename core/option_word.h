#pragma once

#include "params.h"

#include <array>
#include <cstdint>
#include <string>

// One choice of a list-shaped option together with its bit code in the option word.
struct TOptionItem {
    const char *Text;
    unsigned Code;
};

// The choices of each option, in the order they are offered; the index is what TParams stores.
extern const std::array<TOptionItem, 7> OscillatorItems;
extern const std::array<TOptionItem, 4> LowVoltageItems;
extern const std::array<const char *, 2> PortCItems;
extern const std::array<const char *, 2> SecurityItems;

extern const char *const ResetOnHaltText;
extern const char *const ClockFilterText;
extern const char *const HardwareWatchdogText;

std::uint16_t EncodeOptionBytes(const TParams &params);

// The two option bytes in hexadecimal, high byte first, as a datasheet writes them: "FC ED".
std::string OptionBytesText(std::uint16_t word);

// Only the low 16 bits of value count, so -1 (a missing profile key) decodes as 0xFFFF.
void DecodeOptionBytes(std::int32_t value, TParams &params);

// True when a choice of these items could have produced value: within 16 bits and given back
// unchanged by decoding and encoding it again.
bool IsSavableOptionWord(std::int32_t value);
