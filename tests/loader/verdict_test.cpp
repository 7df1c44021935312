/*
 * Puts one job before three judges in turn and compares their verdicts. The test writes a case's
 * catalogue entry and images to a temporary folder, summarises the images, runs the upload checks,
 * and then builds the loader's command line from the same settings and calls the loader with it.
 * The expected fault of the case is searched for in the text of each.
 */
#include "OwnEnvironment.h"
#include "formats/catalogue.h"
#include "job/image_summary.h"
#include "job/loader_command.h"
#include "job/upload_checks.h"
#include "loader/zvsend.h"
#include "platform/execute.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// A catalogue entry and images, and the fault all three judges must find (empty: none).
struct TVerdictCase {
    const char *Name;
    const char *Entry; // the keys of the device's section
    const char *Flash;
    const char *EEPROM; // nullptr: no EEPROM image
    const char *Fault;
};

// gtest calls this to show the parameter of a failing test. Without it the struct would be printed
// as raw bytes.
void PrintTo(const TVerdictCase &c, std::ostream *os)
{
    *os << c.Name;
}

// Two bytes at 0xF800 and the vector at 0xFFFE that points to them. The EEPROM image below holds
// two bytes from 0x1000.
const char *const Flash = ":02F80000AA5507\n:02FFFE00F80009\n:00000001FF\n";
const char *const EEPROM = ":021000000102EB\n:00000001FF\n";

class OneVerdict : public testing::TestWithParam<TVerdictCase>
{
  protected:
    // Leaves the test's folder before the members are destroyed, so that the next test does not
    // start in a folder that may be gone.
    void TearDown() override { fs::current_path(fs::temp_directory_path()); }
    void Write(const std::string &name, const std::string &bytes)
    {
        WriteBytes(dir_ / name, bytes);
    }

    TTempDir folder_{"zv-verdict"};
    fs::path dir_{folder_.Path()};
    // The three members are initialised in this order, each from the one before it, so they must
    // not be rearranged.
    TScopedVariable programmerDir_{"ZELVANE_PROGRAMMER_DIR", (dir_ / "programmer").string()};
};

// The image window's summary, the upload's checks and the loader itself judge one job alike:
// all accept it, or all refuse it with the same words.
TEST_P(OneVerdict, FromTheWizardTheCommandLineAndTheLoader)
{
    const TVerdictCase &c = GetParam();
    Write("devices.ini", std::string("[PART]\r\n") + c.Entry);
    Write("flash.hex", c.Flash);
    if (c.EEPROM)
        Write("eeprom.hex", c.EEPROM);
    const std::string fault = c.Fault;

    const TDeviceMemories memories = DeviceMemories(dir_.string(), "PART");
    bool summaryProblem = false;
    std::string summaries;
    for (const auto &[file, area] :
         {std::pair{"flash.hex", &memories.Flash}, std::pair{"eeprom.hex", &memories.EEPROM}}) {
        // Compared as a std::string because file is a plain character pointer, and comparing two
        // of those would compare addresses.
        if (file == std::string("eeprom.hex") && !c.EEPROM)
            continue;
        const TImageSummary summary = SummariseImageFile((dir_ / file).string(), file, *area);
        summaryProblem = summaryProblem || summary.Problem;
        summaries += summary.Text + "\n";
    }
    EXPECT_EQ(summaryProblem, !fault.empty()) << summaries;
    // An empty fault is found at position 0 of whatever text there is, so this search, like the
    // one in the report below, demands something just of the cases with a fault.
    EXPECT_NE(summaries.find(fault), std::string::npos) << summaries;

    TParams params;
    params.DeviceName = "PART";
    params.FlashFile = (dir_ / "flash.hex").string();
    if (c.EEPROM)
        params.EEPROMFile = (dir_ / "eeprom.hex").string();
    const TUploadPlaces places{dir_.string(), dir_.string() + "/"};
    // A value here is a refusal, and no value means that the job may be uploaded.
    const auto refusal = CheckUploadJob(params, places);
    EXPECT_EQ(refusal.has_value(), !fault.empty());
    if (refusal) {
        EXPECT_NE(refusal->Text.find(fault), std::string::npos) << refusal->Text;
    }

    // RunLoader is called directly instead of being started as a process, so it works in the
    // test's own current folder.
    fs::current_path(dir_);
    std::vector<std::string> words =
        SplitCommandLine(BuildLoaderCommand(params, TPortTiming{}, places.ProgramDir));
    // The command line begins with the program's name, while RunLoader takes the arguments alone.
    words.erase(words.begin());
    std::string report;
    const int code = RunLoader(words, report);
    EXPECT_EQ(code, fault.empty() ? LoaderTransferred : LoaderJobRefused) << report;
    EXPECT_NE(report.find(fault), std::string::npos) << report;
}

// The flash ends at 0xFFFF, so its size decides where it starts. 2048 bytes start at 0xF800,
// exactly where the image begins, while 1024 start at 0xFC00 and leave its first two bytes
// outside. 61440 start at 0x1000, where the EEPROM starts too, so that entry is refused even
// without an EEPROM image.
INSTANTIATE_TEST_SUITE_P(
    Jobs, OneVerdict,
    testing::Values(
        TVerdictCase{"Fits", "FlashSize=2048\r\nEEPROMSize=128\r\n", Flash, EEPROM, ""},
        TVerdictCase{"EEPROMOverlapsTheFlash", "FlashSize=61440\r\nEEPROMSize=128\r\n", Flash,
                     EEPROM,
                     "devices.ini: EEPROMSize of PART does not fit between 0x1000 and the flash"},
        TVerdictCase{"OverlapWithoutAnEEPROMImage", "FlashSize=61440\r\nEEPROMSize=128\r\n", Flash,
                     nullptr,
                     "devices.ini: EEPROMSize of PART does not fit between 0x1000 and the flash"},
        TVerdictCase{"NoFlashSize", "EEPROMSize=128\r\n", Flash, nullptr,
                     "devices.ini: FlashSize of PART is missing or not between 1 and 65536"},
        TVerdictCase{"FlashTooBig", "FlashSize=70000\r\n", Flash, nullptr,
                     "devices.ini: FlashSize of PART is missing or not between 1 and 65536"},
        TVerdictCase{"FlashImageOutsideTheFlash", "FlashSize=1024\r\n", Flash, nullptr,
                     "line 1: 2 bytes at 0xF800\u20130xF801 lie outside the flash of PART "
                     "(0xFC00\u20130xFFFF)"},
        TVerdictCase{"EEPROMImagePastTheEEPROM", "FlashSize=2048\r\nEEPROMSize=1\r\n", Flash,
                     EEPROM, "line 1: 1 byte at 0x1001 lies outside the EEPROM of PART (0x1000)"},
        TVerdictCase{"BadChecksum", "FlashSize=2048\r\n", ":02F80000AA5570\n:00000001FF\n", nullptr,
                     "line 1: checksum 0x70, expected 0x07"}),
    [](const testing::TestParamInfo<TVerdictCase> &info) { return info.param.Name; });

} // namespace
