/*
 * Pins both directions between the choices in TParams and the 16-bit option word. Encoding is
 * checked against fixed words, each made from one starting set of choices with a few changes.
 * Decoding is compared through a tuple of the seven choices, first for irregular words and then by
 * a round trip over every valid combination.
 */
#include "core/option_word.h"

#include <gtest/gtest.h>

namespace
{

// Fields not set here keep TParams' own defaults, so a changed default shifts the expected words
// below.
TParams InitialChoices()
{
    TParams p;
    p.Oscillator = 1; // "Internal RC"
    return p;
}

struct EncodeCase {
    const char *name;
    TParams params;
    std::uint16_t word;
};

// Takes p by value, so each case alters its own copy. The plain function pointer accepts only
// lambdas that capture nothing.
TParams With(TParams p, void (*change)(TParams &))
{
    change(p);
    return p;
}

class Encode : public ::testing::TestWithParam<EncodeCase>
{
};

TEST_P(Encode, GivesTheWord)
{
    EXPECT_EQ(EncodeOptionBytes(GetParam().params), GetParam().word);
}

// The words show the layout: 0xFCED to 0xFEEC sets bit 9 for the interrupt and clears bit 0 for
// the watchdog, which is stored inverted. The oscillator sits in bits 4 to 6. The last argument
// names each test after its case, so names must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Examples, Encode,
    ::testing::Values(
        EncodeCase{"InitialChoices", InitialChoices(), 0xFCED},
        EncodeCase{"EverythingOn",
                   With(InitialChoices(),
                        [](TParams &p) {
                            p.PortCInterrupt = 1;
                            p.ReadOutProtection = 1;
                            p.ResetOnHalt = p.ClockFilter = p.HardwareWatchdog = 1;
                            p.Oscillator = 6;
                            p.LowVoltageDetect = 3;
                        }),
                   0xFF02},
        EncodeCase{"ExternalClock", With(InitialChoices(), [](TParams &p) { p.Oscillator = 0; }),
                   0xFCFD},
        EncodeCase{"LowSpeedResonator",
                   With(InitialChoices(), [](TParams &p) { p.Oscillator = 3; }), 0xFCBD},
        EncodeCase{"HighSpeedResonator",
                   With(InitialChoices(), [](TParams &p) { p.Oscillator = 6; }), 0xFC8D},
        EncodeCase{"FlagsCountAnyNonZero",
                   With(InitialChoices(),
                        [](TParams &p) {
                            p.PortCInterrupt = 7;
                            p.HardwareWatchdog = 200;
                        }),
                   0xFEEC}),
    [](const auto &info) { return std::string(info.param.name); });

// The order here is the order of the expected tuple in the -1 test.
std::tuple<int, int, int, int, int, int, int> fields(const TParams &p)
{
    return {p.PortCInterrupt,   p.ReadOutProtection, p.ClockFilter,     p.Oscillator,
            p.LowVoltageDetect, p.ResetOnHalt,       p.HardwareWatchdog};
}

// All bits set does not mean everything on: the filter, watchdog and low-voltage fields are stored
// inverted and read as 0.
TEST(Decode, MinusOneIsAProfileWithoutTheKey)
{
    TParams p;
    DecodeOptionBytes(-1, p);
    // INT1, read-out protected, filter off, external clock, LVD off, reset on HALT, watchdog off
    EXPECT_EQ(fields(p), std::make_tuple(1, 1, 0, 0, 0, 1, 0));
}

TEST(Decode, OscillatorCodeFourReadsAsLowSpeedResonator)
{
    TParams p;
    // Code 3 also reads as choice 3, so decoding and encoding again turns code 4 into 3.
    DecodeOptionBytes(0xFC00 | (4 << 4), p);
    EXPECT_EQ(p.Oscillator, 3);
}

TEST(Decode, IgnoresEverythingAboveTheOptionBits)
{
    TParams a, b, c, d;
    DecodeOptionBytes(0x0000, a);
    DecodeOptionBytes(0xFC00, b);
    EXPECT_EQ(fields(a), fields(b));
    // More than 16 bits: only the low ten count, 0x170 in both words.
    DecodeOptionBytes(70000, c); // 0x11170
    DecodeOptionBytes(0x1170, d);
    EXPECT_EQ(fields(c), fields(d));
}

TEST(Decode, RoundTripsEveryValidCombination)
{
    int combinations = 0;
    for (int bits = 0; bits < 32; ++bits)
        for (int osc = 0; osc < 7; ++osc)
            for (int lvd = 0; lvd < 4; ++lvd) {
                TParams in;
                in.PortCInterrupt = bits & 1;
                in.ReadOutProtection = (bits >> 1) & 1;
                in.ClockFilter = (bits >> 2) & 1;
                in.ResetOnHalt = (bits >> 3) & 1;
                in.HardwareWatchdog = (bits >> 4) & 1;
                in.Oscillator = osc;
                in.LowVoltageDetect = lvd;
                const std::uint16_t word = EncodeOptionBytes(in);
                // The six bits above the options are written as ones.
                ASSERT_GE(word, 0xFC00);
                TParams out;
                DecodeOptionBytes(word, out);
                ASSERT_EQ(fields(out), fields(in)) << std::hex << word;
                ++combinations;
            }
    // Guards the loops themselves: 896 combinations must have run.
    EXPECT_EQ(combinations, 32 * 7 * 4);
}

} // namespace
