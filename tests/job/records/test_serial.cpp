#include "formats/catalogue.h"
#include "job/profile.h"
#include "job/records/serial.h"
#include "job/serial_staging.h"
#include "platform/ini.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

namespace
{

TIniFile SerialIni(const std::string &keys)
{
    static int count = 0;
    static TTempDir dir;
    const std::string path = dir / ("serial" + std::to_string(++count) + ".zvp");
    WriteBytes(path, "[Details]\r\nDeviceName=ST7FLITE39F2\r\n[Serial]\r\n" + keys);
    return TIniFile(path);
}

const std::string Good = "Memory=EEPROM\r\nAddress=0x1000\r\nFormat=BE\r\nSize=2\r\nStart=4660\r\n";

TEST(Serial, EncodesEachFormat)
{
    struct Case {
        TSerialRule::TFormat Format;
        unsigned Size;
        std::uint64_t Value;
        std::vector<std::uint8_t> Bytes;
        std::string Text;
    };
    const Case cases[] = {
        {TSerialRule::BE, 2, 4660, {0x12, 0x34}, "12 34"},
        {TSerialRule::LE, 2, 4660, {0x34, 0x12}, "34 12"},
        {TSerialRule::LE, 4, 0xDEADBEEF, {0xEF, 0xBE, 0xAD, 0xDE}, "EF BE AD DE"},
        {TSerialRule::BE, 1, 255, {0xFF}, "FF"},
        {TSerialRule::BCD, 3, 1234, {0x00, 0x12, 0x34}, "00 12 34"},
        {TSerialRule::BCD, 1, 99, {0x99}, "99"},
        {TSerialRule::DEC, 6, 1234, {'0', '0', '1', '2', '3', '4'}, "001234"},
        {TSerialRule::HEX, 4, 0xAB, {'0', '0', 'A', 'B'}, "00AB"},
        {TSerialRule::HEX, 1, 15, {'F'}, "F"},
    };
    for (const Case &c : cases) {
        TSerialRule rule;
        rule.Format = c.Format;
        rule.Size = c.Size;
        EXPECT_EQ(EncodeSerial(rule, c.Value), c.Bytes) << c.Text;
        EXPECT_EQ(SerialBytesText(rule, c.Value), c.Text);
    }
}

TEST(Serial, CapacityFollowsFormatAndSize)
{
    const std::pair<std::string, std::uint64_t> cases[] = {
        {"Format=BE\r\nSize=1", 255},          {"Format=LE\r\nSize=4", 0xFFFFFFFF},
        {"Format=BCD\r\nSize=2", 9999},        {"Format=DEC\r\nSize=16", 9999999999999999},
        {"Format=HEX\r\nSize=16", UINT64_MAX},
    };
    for (const auto &[keys, capacity] : cases) {
        const auto rule = ReadSerialRule(
            SerialIni("Memory=Flash\r\nAddress=0xE100\r\n" + keys + "\r\nStart=0\r\n"));
        ASSERT_TRUE(rule) << keys;
        EXPECT_EQ(SerialCapacity(*rule), capacity) << keys;
        EXPECT_EQ(LastSerial(*rule), capacity) << keys;
    }
}

TEST(Serial, ReadsEveryKeyAndDefaults)
{
    auto rule = ReadSerialRule(SerialIni(Good));
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->Memory, TSerialRule::EEPROM);
    EXPECT_EQ(rule->Address, 0x1000u);
    EXPECT_EQ(rule->Start, 4660u);
    EXPECT_EQ(rule->Step, 1u);
    EXPECT_FALSE(rule->Last);
    EXPECT_EQ(rule->OnFailure, TSerialRule::Reuse);

    rule = ReadSerialRule(SerialIni("memory=flash\r\nADDRESS=57600\r\nFormat=dec\r\nSize=6\r\n"
                                    "Start=1\r\nStep=0x10\r\nLast=999999\r\nOnFailure=burn\r\n"));
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->Memory, TSerialRule::Flash);
    EXPECT_EQ(rule->Address, 0xE100u);
    EXPECT_EQ(rule->Format, TSerialRule::DEC);
    EXPECT_EQ(rule->Step, 16u);
    EXPECT_EQ(rule->Last, 999999u);
    EXPECT_EQ(rule->OnFailure, TSerialRule::Burn);

    TTempDir dir;
    WriteBytes(dir / "plain.zvp", "[Details]\r\nDeviceName=X\r\n");
    EXPECT_FALSE(ReadSerialRule(TIniFile(dir / "plain.zvp")));
}

