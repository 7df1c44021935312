/*
 * Feeds short S-record and Intel HEX texts to ParseImage and compares the segments, or the exact
 * error text, with a table. Parsed images then go to CheckImageFits, which must name the first
 * bytes outside a device's range, to ImageBytes, which cuts out a window, and through SRecordText
 * back into ParseImage. The table texts carry real checksums, so changing a byte in one means
 * working out its checksum again.
 */
#include "formats/image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

struct TGoodCase {
    // googletest builds the test's name from this, so it must be unique within its table and use
    // only letters, digits and underscores.
    const char *Name;
    const char *Text;
    TImageFormat Format;
    // In ascending order of address, whatever the order of the records in Text, because the test
    // compares by index.
    std::vector<TImageSegment> Segments;
};

// googletest finds this overload through the type's namespace; without it a failing case would be
// shown as raw bytes.
void PrintTo(const TGoodCase &c, std::ostream *os)
{
    *os << c.Name;
}

class ParseGood : public testing::TestWithParam<TGoodCase>
{
};

TEST_P(ParseGood, GivesTheMemoryContents)
{
    const TGoodCase &c = GetParam();
    const TMemoryImage image = ParseImage(c.Text, "t.hex");
    EXPECT_EQ(image.Format, c.Format);
    // Stops here on a different count, as the loop below could otherwise index past the end of
    // image.Segments.
    ASSERT_EQ(image.Segments.size(), c.Segments.size());
    for (std::size_t i = 0; i < c.Segments.size(); ++i) {
        EXPECT_EQ(image.Segments[i].Address, c.Segments[i].Address) << "segment " << i;
        EXPECT_EQ(image.Segments[i].Data, c.Segments[i].Data) << "segment " << i;
    }
}

// The count byte of an S-record covers address, data and checksum: 06 is 2 + 3 + 1 for three bytes
// at 0x8000. In the segment case 1000 gives base 0x10000; AA lands at offset FFFF, 0x1FFFF, and BB
// wraps to offset 0, 0x10000, so one record yields two segments. In the overlap case 0x8003 and
// 0x8004 are written twice, which is allowed because the values agree.
INSTANTIATE_TEST_SUITE_P(
    Images, ParseGood,
    testing::Values(
        TGoodCase{"SRecordWithHeaderCountAndEnd",
                  "S00600004844521B\r\nS106800001020373\r\nS5030001FB\r\nS90380007C\r\n",
                  TImageFormat::SRecord,
                  {{0x8000, {1, 2, 3}}}},
        TGoodCase{"SRecordAddressWidths",
                  "S1058000aabb15\nS206018000030471\nS307010203040506E3\n",
                  TImageFormat::SRecord,
                  {{0x8000, {0xAA, 0xBB}}, {0x18000, {3, 4}}, {0x1020304, {5, 6}}}},
        TGoodCase{"IntelLinearAndStart",
                  ":020000040001F9\n:02000000AABB99\n:0400000500010000F6\n:00000001FF\n",
                  TImageFormat::IntelHex,
                  {{0x10000, {0xAA, 0xBB}}}},
        TGoodCase{"IntelSegmentWrapsWithinItsSegment",
                  ":020000021000EC\n:02FFFF00AABB9B\n:0400000300001000E9\n:00000001FF\n",
                  TImageFormat::IntelHex,
                  {{0x10000, {0xBB}}, {0x1FFFF, {0xAA}}}},
        TGoodCase{"OutOfOrderAndAgreeingOverlapsMerge",
                  ":0280040005066F\n:048000000102030472\n:02800300040572\n\n:00000001ff\n",
                  TImageFormat::IntelHex,
                  {{0x8000, {1, 2, 3, 4, 5, 6}}}},
        TGoodCase{
            "GoingBackAfterAnAscendingRunMerges",
            ":0280000001027B\n:02800200030475\n:0280040005066F\n:02800100020378\n:00000001FF\n",
            TImageFormat::IntelHex,
            {{0x8000, {1, 2, 3, 4, 5, 6}}}}),
    [](const testing::TestParamInfo<TGoodCase> &info) { return info.param.Name; });

struct TBadCase {
    const char *Name;
    const char *Text;
    const char *Message;
};

void PrintTo(const TBadCase &c, std::ostream *os)
{
    *os << c.Name;
}

class ParseBad : public testing::TestWithParam<TBadCase>
{
};

