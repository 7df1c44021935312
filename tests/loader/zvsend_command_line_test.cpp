/*
 * Starts the loader as a real process with one command line at a time and checks its exit code,
 * its last output line, chosen report lines and the programmer folder it leaves. Table rows pass
 * through CommandLines: the row's files are written into the fixture's folder, the line is run,
 * and the captured run is compared with the row. Exit code 2 marks a line that can't be taken as a
 * job, 1 a well-formed job that can't be carried out, 0 a transfer. The final test replaces the
 * fixture's runner with the wizard's ComposeLoaderCommand and ExecuteAndWait.
 */
#include "formats/image.h"
#include "loader/programmer.h"
#include "loader_fixture.h"
#include "platform/ini.h"

#include "OwnEnvironment.h"
#include "job/loader_command.h"
#include "platform/execute.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The loader's command line: each line's report and exit code, help, and device names as
// they travel from the wizard through the process runner.

namespace
{

// One row of the table: a command line, the files it meets, and what the run must give.
struct TLineCase {
    // The naming lambda at the end of the table turns this into the test's suffix, so it must be
    // unique among the rows and hold only characters that fit in a C++ identifier.
    const char *Name;
    // Device names stand unquoted: the words between DEVICE= and FFILE= make up the name, so "ST7
    // Test Part E2" spans four words of the line.
    std::string Line;
    // Names are relative to dir_. Giving a name the fixture already uses, such as zv_flash.hex,
    // replaces that file for this row. Contents given as a plain literal end at its first zero
    // byte.
    std::vector<std::pair<std::string, std::string>> Files; // written before the run
    // Also decides whether the programmer folder must exist afterwards. A malformed piece gives 2:
    // RAW=0F01100 has seven hex digits, so half a byte is left over.
    int Code;
    // For image errors it names only the bytes that fall outside: the record in DataPastTheEEPROM
    // puts three bytes at 0x107E, and just the third, at 0x1080, lies past the end at 0x107F.
    std::string Last; // a final "*" matches any rest
    // Lines that must appear whole, in any order and among others. An empty list checks nothing
    // here, and a failing row may still expect the lines printed before the failure.
    std::vector<std::string> Report;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of TLineCase. Without
// it a failing row would be shown as a dump of the struct's bytes.
void PrintTo(const TLineCase &c, std::ostream *os)
{
    *os << c.Name;
}

// Combines the fixture's folder and run helpers with GetParam, which TEST_P needs to reach its
// row.
class CommandLines : public Loader, public testing::WithParamInterface<TLineCase>
{
};

TEST_P(CommandLines, GiveTheReportAndExitCode)
{
    const TLineCase &c = GetParam();
    // Must come before the run and after the fixture's set-up, so that the row's contents are the
    // ones the loader reads.
    for (const auto &[name, bytes] : c.Files)
        WriteBytes(dir_ / name, bytes);
    const TRun run = RunLine(c.Line);
    EXPECT_EQ(run.Code, c.Code) << run.Output;
    // The star form suits messages whose end depends on the place of the run, such as the text
    // after "beside ZVSEND (". Both sides are cut to the length before the star, and a shorter
    // output simply compares unequal. This branch doesn't pass the expected text through InFull.
    if (!c.Last.empty() && c.Last.back() == '*')
        EXPECT_EQ(run.Last().substr(0, c.Last.size() - 1), c.Last.substr(0, c.Last.size() - 1));
    else
        EXPECT_EQ(run.Last(), InFull(c.Last));
    const auto lines = run.Lines();
    // A missing line prints the whole output, since the report may differ in just one character.
    for (const std::string &line : c.Report)
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end())
            << "missing \"" << line << "\" in\n"
            << run.Output;
    // Success and folder go together both ways: a refused job must not leave even an empty
    // programmer folder.
    EXPECT_EQ(fs::exists(dir_ / ProgrammerDefaultFolder), c.Code == 0);
}

// In a RAW piece the second byte counts the data bytes after it: 050300FCED holds three. 11014B
// gives 0x4B = 75, and 75 / 3 = 25 microseconds; 11014C gives 76 / 3 = 25.33; 0F0105 gives 5 / 4 =
// 1.25 seconds. Checksums are the low 16 bits of the sum over the whole memory, with unwritten
// bytes as 0xFF: the 18 bytes of zv_flash.hex sum to 248, and 248 + 32750 * 255 = 8351498, which
// ends in 0x6F0A. The format is told from the contents: zv_eeprom.hex counts as an S-record file.
INSTANTIATE_TEST_SUITE_P(
    Loader, CommandLines,
    testing::Values(
        TLineCase{"WizardLineWithoutEEPROM",
                  Head + "ST72F324J6 FFILE=zv_flash.hex" + Raw,
                  {},
                  0,
                  "Job transferred to zelvane-programmer (transfer 1)",
                  {"Device: ST72F324J6", "Port: LPT 3", "Option bytes: 0xFCED",
                   "  Port C interrupt: PC5-PC0 on INT0", "  Security: No Security",
                   "  Clock Filter Enabled: no", "  Reset on Entering HALT: no",
                   "  Hardware Watchdog Enabled: no", "  Oscillator: Internal RC",
                   "  Low voltage detection: LVD Off", "Reset delay: 25 microseconds",
                   "Error on-time: 1 seconds", "Flash: 0x8000-0xFFFF, EEPROM: none",
                   "Flash image: zv_flash.hex, Intel HEX, 0x8000-0x800F 0xFFFE-0xFFFF, 18 bytes, "
                   "checksum 0x6F0A"}},
        TLineCase{"WizardLineWithEEPROMAndSpacedName",
                  "ZVSEND  LPT=00 HVER=01 SVER=24 INTERNALE2 BOOTBLOCK=06 STFIX DEVICE=ST7 Test "
                  "Part E2 FFILE=e2_flash.s19 EFILE=zv_eeprom.hex RAW=050300FF02 RAW=110106 "
                  "RAW=0F0100 RAW=0D041004FF00",
                  {},
                  0,
                  "Job transferred to zelvane-programmer (transfer 1)",
                  {"Device: ST7 Test Part E2", "Port: LPT 1", "Option bytes: 0xFF02",
                   "  Port C interrupt: PC5-PC0 on INT1", "  Security: No Further Read/Write",
                   "  Clock Filter Enabled: yes", "  Reset on Entering HALT: yes",
                   "  Hardware Watchdog Enabled: yes", "  Oscillator: High Speed Resonator",
                   "  Low voltage detection: Lowest Voltage Threshold (Fosc<=8MHz)",
                   "Reset delay: 2 microseconds", "Error on-time: 0 seconds",
                   "Flash: 0xE000-0xFFFF, EEPROM: 0x1000-0x107F",
                   "Flash image: e2_flash.s19, S-record, 0xE000-0xE002 0xFFFE-0xFFFF, 5 bytes, "
                   "checksum 0xDDA0",
                   "EEPROM image: zv_eeprom.hex, S-record, 0x1000-0x1003, 4 bytes, "
                   "checksum 0x7BFC"}},
        TLineCase{"NameInAnotherCaseAndFractions",
                  Head + "st7 test part e2 FFILE=e2_flash.s19 RAW=050300FCED RAW=11014C "
                         "RAW=0F0105 RAW=0D041004FF00",
                  {},
                  0,
                  "Job transferred to zelvane-programmer (transfer 1)",
                  {"Reset delay: 25.33 microseconds", "Error on-time: 1.25 seconds"}},
        TLineCase{"PortOutOfRange",
                  "ZVSEND  LPT=03 HVER=01 SVER=24 INTERNALE2 BOOTBLOCK=06 "
                  "STFIX DEVICE=ST72F324J6 FFILE=zv_flash.hex" +
                      Raw,
                  {},
                  2,
                  "Job not transferred: Port LPT=03 is not 00, 01 or 02",
                  {}},
        TLineCase{"MissingPiece",
                  "ZVSEND  LPT=02 SVER=24 INTERNALE2 BOOTBLOCK=06 STFIX "
                  "DEVICE=ST72F324J6 FFILE=zv_flash.hex" +
                      Raw,
                  {},
                  2,
                  "Job not transferred: Missing piece HVER= before SVER=24",
                  {}},
        TLineCase{"UnknownPiece",
                  "ZVSEND  LPT=02 HVER=01 SVER=24 INTERNALE3 BOOTBLOCK=06 "
                  "STFIX DEVICE=ST72F324J6 FFILE=zv_flash.hex" +
                      Raw,
                  {},
                  2,
                  "Job not transferred: Unknown piece \"INTERNALE3\" where INTERNALE2 was expected",
                  {}},
        TLineCase{"RepeatedPiece",
                  Head + "ST72F324J6 FFILE=zv_flash.hex FFILE=x.hex" + Raw,
                  {},
                  2,
                  "Job not transferred: Repeated piece FFILE=x.hex",
                  {}},
        TLineCase{"MissingRaw",
                  Head + "ST72F324J6 FFILE=zv_flash.hex RAW=050300FCED RAW=11014B "
                         "RAW=0F0104",
                  {},
                  2,
                  "Job not transferred: Missing piece RAW=0D (fixed programmer value)",
                  {}},
        TLineCase{"OnTimeBeyondOneByte",
                  Head + "ST72F324J6 FFILE=zv_flash.hex RAW=050300FCED "
                         "RAW=11014B RAW=0F01100 RAW=0D041004FF00",
                  {},
                  2,
                  "Job not transferred: RAW=0F01100: not whole hex bytes",
                  {}},
        TLineCase{"RawCountWrong",
                  Head + "ST72F324J6 FFILE=zv_flash.hex RAW=050300FCED "
                         "RAW=11014B RAW=0F0204 RAW=0D041004FF00",
                  {},
                  2,
                  "Job not transferred: RAW=0F0204: byte count 2 but 1 data bytes",
                  {}},
        TLineCase{"RawNotHex",
                  Head + "ST72F324J6 FFILE=zv_flash.hex RAW=050300FCED RAW=11014G "
                         "RAW=0F0104 RAW=0D041004FF00",
                  {},
                  2,
                  "Job not transferred: RAW=11014G: not whole hex bytes",
                  {}},
        TLineCase{"UnknownDevice",
                  Head + "ST72F999X9 FFILE=zv_flash.hex" + Raw,
                  {},
                  1,
                  "Job not transferred: Device \"ST72F999X9\" is not a section of devices.ini",
                  {"Device: ST72F999X9"}},
        TLineCase{"BrokenCatalogueEntry",
                  Head + "Broken Part FFILE=zv_flash.hex" + Raw,
                  {},
                  1,
                  "Job not transferred: devices.ini: FlashSize of Broken Part is missing or not "
                  "between 1 and 65536",
                  {}},
        TLineCase{"EEPROMImageForDeviceWithout",
                  Head + "ST72F324J6 FFILE=zv_flash.hex EFILE=zv_eeprom.hex" + Raw,
                  {},
                  1,
                  "Job not transferred: ST72F324J6 has no EEPROM, but EFILE= names zv_eeprom.hex",
                  {}},
        TLineCase{"FlashImageMissing",
                  Head + "ST72F324J6 FFILE=nothere.hex" + Raw,
                  {},
                  1,
                  "Job not transferred: Flash image nothere.hex not found beside ZVSEND (*",
                  {}},
        TLineCase{"BadChecksum",
                  Head + "ST72F324J6 FFILE=zv_flash.hex" + Raw,
                  {{"zv_flash.hex", ":10800000000102030405060708090A0B0C0D0E0FF8\r\n"
                                    ":02FFFE00800080\r\n:00000001FF\r\n"}},
                  1,
                  "Job not transferred: zv_flash.hex, line 2: checksum 0x80, expected 0x81",
                  {"Device: ST72F324J6"}},
        TLineCase{"NotAnImage",
                  Head + "ST72F324J6 FFILE=zv_flash.hex" + Raw,
                  {{"zv_flash.hex", "PK\x03\x04 zip"}},
                  1,
                  "Job not transferred: zv_flash.hex, line 1: neither an S-record nor an Intel HEX "
                  "file",
                  {}},
        TLineCase{
            "DataBelowTheFlash",
            Head + "ST72F324J6 FFILE=zv_flash.hex" + Raw,
            {{"zv_flash.hex",
              std::string(FlashHex).insert(0, ":107FF0000000000000000000000000000000000081\r\n")}},
            1,
            "Job not transferred: zv_flash.hex, line 1: 16 bytes at 0x7FF0\u20130x7FFF lie outside "
            "the flash of ST72F324J6 (0x8000\u20130xFFFF)",
            {}},
        TLineCase{"DataPastTheEEPROM",
                  Head + "ST7 Test Part E2 FFILE=e2_flash.s19 EFILE=zv_eeprom.hex" + Raw,
                  {{"zv_eeprom.hex", std::string(E2EEPROM) + "S106107E01020365\n"}},
                  1,
                  "Job not transferred: zv_eeprom.hex, line 2: 1 byte at 0x1080 lies outside "
                  "the EEPROM of ST7 Test Part E2 (0x1000\u20130x107F)",
                  {"Flash image: e2_flash.s19, S-record, 0xE000-0xE002 0xFFFE-0xFFFF, 5 bytes, "
                   "checksum 0xDDA0"}}),
    [](const testing::TestParamInfo<TLineCase> &info) { return info.param.Name; });

TEST_F(Loader, HelpAndEmptyCommandLine)
{
    const TRun help = RunProcess(dir_ / "ZVSEND", dir_, {"--help"});
    EXPECT_EQ(help.Code, 0);
    // rfind with position 0 can match only at the start, so this asks that the output begin with
    // the usage line.
    EXPECT_EQ(help.Output.rfind("Usage: ZVSEND LPT=nn", 0), 0u) << help.Output;

    // No arguments at all is an error in the command line, hence 2, whereas asking for help
    // succeeds with 0.
    const TRun none = RunProcess(dir_ / "ZVSEND", dir_, {});
    EXPECT_EQ(none.Code, 2);
    EXPECT_EQ(none.Last(),
              "Job not transferred: No job given; ZVSEND --help shows the command line");
}

TEST_F(Loader, MissingCatalogue)
{
    // The line itself is in order, so the result is 1 and not 2. The message must name the folder
    // that was searched.
    fs::remove(dir_ / "devices.ini");
    const TRun run = RunLine(Head + "ST72F324J6 FFILE=zv_flash.hex" + Raw);
    EXPECT_EQ(run.Code, 1);
    EXPECT_EQ(run.Last(), "Job not transferred: devices.ini not found in the working directory " +
                              dir_.string());
}

// The whole way a device name travels: composed by the wizard, split by its process runner,
// joined again by the loader. Catalogue names are trimmed, so a trailing space falls away.
TEST_F(Loader, DeviceNamesArriveExactlyThroughTheRunner)
{
    // The two names differ only in the number of spaces, and their sizes differ so that the
    // reported range shows which section was found. Flash ends at 0xFFFF: 32768 bytes start at
    // 0x8000, 49152 bytes at 0x4000.
    WriteBytes(dir_ / "devices.ini", "[My Device]\r\nFlashSize=32768\r\n"
                                     "[My  Device]\r\nFlashSize=49152\r\n");
    const struct {
        std::string Name, Device, Flash;
    } cases[] = {{"My Device", "My Device", "0x8000-0xFFFF"},
                 {"My  Device", "My  Device", "0x4000-0xFFFF"},
                 {"My Device ", "My Device", "0x8000-0xFFFF"}};
    // ExecuteAndWait is given no folder, so the working directory must be the one that holds the
    // loader, the catalogue and the image.
    const TWorkingDir inDir(dir_);
    // The job file is read from the default folder below, so a value inherited from the caller's
    // environment must not send the transfer elsewhere.
    const TScopedVariable noProgrammerDir("ZELVANE_PROGRAMMER_DIR", std::nullopt);
    for (const auto &c : cases) {
        TParams params;
        params.DeviceName = c.Name;
        params.FlashFile = "zv_flash.hex";
        const std::string line = ComposeLoaderCommand(params, TPortTiming());
        std::string output;
        // Output arrives in chunks that may break anywhere, so they are joined first and searched
        // only after the call has returned.
        const ExecuteResult result = ExecuteAndWait(
            line, {[&output](const std::string &chunk) { output += chunk; }, {}, {}}, 60000);
        EXPECT_EQ(result.ExitCode, 0) << output;
        // The line break and "Port" pin the end of the name. A trailing space that survived, as in
        // "My Device ", would make the search fail.
        EXPECT_NE(output.find("Device: " + c.Device + "\nPort"), std::string::npos) << output;
        EXPECT_NE(output.find("Flash: " + c.Flash + ","), std::string::npos) << output;
        // The same check on the stored job. Neighbouring cases expect different names, so a job
        // file left from the case before can't pass for the new one.
        EXPECT_NE(ReadBytes(dir_ / ProgrammerDefaultFolder / ProgrammerJobFile)
                      .find("Device=" + c.Device + "\n"),
                  std::string::npos);
    }
}

} // namespace
