/*
 * Checks what is read from devices.ini: device names, sizes, and the address ranges derived from
 * them. The free functions take a folder and read the file at each call, while TCatalogue is built
 * from the file's path and also reports whether and why reading failed. The last test needs no
 * file, since the port C wiring follows from the device name alone.
 */
#include "formats/catalogue.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

namespace
{

// Letters and NoKey each lack a usable EEPROM size in a different way; the last three sections
// cover the hex prefixes.
const char *const Catalogue = "; sample catalogue\r\n"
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
              (std::vector<std::string>{"ST7FLITE09", "ST7FLITE05", "Letters", "NoKey", "Decimal",
                                        "Hex", "Dollar", "Upper Hex"}));
}

// An empty file gives the same list as a missing one, so callers can't tell the two apart from the
// list.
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
    // The unlisted name and the empty name must give false rather than fail.
    const std::vector<std::pair<const char *, bool>> cases = {
        {"ST7FLITE09", true}, {"st7flite09", true}, {"ST7FLITE05", false},
        {"Letters", false},   {"NoKey", false},     {"Decimal", true},
        {"Hex", true},        {"Dollar", true},     {"Upper Hex", true},
        {"ERROR", false},     {"", false}};
    for (const auto &[device, expected] : cases)
        EXPECT_EQ(DeviceHasEEPROM(dir.Path(), device), expected) << device;
}

// The second write replaces the first under the same path, so a result cached by folder would fail
// here.
TEST(Catalogue, ReadAfreshAtEveryCall)
{
    TTempDir dir;
    WriteBytes(dir / "devices.ini", "[A]\r\nEEPROMSize=0\r\n");
    EXPECT_FALSE(DeviceHasEEPROM(dir.Path(), "A"));
    WriteBytes(dir / "devices.ini", "[A]\r\nEEPROMSize=128\r\n[B]\r\n");
    EXPECT_TRUE(DeviceHasEEPROM(dir.Path(), "A"));
    EXPECT_EQ(ReadDeviceList(dir.Path()), (std::vector<std::string>{"A", "B"}));
}

// Flash ends at 0xFFFF, so its start is 0x10000 less the size: 2048 gives 0xF800. EEPROM starts at
// 0x1000, so 128 bytes end at 0x107F.
TEST(Catalogue, MemoryAreasFromTheSizes)
{
    TTempDir dir;
    // The sizes sit at the limits. 0x10000 fills the address space and 65537 is one too many;
    // 61441 bytes of EEPROM from 0x1000 would end at 0x10000. With 61440 bytes, flash starts at
    // 0x1000: that collides with any EEPROM, making both areas unknown, but is accepted when the
    // EEPROM size is 0.
    WriteBytes(dir / "devices.ini", std::string(Catalogue) +
                                        "[Whole]\r\nFlashSize=0x10000\r\n"
                                        "[TooBig]\r\nFlashSize=65537\r\nEEPROMSize=61441\r\n"
                                        "[Negative]\r\nFlashSize=-1\r\nEEPROMSize=-1\r\n"
                                        "[Overlap]\r\nFlashSize=61440\r\nEEPROMSize=128\r\n"
                                        "[Below]\r\nFlashSize=61440\r\nEEPROMSize=0\r\n");
    const struct {
        const char *Device;
        bool FlashKnown;
        std::uint32_t FlashFirst;
        bool EEPROMKnown;
        std::uint32_t EEPROMLast;
    } cases[] = {
        {"ST7FLITE09", true, 0xF800, true, 0x107F},
        {"st7flite09", true, 0xF800, true, 0x107F},
        {"NoKey", true, 0xFC00, false, 0},
        {"Letters", false, 0, false, 0},
        {"Whole", true, 0x0000, false, 0},
        {"TooBig", false, 0, false, 0},
        {"Negative", false, 0, false, 0},
        {"ERROR", false, 0, false, 0},
        {"Overlap", false, 0, false, 0},
        {"Below", true, 0x1000, false, 0},
    };
    for (const auto &c : cases) {
        const TDeviceMemories memories = DeviceMemories(dir.Path(), c.Device);
        const TDeviceArea &flash = memories.Flash;
        EXPECT_EQ(flash.Known, c.FlashKnown) << c.Device;
        // The name comes back as the caller spelled it, "st7flite09" included, and also when the
        // area is unknown.
        EXPECT_EQ(flash.Device, c.Device);
        // Range is compared only for a known area; nothing is promised about it otherwise.
        if (c.FlashKnown) {
            EXPECT_EQ(flash.Range, (TAddressRange{c.FlashFirst, 0xFFFF})) << c.Device;
        }
        const TDeviceArea &eeprom = memories.EEPROM;
        EXPECT_EQ(eeprom.Known, c.EEPROMKnown) << c.Device;
        if (c.EEPROMKnown) {
            EXPECT_EQ(eeprom.Range, (TAddressRange{0x1000, c.EEPROMLast})) << c.Device;
        }
    }
}