TEST_P(ParseBad, NamesFileLineAndFault)
{
    try {
        ParseImage(GetParam().Text, "t.hex");
        // FAIL records the failure and returns; by default it does not throw, so the handler below
        // is not entered.
        FAIL() << "no error";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), GetParam().Message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Images, ParseBad,
    testing::Values(
        TBadCase{"SBadChecksum", "S1058000AABB16\n", "t.hex, line 1: checksum 0x16, expected 0x15"},
        TBadCase{"SBadLength", "S00600004844521B\nS1068000AABB15\n",
                 "t.hex, line 2: record length 0x06 does not match its 5 bytes"},
        TBadCase{"SBadHex", "S1058000AXBB15\n", "t.hex, line 1: bad hex digit 'X' in column 10"},
        TBadCase{"SOddDigits", "S1058000AABB150\n", "t.hex, line 1: odd number of hex digits"},
        TBadCase{"SUnknownType", "S4058000AABB15\n", "t.hex, line 1: unknown record type S4"},
        TBadCase{"TextStartingWithS", "Sample text\n", "t.hex, line 1: not an S-record line"},
        TBadCase{"SCountWrong", "S1058000AABB15\nS5030002FA\n",
                 "t.hex, line 2: record count 2 does not match the 1 data records before it"},
        TBadCase{"SThenIntel", "S1058000AABB15\n:00000001FF\n",
                 "t.hex, line 2: not an S-record line"},
        TBadCase{"IntelBadChecksum", ":02800000AABB00\n:00000001FF\n",
                 "t.hex, line 1: checksum 0x00, expected 0x19"},
        TBadCase{"IntelBadLength", ":03800000AABB19\n:00000001FF\n",
                 "t.hex, line 1: record length 0x03 does not match its 2 data bytes"},
        TBadCase{"IntelUnknownType", ":00000006FA\n", "t.hex, line 1: unknown record type 0x06"},
        TBadCase{"IntelShortExtension", ":0100000401FA\n",
                 "t.hex, line 1: record type 0x04 needs 2 data bytes, not 1"},
        TBadCase{"IntelNoEnd", ":02800000AABB19\n",
                 "t.hex, line 1: no end record (type 01); is the file cut short?"},
        TBadCase{"IntelAfterEnd", ":00000001FF\n:02800000AABB19\n",
                 "t.hex, line 2: text after the end record"},
        TBadCase{"OverlapDisagrees", ":02800100AABB18\n:02800000CCDDD5\n:00000001FF\n",
                 "t.hex, line 2: data for 0x8001 differs from line 1"},
        TBadCase{
            "GoingBackAfterAnAscendingRunDisagrees",
            ":0280000001027B\n:02800200030475\n:0280040005066F\n:02800300AA05CC\n:00000001FF\n",
            "t.hex, line 4: data for 0x8003 differs from line 2"},
        TBadCase{"NeitherFormat",
                 "\n\x7F"
                 "ELF\n",
                 "t.hex, line 2: neither an S-record nor an Intel HEX file"},
        TBadCase{"Empty", "\r\n\r\n", "t.hex: the file is empty"}),
    [](const testing::TestParamInfo<TBadCase> &info) { return info.param.Name; });

struct TFitCase {
    const char *Name;
    const char *Text;
    std::uint32_t First, Last;
    const char *Message; // empty: the image fits
};

void PrintTo(const TFitCase &c, std::ostream *os)
{
    *os << c.Name;
}

class CheckFits : public testing::TestWithParam<TFitCase>
{
};