// Each hostile section is refused naming the key at fault, never taken in part.
TEST(Serial, RefusesHostileSectionsNamingTheKey)
{
    const std::pair<std::string, std::string> cases[] = {
        {"Memory=RAM\r\nAddress=0\r\nFormat=BE\r\nSize=2\r\nStart=1\r\n", "Memory"},
        {"Format=BE\r\nSize=2\r\nStart=1\r\n", "Memory"},
        {"Memory=Flash\r\nAddress=0x10000\r\nFormat=BE\r\nSize=2\r\nStart=1\r\n", "Address"},
        {"Memory=Flash\r\nAddress=-1\r\nFormat=BE\r\nSize=2\r\nStart=1\r\n", "Address"},
        {"Memory=Flash\r\nAddress=0xE1G0\r\nFormat=BE\r\nSize=2\r\nStart=1\r\n", "Address"},
        {"Memory=Flash\r\nAddress=0xE100\r\nFormat=BIN\r\nSize=2\r\nStart=1\r\n", "Format"},
        {"Memory=Flash\r\nAddress=0xE100\r\nFormat=BE\r\nSize=0\r\nStart=1\r\n", "Size"},
        {"Memory=Flash\r\nAddress=0xE100\r\nFormat=BE\r\nSize=9\r\nStart=1\r\n", "Size"},
        {"Memory=Flash\r\nAddress=0xE100\r\nFormat=BCD\r\nSize=5\r\nStart=1\r\n", "Size"},
        {"Memory=Flash\r\nAddress=0xE100\r\nFormat=DEC\r\nSize=17\r\nStart=1\r\n", "Size"},
        {"Memory=Flash\r\nAddress=0xE100\r\nFormat=BE\r\nSize=two\r\nStart=1\r\n", "Size"},
        {"Memory=Flash\r\nAddress=0xE100\r\nFormat=BE\r\nSize=1\r\nStart=256\r\n", "Start"},
        {"Memory=Flash\r\nAddress=0xE100\r\nFormat=BE\r\nSize=2\r\nStart=abc\r\n", "Start"},
        {"Memory=Flash\r\nAddress=0xE100\r\nFormat=BE\r\nSize=2\r\nStart=+5\r\n", "Start"},
        {"Memory=Flash\r\nAddress=0xE100\r\nFormat=HEX\r\nSize=16\r\n"
         "Start=99999999999999999999999\r\n",
         "Start"},
        {"Memory=Flash\r\nAddress=0xE100\r\nFormat=BE\r\nSize=2\r\n", "Start"},
        {"Memory=Flash\r\nAddress=0xE100\r\nFormat=BE\r\nSize=2\r\nStart=1\r\nStep=0\r\n", "Step"},
        {"Memory=Flash\r\nAddress=0xE100\r\nFormat=BE\r\nSize=2\r\nStart=10\r\nLast=9\r\n", "Last"},
        {"Memory=Flash\r\nAddress=0xE100\r\nFormat=BE\r\nSize=2\r\nStart=1\r\nLast=65536\r\n",
         "Last"},
        {"Memory=Flash\r\nAddress=0xE100\r\nFormat=BE\r\nSize=2\r\nStart=1\r\nOnFailure=Keep\r\n",
         "OnFailure"},
        {"Memory=Flash\r\nAddress=0xE100\r\nFormat=BE\r\nSize=2\r\nStart=1\r\n"
         "Sequence=board 1\r\n",
         "Sequence"},
        {"Memory=Flash\r\nAddress=0xE100\r\nFormat=BE\r\nSize=2\r\nStart=1\r\n"
         "Sequence=../other\r\n",
         "Sequence"},
        {"Memory=Flash\r\nAddress=0xE100\r\nFormat=BE\r\nSize=2\r\nStart=1\r\n"
         "Store=/srv/line/records.db\r\nDatabase=line\r\n",
         "Store"},
    };
    for (const auto &[keys, key] : cases) {
        try {
            ReadSerialRule(SerialIni(keys));
            ADD_FAILURE() << "taken: " << keys;
        } catch (const TSerialError &error) {
            EXPECT_EQ(error.Key(), key) << keys;
            EXPECT_NE(std::string(error.what()).find(key), std::string::npos) << error.what();
        }
    }
}