// A size that is missing or no number reads as 0, and so do both sizes of an unlisted device. Only
// Listed tells an unlisted device from one without memory.
TEST(Catalogue, DeviceGivesTheSizesAsWritten)
{
    TTempDir dir;
    WriteBytes(dir / "devices.ini", Catalogue);
    const TCatalogue catalogue(CataloguePath(dir.Path()));
    EXPECT_TRUE(catalogue.Exists());
    EXPECT_EQ(catalogue.Error(), "");
    const struct {
        const char *Device;
        bool Listed;
        std::int32_t Flash;
        std::int32_t EEPROM;
    } cases[] = {
        {"ST7FLITE09", true, 2048, 128},
        {"st7flite09", true, 2048, 128},
        {"Letters", true, 0, 0},
        {"NoKey", true, 1024, 0},
        {"Dollar", true, 0, 0x80},
        {"ERROR", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const auto &c : cases) {
        const TCatalogueDevice device = catalogue.Device(c.Device);
        EXPECT_EQ(device.Listed, c.Listed) << c.Device;
        EXPECT_EQ(device.FlashSize, c.Flash) << c.Device;
        EXPECT_EQ(device.EEPROMSize, c.EEPROM) << c.Device;
    }
}

TEST(Catalogue, UnreadableCatalogueSaysWhyAndListsNothing)
{
    TTempDir dir;
    const TCatalogue missing(CataloguePath(dir.Path()));
    EXPECT_FALSE(missing.Exists());
    // A missing file is no error: the text stays empty.
    EXPECT_EQ(missing.Error(), "");
    // A folder under the file's name can't be read as a file even by root, which removing
    // permissions would not ensure.
    std::filesystem::create_directory(dir / "devices.ini");
    const TCatalogue folder(CataloguePath(dir.Path()));
    EXPECT_FALSE(folder.Exists());
    EXPECT_NE(folder.Error(), "");
    EXPECT_TRUE(folder.DeviceNames().empty());
    // The free function has no error text to return, so it throws where the class reports.
    EXPECT_THROW(ReadDeviceList(dir.Path()), std::runtime_error);
}

// The character's position counts, not its presence: "J" alone leaves the choice open, while
// "ST72F321J" is just long enough to fix it. J gives item 0, N and K give 1, and a lower-case j is
// not recognised.
TEST(PortCWiring, NinthCharacterFixesTheInterrupt)
{
    const struct {
        const char *Device;
        bool Selectable;
        int Item;
    } cases[] = {
        {"ST7FLITE09", true, 0},  {"ST72F321J9", false, 0},
        {"ST72F321N9", false, 1}, {"ST72F324K6", false, 1},
        {"ST72F321j9", true, 0},  {"ST72F321", true, 0},
        {"ST72F321J", false, 0},  {"", true, 0},
        {"J", true, 0},
    };
    for (const auto &c : cases) {
        const TPortCWiring wiring = PortCWiring(c.Device);
        EXPECT_EQ(wiring.Selectable, c.Selectable) << c.Device;
        // Item matters only when the device fixes the choice.
        if (!c.Selectable) {
            EXPECT_EQ(wiring.Item, c.Item) << c.Device;
        }
    }
}

} // namespace
