/*
 * Turns the option fields of a job into the 16-bit option word and back. List-shaped options are
 * stored as table indexes: encoding looks their codes up, while decoding works the index out by
 * arithmetic, so the two must agree. Encoding a decoded word again is how a word the tables could
 * not have produced is found.
 */
#include "option_word.h"

#include "hex.h"

// The order is tied to DecodeOptionBytes, which computes the index from the code without searching
// here: codes 7 to 5 are 7 - c, codes 3 to 0 are 6 - c.
const std::array<TOptionItem, 7> OscillatorItems{{
    {"External Clock (Stand-by)", 7},
    {"Internal RC", 6},
    {"External RC", 5},
    {"Low Speed Resonator", 3},
    {"Medium-low Speed Resonator", 2},
    {"Medium-high Speed Resonator", 1},
    {"High Speed Resonator", 0},
}};

const std::array<TOptionItem, 4> LowVoltageItems{{
    {"LVD Off", 3},
    {"Highest Voltage Threshold (Vdd~5V)", 2},
    {"Medium Voltage Threshold (Fosc<=16MHz)", 1},
    {"Lowest Voltage Threshold (Fosc<=8MHz)", 0},
}};

const std::array<const char *, 2> PortCItems{"PC5-PC0 on INT0", "PC5-PC0 on INT1"};
const std::array<const char *, 2> SecurityItems{"No Security", "No Further Read/Write"};

const char *const ResetOnHaltText = "Reset on Entering HALT";
const char *const ClockFilterText = "Clock Filter Enabled";
const char *const HardwareWatchdogText = "Hardware Watchdog Enabled";

namespace
{
// Any non-zero field counts as one, so a stray 2 can't spill into the neighbouring bit.
unsigned Flag(std::uint8_t field)
{
    return field != 0 ? 1u : 0u;
}
} // namespace

std::uint16_t EncodeOptionBytes(const TParams &params)
{
    const unsigned high =
        0xFCu | (Flag(params.PortCInterrupt) << 1) | Flag(params.ReadOutProtection);
    // An out-of-range index would otherwise read past the table; clamp to the last item.
    const unsigned osc =
        OscillatorItems[params.Oscillator < OscillatorItems.size() ? params.Oscillator
                                                                   : OscillatorItems.size() - 1]
            .Code;
    const unsigned lvd = LowVoltageItems[params.LowVoltageDetect < LowVoltageItems.size()
                                             ? params.LowVoltageDetect
                                             : LowVoltageItems.size() - 1]
                             .Code;
    // The clock filter and watchdog bits are stored inverted. With all fields 0 this gives 0x80 +
    // 0x70 + 0x0C + 1 = 0xFD, and the word is 0xFCFD.
    const unsigned low = ((1u - Flag(params.ClockFilter)) << 7) | (osc << 4) | (lvd << 2) |
                         (Flag(params.ResetOnHalt) << 1) | (1u - Flag(params.HardwareWatchdog));
    return static_cast<std::uint16_t>(high * 256u + low);
}

std::string OptionBytesText(std::uint16_t word)
{
    return HexText(word >> 8, 2) + " " + HexText(word & 0xFFu, 2);
}

void DecodeOptionBytes(std::int32_t value, TParams &params)
{
    const unsigned w = static_cast<std::uint32_t>(value) & 0xFFFFu;
    params.PortCInterrupt = (w >> 9) & 1u;
    params.ReadOutProtection = (w >> 8) & 1u;
    params.ClockFilter = ((w >> 7) & 1u) == 0 ? 1 : 0;
    const unsigned c = (w >> 4) & 7u;
    // Code 4 is never written; it reads as the nearest resonator choice.
    params.Oscillator = static_cast<std::uint8_t>(c >= 4 ? 7 - c : 6 - c);
    params.LowVoltageDetect = static_cast<std::uint8_t>(3 - ((w >> 2) & 3u));
    params.ResetOnHalt = (w >> 1) & 1u;
    params.HardwareWatchdog = (w & 1u) == 0 ? 1 : 0;
}

bool IsSavableOptionWord(std::int32_t value)
{
    if (value < 0 || value > 0xFFFF)
        return false;
    TParams params;
    DecodeOptionBytes(value, params);
    // 0xFFCF carries oscillator code 4, which decodes to index 3 and comes back as 0xFFBF, so it
    // is refused. A word with any of its top six bits clear fails too.
    return EncodeOptionBytes(params) == value;
}
