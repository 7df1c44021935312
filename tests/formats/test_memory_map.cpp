/*
 * Parses small image files and checks the views built on them against a device's memory area.
 * MemoryMap cuts the area into image, unused and outside regions, THexLines numbers the rows of a
 * hex view, and HexText and MapText turn the result into text. The last two tests place a serial
 * number's field and check what it lies over. Ranges include both ends throughout.
 */
#include "formats/image.h"
#include "formats/memory_map.h"

#include <gtest/gtest.h>

namespace
{

// The area always ends at FlashEnd, so size moves its start: 0x2000 gives 0xE000. A size above
// 0x10000 would wrap the subtraction.
TDeviceArea Flash(std::uint32_t size)
{
    TDeviceArea area;
    area.Memory = "flash";
    area.Device = "ST7FLITE39F2";
    area.Known = true;
    area.Range = {0x10000 - size, FlashEnd};
    return area;
}

const TMapRegion::TKind Image = TMapRegion::Image, Unused = TMapRegion::Unused,
                        Outside = TMapRegion::Outside;

struct TMapCase {
    const char *Name;
    const char *Text; // the image file
    TDeviceArea Area;
    std::vector<TMapRegion> Map;
    // False when a region lies outside the area, and also when the image has no data at all.
    bool Fits;
};

void PrintTo(const TMapCase &c, std::ostream *os)
{
    *os << c.Name;
}

class Map : public testing::TestWithParam<TMapCase>
{
};

// The regions come from the reader's segments, so the case texts are real image files.
TEST_P(Map, CutsTheAreaAtTheImage)
{
    const TMapCase &c = GetParam();
    const std::vector<TMapRegion> map = MemoryMap(ParseImage(c.Text, "image"), c.Area);
    EXPECT_EQ(map, c.Map);
    EXPECT_EQ(ImageFits(map), c.Fits);
}

// The straddling record holds 4 bytes from 0xDFFE and is cut at 0xE000 into two regions of 2
// bytes. The extended address 0001 puts ABCD at 0x10000, behind the flash, so that region comes
// last although its record comes first. A default TDeviceArea has no known range: the map then
// holds the image alone, with nothing unused or outside.
INSTANTIATE_TEST_SUITE_P(
    Images, Map,
    testing::Values(
        TMapCase{"OneRegion",
                 "S107E000010203040E\nS9030000FC\n",
                 Flash(0x2000),
                 {{Image, 0xE000, 0xE003}, {Unused, 0xE004, 0xFFFF}},
                 true},
        TMapCase{"ManyRegionsAndTheVectors",
                 ":02E0000001021B\n:01F00000AA65\n:02FFFE00E00021\n:00000001FF\n",
                 Flash(0x2000),
                 {{Image, 0xE000, 0xE001},
                  {Unused, 0xE002, 0xEFFF},
                  {Image, 0xF000, 0xF000},
                  {Unused, 0xF001, 0xFFFD},
                  {Image, 0xFFFE, 0xFFFF}},
                 true},
        TMapCase{"GapOfOneByte",
                 "S104E000AA71\nS104E002BB5E\n",
                 Flash(0x2000),
                 {{Image, 0xE000, 0xE000},
                  {Unused, 0xE001, 0xE001},
                  {Image, 0xE002, 0xE002},
                  {Unused, 0xE003, 0xFFFF}},
                 true},
        TMapCase{"StraddlesTheBottomOfFlash",
                 "S107DFFE0102030411\n",
                 Flash(0x2000),
                 {{Outside, 0xDFFE, 0xDFFF}, {Image, 0xE000, 0xE001}, {Unused, 0xE002, 0xFFFF}},
                 false},
        TMapCase{"IntelHexWithExtendedAddresses",
                 ":020000040001F9\n:02000000ABCD86\n:020000040000FA\n:01FFFF00AA57\n"
                 ":00000001FF\n",
                 Flash(0x2000),
                 {{Unused, 0xE000, 0xFFFE}, {Image, 0xFFFF, 0xFFFF}, {Outside, 0x10000, 0x10001}},
                 false},
        TMapCase{"UnknownSize", "S104E000AA71\n", TDeviceArea{}, {{Image, 0xE000, 0xE000}}, true},
        TMapCase{"NoData", "S00600004844521B\n", Flash(0x100), {{Unused, 0xFF00, 0xFFFF}}, false}),
    [](const testing::TestParamInfo<TMapCase> &info) { return std::string(info.param.Name); });

TEST(HexLines, HoldTheAreaAndEveryLineWithImageBytesOnly)
{
    const TMemoryImage image =
        ParseImage(":020000040800F2\n:020010000102EB\n:020000040000FA\n:01FFFF00AA57\n"
                   ":00000001FF\n",
                   "image");
    const THexLines lines(image, Flash(0x100));
    // The 0x100 bytes of the area make 16 rows of 16, set or not; the two bytes at 0x08000010 add
    // one row beyond it.
    ASSERT_EQ(lines.Count(), 16u + 1u);
    EXPECT_EQ(lines.Address(0), 0xFF00u);
    EXPECT_EQ(lines.Address(15), 0xFFF0u);
    EXPECT_EQ(lines.Address(16), 0x08000010u);
    EXPECT_EQ(lines.RowOf(0xFF00), 0u);
    EXPECT_EQ(lines.RowOf(0xFFFF), 15u);
    // This byte is not in the image, but its row is listed because 0x08000010 is.
    EXPECT_EQ(lines.RowOf(0x0800001F), 16u);
    EXPECT_EQ(lines.RowOf(0xFEFF), std::nullopt);
    EXPECT_EQ(lines.RowOf(0x08000020), std::nullopt);
}

TEST(HexText, TellsGapsFromFFBytes)
{
    const TMemoryImage image = ParseImage("S105E00EFFAA63\nS104E0110109\n", "image");
    EXPECT_EQ(ImageByteAt(image, 0xE00F), 0xAA);
    EXPECT_EQ(ImageByteAt(image, 0xE010), std::nullopt);
    // The text breaks where the next address falls in another row of 16 bytes. From 0xE011 to
    // 0xE03F there is still just one break, although two rows are skipped. A gap reads as two
    // dashes, a stored FF as FF.
    EXPECT_EQ(HexText(image, {0xE00D, 0xE00E, 0xE00F, 0xE010, 0xE011, 0xE03F}),
              "-- FF AA\n-- 01\n--");
}

TEST(MapText, GivesOneLinePerRegionAndTheVectors)
{
    const TMemoryImage image = ParseImage("S104DFFF001D\nS104FFFE00FE\n", "blink.s19");
    // The unused run is 0xFFFD - 0xE000 + 1 = 8190 bytes. The vectors are the top 32 bytes,
    // reported in addition to the regions they overlap.
    EXPECT_EQ(MapText(image, "blink.s19", Flash(0x2000)),
              "flash of ST7FLITE39F2, 0xE000\u20130xFFFF: blink.s19, S-record, 2 bytes\n"
              "  0xDFFF, 1 byte, outside the flash\n"
              "  0xE000\u20130xFFFD, 8190 bytes, unused\n"
              "  0xFFFE, 1 byte, image\n"
              "  0xFFFF, 1 byte, unused\n"
              "  0xFFE0\u20130xFFFF, interrupt vectors, 1 of 32 bytes set\n");
}

TEST(SerialField, IsMarkedInTheMemoryTheRuleNamesOnly)
{
    TSerialRule rule;
    rule.Memory = TSerialRule::Flash;
    rule.Address = 0xE100;
    rule.Size = 3;
    EXPECT_EQ(SerialField(rule, TSerialRule::Flash), (TAddressRange{0xE100, 0xE102}));
    EXPECT_EQ(SerialField(rule, TSerialRule::EEPROM), std::nullopt);
    rule.Memory = TSerialRule::EEPROM;
    rule.Address = 0x10F0;
    rule.Format = TSerialRule::DEC;
    // Size counts bytes in the decimal format too: 16 from 0x10F0 ends at 0x10FF.
    rule.Size = 16;
    EXPECT_EQ(SerialField(rule, TSerialRule::EEPROM), (TAddressRange{0x10F0, 0x10FF}));
    EXPECT_EQ(SerialField(rule, TSerialRule::Flash), std::nullopt);
    EXPECT_EQ(SerialField(std::nullopt, TSerialRule::Flash), std::nullopt);
}

// What the serial's field lies over: a gap the image leaves 0xFF is fine; the vectors and bytes
// the image sets are refused, with their addresses.
TEST(MapText, SaysWhatTheSerialLiesOver)
{
    // 0xE0FF: AA, 0xE100: 55, 0xE101: FF, 0xE102: FF; the reset vector 0xFFFE: E0 00.
    const TMemoryImage image = ParseImage("S107E0FFAA55FFFF1C\nS105FFFEE0001D\n", "blink.s19");
    // An FF stored in the image counts as left free: of the four bytes from 0xE0FF only AA and 55
    // are refused. The vectors are refused even where the image sets nothing, as at 0xFFE0.
    const struct {
        std::uint32_t first, last;
        const char *line;
    } cases[] = {
        {0xE101, 0xE102,
         "0xE101\u20130xE102, serial number, 2 bytes, over 2 bytes the image leaves "
         "0xFF for it"},
        {0xE103, 0xE104, "0xE103\u20130xE104, serial number, 2 bytes"},
        {0xE0FF, 0xE102,
         "0xE0FF\u20130xE102, serial number, 4 bytes, over 2 bytes the image sets "
         "at 0xE0FF\u20130xE100: refused"},
        {0xFFFE, 0xFFFF,
         "0xFFFE\u20130xFFFF, serial number, 2 bytes, over the interrupt vectors "
         "at 0xFFFE\u20130xFFFF, over 2 bytes the image sets at "
         "0xFFFE\u20130xFFFF: refused"},
        {0xFFE0, 0xFFE1,
         "0xFFE0\u20130xFFE1, serial number, 2 bytes, over the interrupt vectors "
         "at 0xFFE0\u20130xFFE1: refused"},
    };
    for (const auto &c : cases) {
        const TAddressRange field{c.first, c.last};
        const std::string text = MapText(image, "blink.s19", Flash(0x2000), field);
        // The line ends on both sides make this match a whole line, so extra words after the
        // expected text fail.
        EXPECT_NE(text.find("\n  " + std::string(c.line) + "\n"), std::string::npos) << text;
        // The expected line decides the flag: Harmful must be true exactly where the text says
        // refused.
        EXPECT_EQ(SerialOverlap(&image, Flash(0x2000), field).Harmful(),
                  std::string(c.line).find("refused") != std::string::npos)
            << c.line;
    }
}

} // namespace
