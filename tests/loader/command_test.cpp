/*
 * Checks that ParseLoaderCommand takes the loader's command line apart into its fields, whether it
 * arrives as separate words, as one word or with an empty word in front.
 */
#include "loader/command.h"
#include "platform/execute.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

const char *const Head = "LPT=02 HVER=01 SVER=24 INTERNALE2 BOOTBLOCK=06 STFIX ";
const char *const Tail = " RAW=050300FF02 RAW=1101FF RAW=0F01FC RAW=0D041004FF00";

TEST(ParseLoaderCommand, ReadsEveryPiece)
{
    const TLoaderCommand cmd = ParseLoaderCommand(SplitCommandLine(
        std::string(Head) + "DEVICE=My  Test Part FFILE=zv_flash.hex EFILE=zv_eeprom.hex" + Tail));
    EXPECT_EQ(cmd.PortIndex, 2);
    EXPECT_EQ(cmd.HardwareVersion, "01");
    EXPECT_EQ(cmd.SoftwareVersion, "24");
    EXPECT_EQ(cmd.BootBlock, "06");
    EXPECT_EQ(cmd.Device, "My  Test Part"); // doubled space kept
    EXPECT_EQ(cmd.FlashFile, "zv_flash.hex");
    EXPECT_EQ(cmd.EEPROMFile, "zv_eeprom.hex");
    // The values come from the ends of the RAW words: 050300FF02 gives FF02, 1101FF gives FF and
    // 0F01FC gives FC. 0D041004FF00 gives the four bytes after 0D04.
    EXPECT_EQ(cmd.OptionWord, 0xFF02);
    EXPECT_EQ(cmd.ResetDelay, 0xFF);
    EXPECT_EQ(cmd.ErrorOnTime, 0xFC);
    EXPECT_EQ(cmd.FixedValue, (std::vector<std::uint8_t>{0x10, 0x04, 0xFF, 0x00}));
}

TEST(ParseLoaderCommand, TakesTheLineAsOneWordOrWithEmptyWords)
{
    const std::string line = std::string(Head) + "DEVICE=ST72F324J6 FFILE=a.hex" + Tail;
    EXPECT_EQ(ParseLoaderCommand({line}).Device, "ST72F324J6");
    // The leading space puts an empty word before the first real one, which the parser has to pass
    // over.
    EXPECT_EQ(ParseLoaderCommand(SplitCommandLine(" " + line)).FlashFile, "a.hex");
    EXPECT_TRUE(ParseLoaderCommand({line}).EEPROMFile.empty());
}

} // namespace
