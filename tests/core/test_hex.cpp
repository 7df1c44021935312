/*
 * Pins hex formatting, where the width is a minimum, and the parsing of single digits.
 */
#include "core/hex.h"

#include <gtest/gtest.h>

namespace
{

TEST(Hex, TextIsUpperCaseAndPaddedButNeverCut)
{
    EXPECT_EQ(HexText(0x1A, 2), "1A");
    EXPECT_EQ(HexText(0x5, 4), "0005");
    EXPECT_EQ(HexText(0, 2), "00");
    EXPECT_EQ(HexText(0x12345, 4), "12345");
    EXPECT_EQ(HexText(0xFFFFFFFF, 2), "FFFFFFFF");
    EXPECT_EQ(HexLiteral(0xFCED, 4), "0xFCED");
    EXPECT_EQ(HexLiteral(0xF, 2), "0x0F");
}

TEST(Hex, DigitValuesOfEitherCaseOnly)
{
    const std::string digits = "0123456789abcdefABCDEF";
    // Indexes 16 to 21 are A to F: 'A' at 16 gives 10.
    for (std::size_t i = 0; i < digits.size(); ++i)
        EXPECT_EQ(HexDigitValue(digits[i]), int(i < 16 ? i : i - 6)) << digits[i];
    // Neighbours of the digit ranges; the explicit length keeps the embedded NUL.
    for (char c : std::string("/:@G`g x\0\xff", 11))
        EXPECT_EQ(HexDigitValue(c), -1) << int(c);
}

} // namespace
