/*
 * Checks that building the loader's command line also copies the chosen images to fixed names in
 * the loader's folder and echoes the line to zvparam.txt in the working directory. The fixture
 * keeps the loader's folder, the working directory and the image source apart, so a file written
 * to or read from the wrong place is noticed. It fills the output files with marker text first,
 * which lets a test tell a replaced file from an untouched one. Refusals go through a shared
 * helper that also checks that settings and echo file are unchanged.
 */
#include "formats/image.h"
#include "job/loader_command.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

namespace
{

// Holds a header and an end record but no data, which is enough here: without a serial the image
// is staged byte for byte.
const std::string FlashImage = "S00F000068656C6C6F202020202000003C\r\nS9030000FC\r\n";
const std::string EEPROMImage = ":0400000001020304F2\r\n:00000001FF\r\n";
// Left under the staged names before each test; finding it afterwards proves that nothing was
// staged there.
const std::string Stale = "S1 stale image of an earlier job\r\n";

// The loader's folder, the working directory and the folder the user chose the images from.
class LoaderCommand : public testing::Test
{
  protected:
    void SetUp() override
    {
        WriteBytes(Source / "blink.s19", FlashImage);
        WriteBytes(Source / "data.hex", EEPROMImage);
        WriteBytes(Program / "zv_flash.hex", Stale);
        WriteBytes(Program / "zv_eeprom.hex", Stale);
        // Longer than the command lines built here, so an echo that failed to truncate the file
        // would leave a tail of x behind.
        WriteBytes(Work / "zvparam.txt", std::string(1000, 'x'));
        Params.DeviceName = "ST7FLITE09";
        Params.FlashFile = Source / "blink.s19";
        Params.Oscillator = 1; // "Internal RC", as the option window starts
    }

    std::string ProgramDir() const { return Program.Path() + "/"; }