TEST(Serial, FieldMustLieInsideItsMemory)
{
    TDeviceArea eeprom{"EEPROM", "EEPROMSize", "ST7FLITE39F2", true, {0x1000, 0x10FF}, ""};
    TSerialRule rule;
    rule.Address = 0x10FE;
    rule.Size = 2;
    EXPECT_NO_THROW(CheckSerialPlace(rule, eeprom));
    for (const std::uint32_t address : {0x10FFu, 0x0FFFu, 0xE000u}) {
        rule.Address = address;
        try {
            CheckSerialPlace(rule, eeprom);
            ADD_FAILURE() << address;
        } catch (const TSerialError &error) {
            EXPECT_EQ(error.Key(), "Address");
        }
    }
    eeprom.Known = false;
    rule.Address = 0x1000;
    EXPECT_THROW(CheckSerialPlace(rule, eeprom), TSerialError);
}

// Saving writes the rule back, and saving over a profile keeps a [Serial] the job has.
TEST(Serial, ProfileKeepsTheSection)
{
    TTempDir dir;
    const std::string path = dir / "job.zvp";
    WriteBytes(path, "[Details]\r\nDeviceName=ST7FLITE39F2\r\nFlashFile=a.s19\r\nEEPROMFile=\r\n"
                     "OptionBytes=64749\r\n[Serial]\r\n" +
                         Good + "Last=5000\r\nOnFailure=Burn\r\n");
    TParams params;
    ASSERT_TRUE(LoadProfile(path, params));
    ASSERT_TRUE(params.Serial);
    params.FlashFile = "b.s19";
    SaveProfile(path, params);
    SaveProfile(dir / "copy.zvp", params);
    for (const std::string &saved : {path, dir / "copy.zvp"}) {
        TParams again;
        ASSERT_TRUE(LoadProfile(saved, again));
        EXPECT_EQ(again.FlashFile, "b.s19");
        ASSERT_TRUE(again.Serial) << saved;
        EXPECT_TRUE(*again.Serial == *params.Serial) << saved;
    }
}

// Unticked and saved, the job leaves no rule behind for uploads to follow; the file's other
// sections and keys stay. Its sequence and store go with the rule wherever it is saved.
TEST(Serial, SavingWithoutARuleRemovesTheSection)
{
    TTempDir dir;
    const std::string path = dir / "job.zvp";
    WriteBytes(path, "; mine\r\n[Details]\r\nDeviceName=ST7FLITE39F2\r\nFlashFile=a.s19\r\n"
                     "EEPROMFile=\r\nOptionBytes=64749\r\nComment=kept\r\n[Serial]\r\n" +
                         Good +
                         "Sequence=board-3f9a2c\r\nStore=line.db\r\n[Other]\r\nNote=kept\r\n");
    TParams params;
    ASSERT_TRUE(LoadProfile(path, params));
    ASSERT_TRUE(params.Serial);
    EXPECT_EQ(params.Serial->Sequence, "board-3f9a2c");
    EXPECT_EQ(params.Serial->Store, "line.db");
    SaveProfile(dir / "saved-as.zvp", params);
    TParams copy;
    ASSERT_TRUE(LoadProfile(dir / "saved-as.zvp", copy));
    EXPECT_TRUE(copy.Serial && *copy.Serial == *params.Serial);

    params.Serial.reset();
    SaveProfile(path, params);
    EXPECT_EQ(ReadBytes(path), "; mine\r\n[Details]\r\nDeviceName=ST7FLITE39F2\r\nFlashFile=a.s19"
                               "\r\nEEPROMFile=\r\nOptionBytes=64749\r\nComment=kept\r\n"
                               "[Other]\r\nNote=kept\r\n");
    TParams again;
    ASSERT_TRUE(LoadProfile(path, again));
    EXPECT_FALSE(again.Serial);
}

// The serial goes over image bytes or where the image has none; the S-records written read
// back to the same memory.
TEST(Serial, StagedImageHoldsTheSerial)
{
    TMemoryImage image = ParseImage("S1070100AABBCCDDE9\r\nS9030000FC\r\n", "a.s19");
    const TMemoryImage serialised = WithSerial(image, {TSerialRule::Flash, 0x0102, {1, 2, 3}});
    const std::vector<std::uint8_t> expected = {0xAA, 0xBB, 1, 2, 3};
    EXPECT_EQ(ImageBytes(serialised, {0x0100, 0x0104}), expected);
    const TMemoryImage again = ParseImage(SRecordText(serialised), "staged");
    EXPECT_EQ(ImageBytes(again, {0x0100, 0x0104}), expected);

    const TMemoryImage far = WithSerial(TMemoryImage(), {TSerialRule::Flash, 0x12345, {7}});
    EXPECT_EQ(ImageBytes(ParseImage(SRecordText(far), "far"), {0x12345, 0x12345}),
              std::vector<std::uint8_t>{7});
}

} // namespace