TEST_P(CheckFits, NamesTheFirstRunOutsideAndItsLine)
{
    const TFitCase &c = GetParam();
    TDeviceArea area;
    area.Memory = "flash";
    area.Device = "ST72F324J6";
    area.Known = true;
    area.Range = {c.First, c.Last};
    // Parsed outside the try block, so that a fault in the case's own text is not taken for the
    // result of the fit check.
    const TMemoryImage image = ParseImage(c.Text, "t.hex");
    try {
        CheckImageFits(image, "t.hex", area);
        // Reached only when nothing was thrown; a row that expects a message then fails and shows
        // it.
        EXPECT_STREQ("", c.Message);
    } catch (const TImageError &e) {
        EXPECT_STREQ(e.what(), c.Message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Images, CheckFits,
    testing::Values(
        TFitCase{"FirstAndLastByteOfTheArea", ":01800000116E\n:01FFFF0022DF\n:00000001FF\n", 0x8000,
                 0xFFFF, ""},
        TFitCase{"BelowTheFlash", "S1060100AABBCCC7\nS1048000AAD1\n", 0x8000, 0xFFFF,
                 "t.hex, line 1: 3 bytes at 0x0100\u20130x0102 lie outside the flash of "
                 "ST72F324J6 (0x8000\u20130xFFFF)"},
        TFitCase{"RunAcrossRecordsBeforeTheStart", ":01800000116E\n:027FFE00AABB1C\n:00000001FF\n",
                 0x8000, 0xFFFF,
                 "t.hex, line 2: 2 bytes at 0x7FFE\u20130x7FFF lie outside the flash of "
                 "ST72F324J6 (0x8000\u20130xFFFF)"},
        TFitCase{"OneBytePastTheEnd", ":03107E0001020369\n:00000001FF\n", 0x1000, 0x107F,
                 "t.hex, line 1: 1 byte at 0x1080 lies outside the flash of ST72F324J6 "
                 "(0x1000\u20130x107F)"},
        TFitCase{"InsideARunOfEqualRecords",
                 ":108000001111111111111111111111111111111160\n"
                 ":108010002222222222222222222222222222222240\n"
                 ":108020003333333333333333333333333333333320\n"
                 ":108030004444444444444444444444444444444400\n:00000001FF\n",
                 0x8000, 0x801F,
                 "t.hex, line 3: 32 bytes at 0x8020\u20130x803F lie outside the flash of "
                 "ST72F324J6 (0x8000\u20130x801F)"},
        TFitCase{"RecordsALineApartAreNoRun", ":0280000001027B\n\n:02800200030475\n:00000001FF\n",
                 0x8000, 0x8001,
                 "t.hex, line 3: 2 bytes at 0x8002\u20130x8003 lie outside the flash of "
                 "ST72F324J6 (0x8000\u20130x8001)"},
        TFitCase{"NoData", "S00600004844521B\nS9030000FC\n", 0x8000, 0xFFFF,
                 "t.hex: no data to program"}),
    [](const testing::TestParamInfo<TFitCase> &info) { return info.param.Name; });

TEST(ImageBytes, FillsUnusedWithFFAndCropsToTheRange)
{
    const TMemoryImage image = ParseImage(":048000000102030472\n:00000001FF\n", "t.hex");
    // The window starts 2 bytes before the image, which gives FF FF, and ends at 0x8001, which
    // drops 3 and 4.
    EXPECT_EQ(ImageBytes(image, {0x7FFE, 0x8001}), (std::vector<std::uint8_t>{0xFF, 0xFF, 1, 2}));
    EXPECT_EQ(image.ByteCount(), 4u);
    // Taking the image over gives the same bytes, whether its one segment is the whole range
    // or not.
    EXPECT_EQ(ImageBytes(TMemoryImage(image), {0x8000, 0x8003}),
              (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(ImageBytes(TMemoryImage(image), {0x8001, 0x8004}),
              (std::vector<std::uint8_t>{2, 3, 4, 0xFF}));
}

// Written S-records read back to the same memory, whatever the address width and however a
// segment falls into records, and the text ends with the last record's line end.
TEST(SRecordText, ReadsBackToTheSameMemory)
{
    // With 0xFF00 the last segment runs from 0xFFC2 to 0x10007, past the end of 16-bit addresses;
    // the larger bases need 24 and 32 bits.
    for (const std::uint32_t base : {0x0000u, 0xFF00u, 0x123456u, 0x12345678u}) {
        TMemoryImage image;
        for (const std::size_t size : {1u, 31u, 32u, 33u, 70u}) {
            // Starting at twice the bytes so far leaves a gap as long as the previous segment: the
            // offsets are 0, 2, 64, 128 and 194. Segments that touched would be merged on reading,
            // and the counts would differ.
            TImageSegment segment{base + std::uint32_t(image.ByteCount() * 2), {}};
            // 37 is odd, so no value repeats within 256 bytes and a swapped pair shows up.
            for (std::size_t i = 0; i < size; ++i)
                segment.Data.push_back(std::uint8_t(i * 37 + size));
            image.Segments.push_back(segment);
        }
        const std::string text = SRecordText(image);
        ASSERT_GE(text.size(), 2u);
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << std::hex << base;
        EXPECT_EQ(text.find('\0'), std::string::npos) << std::hex << base;
        const TMemoryImage again = ParseImage(text, "staged");
        ASSERT_EQ(again.Segments.size(), image.Segments.size()) << std::hex << base;
        for (std::size_t i = 0; i < image.Segments.size(); ++i) {
            EXPECT_EQ(again.Segments[i].Address, image.Segments[i].Address);
            EXPECT_EQ(again.Segments[i].Data, image.Segments[i].Data);
        }
    }
}

} // namespace
