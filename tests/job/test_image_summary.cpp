/*
 * Checks how an image file is summarised against one memory of a device, and how the reader copes
 * with long files. Each table case writes a catalogue and, unless it tests a missing file, an
 * image, looks up the flash or EEPROM area of its device and compares the summary's text and
 * problem flag. The last test builds its image from SRecord lines, reads it back and holds the
 * result against an area made by hand.
 */
#include "formats/image.h"
#include "job/image_summary.h"
#include "temp_dir.h"

#include "core/hex.h"

#include <gtest/gtest.h>

namespace
{

// Flash ends at 0xFFFF, so 2048 bytes of it start at 0xF800; EEPROM starts at 0x1000. The 61440
// bytes (0xF000) of Overlap make its flash start at 0x1000 too, which leaves its EEPROM no room.
const char *const Catalogue = "[ST7FLITE09]\r\nFlashSize=2048\r\nEEPROMSize=128\r\n"
                              "[NoFlashSize]\r\nEEPROMSize=0\r\n"
                              "[Overlap]\r\nFlashSize=61440\r\nEEPROMSize=128\r\n";

struct TSummaryCase {
    const char *Name;
    const char *Device;
    bool EEPROM;
    const char *Content; // nullptr: no such file
    const char *Text;
    bool Problem;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type; without it a failing case would be printed as raw bytes.
void PrintTo(const TSummaryCase &c, std::ostream *os)
{
    *os << c.Name;
}

class Summary : public testing::TestWithParam<TSummaryCase>
{
};

TEST_P(Summary, DescribesTheImageAgainstTheDevice)
{
    const TSummaryCase &c = GetParam();
    TTempDir dir;
    WriteBytes(dir / "devices.ini", Catalogue);
    if (c.Content)
        WriteBytes(dir / "image.hex", c.Content);
    const TDeviceMemories memories = DeviceMemories(dir.Path(), c.Device);
    const TDeviceArea &area = c.EEPROM ? memories.EEPROM : memories.Flash;
    const TImageSummary summary = SummariseImageFile(dir / "image.hex", "image.hex", area);
    EXPECT_EQ(summary.Text, c.Text);
    EXPECT_EQ(summary.Problem, c.Problem);
}

INSTANTIATE_TEST_SUITE_P(
    Images, Summary,
    testing::Values(
        TSummaryCase{"FitsTheFlash", "ST7FLITE09", false,
                     "S00600004844521B\nS107F80001020304F6\nS105FFFEF80005\nS9030000FC\n",
                     "S-record, 0xF800\u20130xF803 0xFFFE\u20130xFFFF, 6 bytes, fits the flash of "
                     "ST7FLITE09; CRC-32 of flash 0xF800\u20130xFFFF, unused bytes 0xFF: "
                     "0x98A239C6; sum of the image's bytes: 0x00000102",
                     false},
        TSummaryCase{"OutsideTheFlash", "ST7FLITE09", false,
                     "S107F80001020304F6\nS1060100010203F2\n",
                     "line 2: 3 bytes at 0x0100\u20130x0102 lie outside the flash of ST7FLITE09 "
                     "(0xF800\u20130xFFFF)",
                     true},
        TSummaryCase{"BadChecksum", "ST7FLITE09", false,
                     ":01F80000AA5D\n\n:0280000041023A\n:00000001FF\n",
                     "line 3: checksum 0x3A, expected 0x3B", true},
        TSummaryCase{
            "NoFlashSizeInTheCatalogue", "NoFlashSize", false, ":048000000102030472\n:00000001FF\n",
            "Intel HEX, 0x8000\u20130x8003, 4 bytes; devices.ini: FlashSize of NoFlashSize "
            "is missing or not between 1 and 65536",
            true},
        TSummaryCase{"EEPROMOverlapsTheFlash", "Overlap", true, ":021000000102EB\n:00000001FF\n",
                     "Intel HEX, 0x1000\u20130x1001, 2 bytes; devices.ini: EEPROMSize of Overlap "
                     "does not fit between 0x1000 and the flash",
                     true},
        TSummaryCase{"NoDataWithoutASize", "NoFlashSize", false, "S00600004844521B\n",
                     "no data to program", true},
        TSummaryCase{"ManyRanges", "ST7FLITE09", false,
                     ":01F80000AA5D\n:01F90000AA5C\n:01FA0000AA5B\n:01FB0000AA5A\n:01FC0000AA59\n"
                     ":00000001FF\n",
                     "Intel HEX, 0xF800 0xF900 0xFA00 and 2 more, 5 bytes, fits the flash of "
                     "ST7FLITE09; CRC-32 of flash 0xF800\u20130xFFFF, unused bytes 0xFF: "
                     "0xB4FA7911; sum of the image's bytes: 0x00000352",
                     false},
        TSummaryCase{"PastTheEEPROM", "ST7FLITE09", true,
                     ":021000000102EB\n:01108000016E\n:00000001FF\n",
                     "line 2: 1 byte at 0x1080 lies outside the EEPROM of ST7FLITE09 "
                     "(0x1000\u20130x107F)",
                     true},
        TSummaryCase{"NoSuchFile", "ST7FLITE09", false, nullptr,
                     "Cannot read image.hex: No such file or directory", true}),
    [](const testing::TestParamInfo<TSummaryCase> &info) { return info.param.Name; });

// An S1 record of data at address.
std::string SRecord(std::uint32_t address, const std::string &data)
{
    // The count covers two address bytes, the data and the checksum, hence the 3: sixteen data
    // bytes give 0x13. The address has to fit in 16 bits, as higher ones are dropped.
    std::string bytes = {char(data.size() + 3), char(address >> 8), char(address)};
    bytes += data;
    unsigned sum = 0;
    std::string line = "S1";
    for (char b : bytes) {
        sum += std::uint8_t(b);
        line += HexText(std::uint8_t(b), 2);
    }
    // The checksum is the ones' complement of the sum's low byte: 07 F8 00 01 02 03 04 add up to
    // 0x109, which gives F6.
    return line + HexText(~sum & 0xFF, 2) + "\n";
}

// The file is read in pieces: lines that straddle two reads, and a line far longer than one
// read, still come whole, with their numbers and columns.
TEST(ReadImageFile, LinesAcrossReadsAndLongerThanTheBuffer)
{
    TTempDir dir;
    std::string text, data;
    // Makes 3000 records of 43 characters, newline included, that cover 0x1000 to 0xCB7F without a
    // gap, so they must come back as one segment.
    for (std::uint32_t address = 0x1000; address < 0xCB80; address += 16) {
        // As 7 is odd, the fill byte differs within any 256 records in a row, so a lost or swapped
        // line shows in the comparison.
        const std::string record(16, char(address / 16 * 7));
        text += SRecord(address, record);
        data += record;
    }
    WriteBytes(dir / "image.s19", text);
    const TMemoryImage image = ReadImageFile(dir / "image.s19", "image.s19");
    ASSERT_EQ(image.Segments.size(), 1u);
    EXPECT_EQ(image.Segments[0].Address, 0x1000u);
    EXPECT_EQ(std::string(image.Segments[0].Data.begin(), image.Segments[0].Data.end()), data);

    TDeviceArea area;
    area.Memory = "flash";
    area.Device = "ST72F321R9";
    area.Known = true;
    area.Range = {0x1000, 0x8FFF};
    try {
        CheckImageFits(image, "image.s19", area);
        ADD_FAILURE() << "bytes past the area were let through";
    } catch (const TImageError &e) {
        EXPECT_STREQ(e.what(), "image.s19, line 2049: 15232 bytes at 0x9000\u20130xCB7F lie "
                               "outside the flash of ST72F321R9 (0x1000\u20130x8FFF)");
    }

    // The G comes after S1 and 100000 zeros, in column 100003 counted from 1, on the line after
    // the 3000 good ones.
    WriteBytes(dir / "image.s19", text + "S1" + std::string(100000, '0') + "G0\n");
    try {
        ReadImageFile(dir / "image.s19", "image.s19");
        ADD_FAILURE() << "a bad digit was let through";
    } catch (const TImageError &e) {
        EXPECT_STREQ(e.what(), "image.s19, line 3001: bad hex digit 'G' in column 100003");
    }
}

} // namespace