    // Relies on the echo file still holding the text from SetUp, so call it before any build that
    // succeeds in the same test. Calling it several times is fine, as a refusal leaves that text
    // in place.
    void ExpectRefused(const std::string &message)
    {
        const TParams before = Params;
        try {
            BuildLoaderCommand(Params, Port, ProgramDir());
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error &e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
        EXPECT_EQ(Params.FlashFile, before.FlashFile);
        EXPECT_EQ(Params.EEPROMFile, before.EEPROMFile);
        EXPECT_EQ(ReadBytes(Work / "zvparam.txt"), std::string(1000, 'x'))
            << "the loader must not run";
    }

    TTempDir Program, Work, Source;
    // Declared after Work because it is initialised from that folder's path; members are destroyed
    // in reverse, so it also goes before the folder does.
    TWorkingDir InWork{Work.Path()};
    TParams Params;
    TPortTiming Port;
};

// One set of port settings and the exact line they must give. The error on-time is sent times 4 as
// the last byte of RAW=0F01 (1 gives 04, 63 gives FC), the reset delay times 3 as the last byte of
// RAW=1101 (25 gives 4B, 85 gives FF).
struct CommandCase {
    const char *Name;
    int PortIndex;
    int ErrorOnTime;
    int ResetDelay;
    bool WithEEPROM;
    const char *Device;
    const char *Expected;
};

class LoaderCommandLines : public LoaderCommand, public testing::WithParamInterface<CommandCase>
{
};

TEST_P(LoaderCommandLines, ComposesStagesAndEchoes)
{
    const CommandCase &c = GetParam();
    Port.PortIndex = c.PortIndex;
    Port.ErrorOnTime = c.ErrorOnTime;
    Port.ResetDelay = c.ResetDelay;
    Params.DeviceName = c.Device;
    if (c.WithEEPROM)
        Params.EEPROMFile = Source / "data.hex";

    EXPECT_EQ(BuildLoaderCommand(Params, Port, ProgramDir()), c.Expected);
    EXPECT_EQ(ReadBytes(Work / "zvparam.txt"), std::string(c.Expected) + "\r\n");
    EXPECT_EQ(ReadBytes(Program / "zv_flash.hex"), FlashImage);
    // With no EEPROM image chosen, an older staged one is neither deleted nor overwritten; it is
    // kept from the loader by leaving EFILE out of the line.
    EXPECT_EQ(ReadBytes(Program / "zv_eeprom.hex"), c.WithEEPROM ? EEPROMImage : Stale);
}

// DeviceNameUnquoted pins that the name goes into the line exactly as given, spaces and quotes
// included.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoaderCommandLines,
    testing::Values(
        CommandCase{"Lpt3Defaults", 2, 1, 25, false, "ST7FLITE09",
                    "ZVSEND  LPT=02 HVER=01 SVER=24 INTERNALE2 BOOTBLOCK=06 STFIX DEVICE=ST7FLITE09"
                    " FFILE=zv_flash.hex RAW=050300FCED RAW=11014B RAW=0F0104 RAW=0D041004FF00"},
        CommandCase{"Lpt1WithEEPROM", 0, 1, 25, true, "ST7FLITE09",
                    "ZVSEND  LPT=00 HVER=01 SVER=24 INTERNALE2 BOOTBLOCK=06 STFIX DEVICE=ST7FLITE09"
                    " FFILE=zv_flash.hex EFILE=zv_eeprom.hex RAW=050300FCED RAW=11014B RAW=0F0104 "
                    "RAW=0D041004FF00"},
        CommandCase{"ErrorOnTime0", 1, 0, 25, false, "D",
                    "ZVSEND  LPT=01 HVER=01 SVER=24 INTERNALE2 BOOTBLOCK=06 STFIX DEVICE=D"
                    " FFILE=zv_flash.hex RAW=050300FCED RAW=11014B RAW=0F0100 RAW=0D041004FF00"},
        CommandCase{"ErrorOnTime63", 1, 63, 25, false, "D",
                    "ZVSEND  LPT=01 HVER=01 SVER=24 INTERNALE2 BOOTBLOCK=06 STFIX DEVICE=D"
                    " FFILE=zv_flash.hex RAW=050300FCED RAW=11014B RAW=0F01FC RAW=0D041004FF00"},
        CommandCase{"ResetDelay85", 1, 1, 85, false, "D",
                    "ZVSEND  LPT=01 HVER=01 SVER=24 INTERNALE2 BOOTBLOCK=06 STFIX DEVICE=D"
                    " FFILE=zv_flash.hex RAW=050300FCED RAW=1101FF RAW=0F0104 RAW=0D041004FF00"},
        CommandCase{"ResetDelay2", 1, 1, 2, false, "D",
                    "ZVSEND  LPT=01 HVER=01 SVER=24 INTERNALE2 BOOTBLOCK=06 STFIX DEVICE=D"
                    " FFILE=zv_flash.hex RAW=050300FCED RAW=110106 RAW=0F0104 RAW=0D041004FF00"},
        CommandCase{"DeviceNameUnquoted", 0, 1, 25, false, "ST7 LITE \"09\" $(x);&",
                    "ZVSEND  LPT=00 HVER=01 SVER=24 INTERNALE2 BOOTBLOCK=06 STFIX DEVICE=ST7 LITE "
                    "\"09\" $(x);&"
                    " FFILE=zv_flash.hex RAW=050300FCED RAW=11014B RAW=0F0104 RAW=0D041004FF00"}),
    [](const testing::TestParamInfo<CommandCase> &info) { return info.param.Name; });

TEST_F(LoaderCommand, OptionWordFromTheSettings)
{
    Params.PortCInterrupt = 1;
    Params.ReadOutProtection = 1;
    Params.ClockFilter = 1;
    Params.ResetOnHalt = 1;
    Params.HardwareWatchdog = 1;
    Params.Oscillator = 6;
    Params.LowVoltageDetect = 3;
    // The settings end up in the last four hex digits: FCED with the fixture's own values, FF02
    // with these. The spaces in the pattern make it match the whole argument.
    EXPECT_NE(BuildLoaderCommand(Params, Port, ProgramDir()).find(" RAW=050300FF02 "),
              std::string::npos);
}

TEST_F(LoaderCommand, SettingsKeepTheChosenImagesAndASecondBuildStagesThemAgain)
{
    // The loader's folder is the working directory, as when the wizard starts from its own folder.
    TWorkingDir inProgram(Program.Path());
    Params.EEPROMFile = Source / "data.hex";
    const TParams chosen = Params;
    const std::string first = BuildLoaderCommand(Params, Port, ProgramDir());
    EXPECT_EQ(Params.FlashFile, chosen.FlashFile);
    EXPECT_EQ(Params.EEPROMFile, chosen.EEPROMFile);
    EXPECT_NE(first.find(" FFILE=zv_flash.hex EFILE=zv_eeprom.hex "), std::string::npos);

    // The image was rebuilt since: the next upload must send the new one.
    const std::string rebuilt = ":02000000AABB99\r\n:00000001FF\r\n";
    WriteBytes(Source / "blink.s19", rebuilt);
    // The line depends on the settings and not on what the images contain, so it stays the same
    // while the staged copy changes.
    EXPECT_EQ(BuildLoaderCommand(Params, Port, ProgramDir()), first);
    EXPECT_EQ(ReadBytes(Program / "zv_flash.hex"), rebuilt);
    EXPECT_EQ(ReadBytes(Program / "zv_eeprom.hex"), EEPROMImage);
    EXPECT_EQ(ReadBytes(Program / "zvparam.txt"), first + "\r\n");
}

TEST_F(LoaderCommand, StagedNamesFromAnOldProfileMeanTheStagedFiles)
{
    // Profiles saved after an upload by earlier versions hold the staged names.
    WriteBytes(Program / "zv_flash.hex", FlashImage);
    WriteBytes(Program / "zv_eeprom.hex", EEPROMImage);
    // A bare name would normally be looked up in the working directory, which has no such file
    // here. These two names stand for the files in the loader's folder, which are source and
    // target at once and must keep their contents.
    Params.FlashFile = "zv_flash.hex";
    Params.EEPROMFile = "zv_eeprom.hex";
    const std::string line = BuildLoaderCommand(Params, Port, ProgramDir());
    EXPECT_NE(line.find(" FFILE=zv_flash.hex EFILE=zv_eeprom.hex "), std::string::npos);
    EXPECT_EQ(ReadBytes(Program / "zv_flash.hex"), FlashImage);
    EXPECT_EQ(ReadBytes(Program / "zv_eeprom.hex"), EEPROMImage);
    EXPECT_EQ(Params.FlashFile, "zv_flash.hex");
}

// The memory that takes the board's serial is staged once, from the chosen image or from the
// staged file an old profile names, with the number in; the chosen image stays as it is and no
// temporary file is left beside the staged ones.
TEST_F(LoaderCommand, SerialIsStagedWithItsImage)
{
    const std::string image = "S1070100AABBCCDDE9\r\nS9030000FC\r\n";
    // Both ends of the range are included, so 0x0100 to 0x0105 gives six bytes: the image's four
    // and the two of the serial right behind them.
    const auto staged = [&](const char *name, const TAddressRange &range) {
        return ImageBytes(ReadImageFile(Program / name, name), range);
    };
    // The names are sorted because a directory is listed in no fixed order. The echo file is not
    // among them, as it goes to the working directory.
    const auto onlyStagedFiles = [&] {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(Program.Path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names == std::vector<std::string>{"zv_eeprom.hex", "zv_flash.hex"};
    };
    const TSerialBytes inFlash{TSerialRule::Flash, 0x0104, {1, 2}};
    for (const bool oldProfile : {false, true}) {
        WriteBytes(Source / "blink.s19", image);
        // The first pass leaves a staged file with the serial already in it, so the second needs
        // the plain image put back.
        WriteBytes(Program / "zv_flash.hex", oldProfile ? image : Stale);
        Params.FlashFile = oldProfile ? std::string("zv_flash.hex") : Source / "blink.s19";
        // RAW= straight after the flash name shows that a flash serial brings in no EFILE.
        EXPECT_NE(BuildLoaderCommand(Params, Port, ProgramDir(), &inFlash)
                      .find(" FFILE=zv_flash.hex RAW="),
                  std::string::npos);
        EXPECT_EQ(staged("zv_flash.hex", {0x0100, 0x0105}),
                  (std::vector<std::uint8_t>{0xAA, 0xBB, 0xCC, 0xDD, 1, 2}))
            << oldProfile;
        EXPECT_EQ(ReadBytes(Source / "blink.s19"), image);
        EXPECT_TRUE(onlyStagedFiles());
    }

    // Without an EEPROM image, an EEPROM serial stages one of its own.
    const TSerialBytes inEEPROM{TSerialRule::EEPROM, 0x1000, {7}};
    Params.FlashFile = Source / "blink.s19";
    EXPECT_NE(BuildLoaderCommand(Params, Port, ProgramDir(), &inEEPROM)
                  .find(" FFILE=zv_flash.hex EFILE=zv_eeprom.hex "),
              std::string::npos);
    EXPECT_EQ(staged("zv_eeprom.hex", {0x1000, 0x1000}), std::vector<std::uint8_t>{7});
    // The flash image is staged afresh without a number, so the flash serial of the passes above
    // is gone from it.
    EXPECT_EQ(ReadBytes(Program / "zv_flash.hex"), image);
    EXPECT_TRUE(onlyStagedFiles());
}

TEST_F(LoaderCommand, RelativeNameResolvesAgainstWorkingDirectory)
{
    WriteBytes(Work / "local.hex", EEPROMImage);
    // The file exists in the working directory alone, so a lookup in the loader's folder would
    // fail.
    Params.FlashFile = "local.hex";
    BuildLoaderCommand(Params, Port, ProgramDir());
    EXPECT_EQ(ReadBytes(Program / "zv_flash.hex"), EEPROMImage);
}

TEST_F(LoaderCommand, MissingFlashFileStopsBeforeTheLoader)
{
    Params.FlashFile = Source / "gone.s19";
    ExpectRefused("Cannot copy " + Params.FlashFile + " to " + ProgramDir() +
                  "zv_flash.hex: No such file or directory");
    EXPECT_EQ(ReadBytes(Program / "zv_flash.hex"), Stale);
}

TEST_F(LoaderCommand, MissingEEPROMFileStopsBeforeTheLoader)
{
    Params.EEPROMFile = Source / "gone.hex";
    ExpectRefused("Cannot copy " + Params.EEPROMFile + " to " + ProgramDir() +
                  "zv_eeprom.hex: No such file or directory");
    EXPECT_EQ(ReadBytes(Program / "zv_eeprom.hex"), Stale);
}

TEST_F(LoaderCommand, StagedNameWithoutStagedFileStops)
{
    // SetUp puts a stale file here, which would otherwise be taken as the image the profile means.
    std::filesystem::remove(Program / "zv_flash.hex");
    Params.FlashFile = "zv_flash.hex";
    ExpectRefused("Cannot copy zv_flash.hex: " + ProgramDir() + "zv_flash.hex does not exist");
}

TEST_F(LoaderCommand, TimingThatOverflowsItsByteIsRefused)
{
    // 64 times 4 is 256 and, below, 86 times 3 is 258: the first values whose products no longer
    // fit in one byte.
    Port.ErrorOnTime = 64;
    ExpectRefused("Error on-time must be 0 to 63, not 64");
    // Back in range, so that the next refusal can come from the reset delay alone.
    Port.ErrorOnTime = 1;
    Port.ResetDelay = 86;
    ExpectRefused("Reset delay must be 0 to 85, not 86");
    // Still stale, so the timing is checked before any image is staged.
    EXPECT_EQ(ReadBytes(Program / "zv_flash.hex"), Stale);
}

TEST_F(LoaderCommand, EchoFileThatCantBeCreated)
{
    std::filesystem::remove(Work / "zvparam.txt");
    // A directory under the echo file's name makes opening it for writing fail whoever runs the
    // test. ExpectRefused is no use here, since it reads that name back as a file.
    std::filesystem::create_directory(Work / "zvparam.txt");
    try {
        BuildLoaderCommand(Params, Port, ProgramDir());
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot create file \"" + (Work / "zvparam.txt") + "\". Is a directory");
    }
}

} // namespace
