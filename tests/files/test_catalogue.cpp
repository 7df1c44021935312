/*
 * Checks the device list and the EEPROM question against small devices.ini files written to a
 * temporary folder. Both functions take the folder, not the file, and keep nothing between calls.
 */
#include "files/catalogue.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

namespace {

// Each section tries one way of writing the size: zero, a word, no key, decimal, and hex after 0x,
// 0X or $.
const char *const Catalogue =
    "; sample catalogue\r\n"
    "[ST7FLITE09]\r\nFlashSize=2048\r\nEEPROMSize=128\r\n"
    "[ST7FLITE05]\r\nEEPROMSize=0\r\n"
    "[Letters]\r\nEEPROMSize=none\r\n"
    "[NoKey]\r\nFlashSize=1024\r\n"
    "[Decimal]\r\nEEPROMSize=256\r\n"
    "[Hex]\r\nEEPROMSize=0x100\r\n"
    "[Dollar]\r\nEEPROMSize=$80\r\n"
    "[Upper Hex]\r\nEEPROMSize=0X80\r\n";

TEST(Catalogue, ListsDevicesInFileOrder)
{
    TTempDir dir;
    WriteBytes(dir / "devices.ini", Catalogue);
    EXPECT_EQ(ReadDeviceList(dir.Path()),
              (std::vector<std::string>{"ST7FLITE09", "ST7FLITE05", "Letters", "NoKey", "Decimal", "Hex",
                                        "Dollar", "Upper Hex"}));
}

// A missing file is an ordinary case here: neither function throws.
TEST(Catalogue, MissingOrEmptyFileIsAnEmptyListWithoutEEPROM)
{
    TTempDir dir;
    EXPECT_TRUE(ReadDeviceList(dir.Path()).empty());
    EXPECT_FALSE(DeviceHasEEPROM(dir.Path(), "ST7FLITE09"));
    WriteBytes(dir / "devices.ini", "");
    EXPECT_TRUE(ReadDeviceList(dir.Path()).empty());
}

TEST(Catalogue, EEPROMFromEEPROMSize)
{
    TTempDir dir;
    WriteBytes(dir / "devices.ini", Catalogue);
    // Device names match in either case. A size that is no number counts as none, as does a device
    // that is not listed.
    const std::vector<std::pair<const char *, bool>> cases = {
        {"ST7FLITE09", true}, {"st7flite09", true}, {"ST7FLITE05", false}, {"Letters", false},
        {"NoKey", false}, {"Decimal", true}, {"Hex", true}, {"Dollar", true}, {"Upper Hex", true},
        {"ERROR", false}, {"", false}};
    for (const auto &[device, expected] : cases)
        EXPECT_EQ(DeviceHasEEPROM(dir.Path(), device), expected) << device;
}

TEST(Catalogue, ReadAfreshAtEveryCall)
{
    TTempDir dir;
    WriteBytes(dir / "devices.ini", "[A]\r\nEEPROMSize=0\r\n");
    EXPECT_FALSE(DeviceHasEEPROM(dir.Path(), "A"));
    // B has no keys at all, yet its section header is enough to list it.
    WriteBytes(dir / "devices.ini", "[A]\r\nEEPROMSize=128\r\n[B]\r\n");
    EXPECT_TRUE(DeviceHasEEPROM(dir.Path(), "A"));
    EXPECT_EQ(ReadDeviceList(dir.Path()), (std::vector<std::string>{"A", "B"}));
}

} // namespace
