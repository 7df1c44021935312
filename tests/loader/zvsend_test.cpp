/*
 * Starts the real loader executable as a child process in a throwaway folder, then checks its exit
 * code, its printed report and the files it leaves in the programmer folder. A command line is
 * split into words, handed to the child without a shell, and comes back as exit code plus captured
 * text. A table of single runs covers the report and the refusals. The later tests mostly run the
 * loader several times in one folder, because what a transfer leaves behind decides how the next
 * one behaves, so the order of their runs and file writes matters.
 */
#include "formats/image.h"
#include "loader/programmer.h"
#include "platform/ini.h"

#include "job/loader_command.h"
#include "platform/execute.h"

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

namespace fs = std::filesystem;

namespace
{

// Code stays -1 when the pipe could not be made or the child ended by a signal. The tests expect
// 0, 1 or 2, so such a run can't pass for a normal exit.
struct TRun {
    int Code = -1;
    std::string Output;

    // getline drops the newline, so output that ends in one gives no extra empty line at the end
    // and Last() finds the final message.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(Output);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // Gives an empty string for a silent run, so a test fails on the comparison instead of reading
    // past an empty vector.
    std::string Last() const
    {
        const auto lines = Lines();
        return lines.empty() ? std::string() : lines.back();
    }
};

// Runs the loader as the wizard does: no shell, the given words, in folder cwd.
// A loader that hangs is ended by the alarm, which outlives the exec.
TRun RunProcess(const fs::path &exe, const fs::path &cwd, const std::vector<std::string> &words,
                const std::string &programmerDir = {}, rlim_t fileSizeLimit = RLIM_INFINITY)
{
    // One pipe takes both standard output and standard error, which keeps report lines and error
    // messages in the order they were written.
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t pid = ::fork();
    // The child leaves through _exit on each failure, so the copy of the test program doesn't run
    // exit handlers or flush the parent's buffered output a second time.
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        ::close(fds[0]);
        ::close(fds[1]);
        // The folder changes before the exec, so a relative exe would be looked up from cwd;
        // callers pass a full path.
        if (::chdir(cwd.c_str()) != 0)
            ::_exit(126);
        // Soft and hard limit are set alike, so an ordinary process can't raise the soft one
        // again. The limit concerns regular files; output sent through the pipe isn't cut by it.
        const rlimit limit{fileSizeLimit, fileSizeLimit};
        if (fileSizeLimit != RLIM_INFINITY && ::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(126);
        ::alarm(60);
        // A value set in the environment of the person running the tests would send the job
        // elsewhere, so the variable is removed unless the test names a folder.
        if (programmerDir.empty())
            ::unsetenv("ZELVANE_PROGRAMMER_DIR");
        else
            ::setenv("ZELVANE_PROGRAMMER_DIR", programmerDir.c_str(), 1);
        // The pointers lead into exe and words, which live until execv replaces the process; execv
        // needs the null pointer at the end. The casts only suit its old signature, as it doesn't
        // change the strings.
        std::vector<char *> argv{const_cast<char *>(exe.c_str())};
        for (const std::string &w : words)
            argv.push_back(const_cast<char *>(w.c_str()));
        argv.push_back(nullptr);
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    TRun run;
    char buf[4096];
    // Reads to the end before waiting: a child that fills the pipe blocks until somebody reads, so
    // waiting first could leave both processes stuck. The end is only seen because the parent has
    // closed its own write end.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        run.Output.append(buf, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A loader ended by a signal, such as the alarm after 60 seconds, has no exit status and is
    // reported as -1.
    run.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The wizard's line as ZVSEND's arguments: its words without the program name.
std::vector<std::string> Arguments(const std::string &line)
{
    std::vector<std::string> words = SplitCommandLine(line);
    // Needs at least one word in the line. The child gets its program name from exe instead, as
    // argv[0].
    words.erase(words.begin());
    return words;
}

// Creates missing parent folders and replaces an existing file. The stream is a temporary, so it
// is closed and flushed by the end of the statement, before a loader started next can read the
// file.
void Write(const fs::path &file, const std::string &bytes)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// A missing file reads as an empty string rather than an error, so comparing with expected
// contents fails in the usual way.
std::string Read(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Flash ends at 0xFFFF, so its size gives its start: 32768 bytes start at 0x8000, 8192 at 0xE000
// and 61440 at 0x1000. The $ marks hex, so $80 is 128 bytes of EEPROM. The last section exceeds
// the 65536 limit on purpose.
const char *const Catalogue = "[ST72F324J6]\r\nFlashSize=32768\r\nEEPROMSize=0\r\n"
                              "[ST7 Test Part E2]\r\nFlashSize=8192\r\nEEPROMSize=$80\r\n"
                              "[ST72F321R9]\r\nFlashSize=61440\r\n"
                              "[Broken Part]\r\nFlashSize=70000\r\n";

// 0x8000..0x800F = 0..15 and the reset vector 0x8000.
const char *const FlashHex = ":10800000000102030405060708090A0B0C0D0E0FF8\r\n"
                             ":02FFFE00800081\r\n:00000001FF\r\n";
// Three bytes at 0xE000 and the reset vector 0xE000 at 0xFFFE. The reported image checksum is the
// 16-bit sum of the whole memory, with unwritten bytes as 0xFF: the five data bytes add up to
// 0x29B, the other 8187 give 0x1FDB05, and the low 16 bits of the total are 0xDDA0.
const char *const E2Flash = "S106E0009D20FE5E\nS105FFFEE0001D\nS903E0001C\n";
// An S-record although it is stored under a .hex name, so the reported format has to come from the
// contents. It has no end record, and the loader is expected to accept that. The four data bytes
// are 'E', '2', 0 and 1.
const char *const E2EEPROM = "S10710004532000170\n";

// A folder holding its own copy of the loader, so that the staged-image lookup beside the
// loader sees only this test's files.
class Loader : public testing::Test
{
  protected:
    void SetUp() override
    {
        // mkdtemp writes the unique name over the six X's, so it needs a string it may change.
        // Each test gets its own folder and can't see another's jobs.
        std::string tmpl = (fs::path(testing::TempDir()) / "zvsend-XXXXXX").string();
        dir_ = ::mkdtemp(tmpl.data());
        // copy_file carries the permission bits along, so the copy can be executed.
        fs::copy_file(ZVSEND_PATH, dir_ / "ZVSEND");
        Write(dir_ / "devices.ini", Catalogue);
        Write(dir_ / "zv_flash.hex", FlashHex);
        Write(dir_ / "e2_flash.s19", E2Flash);
        Write(dir_ / "zv_eeprom.hex", E2EEPROM);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // By default the child has no programmer folder in its environment and no file size limit, so
    // jobs go to the default folder below dir_.
    TRun RunLine(const std::string &line, const std::string &programmerDir = {},
                 rlim_t fileSizeLimit = RLIM_INFINITY)
    {
        return RunProcess(dir_ / "ZVSEND", dir_, Arguments(line), programmerDir, fileSizeLimit);
    }

    // The report names the programmer folder by its full path.
    std::string InFull(const std::string &report) const
    {
        // The spaces on both sides make it match the folder as a whole word, not as part of a
        // longer path.
        const std::string relative = std::string(" ") + ProgrammerDefaultFolder + " ";
        const std::size_t at = report.find(relative);
        // Refusals that don't name the folder come back unchanged, so one comparison serves good
        // and bad runs. It also matters for canonical below, which throws when the folder doesn't
        // exist.
        if (at == std::string::npos)
            return report;
        // The +1 keeps the space before the name and the -1 keeps the one after it, so "to NAME
        // (transfer 1)" becomes "to /full/path/NAME (transfer 1)".
        return report.substr(0, at + 1) + (fs::canonical(dir_) / ProgrammerDefaultFolder).string() +
               report.substr(at + relative.size() - 1);
    }

    // Names of the entries of a folder, sorted.
    static std::vector<std::string> Entries(const fs::path &dir)
    {
        // Looks at one level only. A directory is listed in no fixed order, so without the sort
        // two listings of the same folder could compare unequal.
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};

// Ends right after DEVICE= so that a test can append the part name, then the file pieces. LPT
// counts from zero: 02 is reported as LPT 3.
const std::string Head = "ZVSEND  LPT=02 HVER=01 SVER=24 INTERNALE2 BOOTBLOCK=06 STFIX DEVICE=";
// The leading space lets it follow a file name directly. In each piece the second byte counts the
// data bytes after it. The delay is in thirds of a microsecond: 0x4B is 75, so 25, while 0x4C
// gives 25.33. The on-time is in quarter seconds: 04 is 1 second and 05 is 1.25.
const std::string Raw = " RAW=050300FCED RAW=11014B RAW=0F0104 RAW=0D041004FF00";

// One run of the loader with what it must print and return. Name becomes part of the test's name,
// so it has to be unique and made of letters and digits.
struct TLineCase {
    const char *Name;
    std::string Line;
    // These replace files of the same name from SetUp, which is how a case gets a damaged image.
    std::vector<std::pair<std::string, std::string>> Files; // written before the run
    int Code;
    std::string Last; // a final "*" matches any rest
    // Whole lines that must appear somewhere in the output; their order isn't checked.
    std::vector<std::string> Report;
};

// GoogleTest finds this by argument lookup and uses it for the parameter; without it a failure
// would print the raw bytes of the structure.
void PrintTo(const TLineCase &c, std::ostream *os)
{
    *os << c.Name;
}

class CommandLines : public Loader, public testing::WithParamInterface<TLineCase>
{
};

TEST_P(CommandLines, GiveTheReportAndExitCode)
{
    const TLineCase &c = GetParam();
    for (const auto &[name, bytes] : c.Files)
        Write(dir_ / name, bytes);
    const TRun run = RunLine(c.Line);
    EXPECT_EQ(run.Code, c.Code) << run.Output;
    // The star is dropped from the expected text and the output is cut to the same length. Only
    // the exact comparison below goes through InFull.
    if (!c.Last.empty() && c.Last.back() == '*')
        EXPECT_EQ(run.Last().substr(0, c.Last.size() - 1), c.Last.substr(0, c.Last.size() - 1));
    else
        EXPECT_EQ(run.Last(), InFull(c.Last));
    const auto lines = run.Lines();
    for (const std::string &line : c.Report)
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end())
            << "missing \"" << line << "\" in\n"
            << run.Output;
    // The folder must exist exactly when the run succeeded, so a refused first job may not leave
    // even an empty one.
    EXPECT_EQ(fs::exists(dir_ / ProgrammerDefaultFolder), c.Code == 0);
}

// Exit code 2 stands for a command line that can't be understood, 1 for a well-formed job that is
// refused, 0 for a transfer. The range cases sit on the borders: the extra EEPROM record puts
// three bytes at 0x107E to 0x1080, and as that memory ends at 0x107F the message must name just
// the last one. RAW=0F01100 has an odd number of digits, so it is refused as not whole bytes
// before its count is looked at.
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
    // Calls RunProcess directly, since RunLine would take the first word for the program name and
    // drop it.
    const TRun help = RunProcess(dir_ / "ZVSEND", dir_, {"--help"});
    EXPECT_EQ(help.Code, 0);
    // rfind with position 0 can match only at the very start, so this checks the first words of
    // the output.
    EXPECT_EQ(help.Output.rfind("Usage: ZVSEND LPT=nn", 0), 0u) << help.Output;

    const TRun none = RunProcess(dir_ / "ZVSEND", dir_, {});
    EXPECT_EQ(none.Code, 2);
    EXPECT_EQ(none.Last(),
              "Job not transferred: No job given; ZVSEND --help shows the command line");
}

TEST_F(Loader, MissingCatalogue)
{
    // The loader looks for the catalogue in its working directory. The command line itself is well
    // formed, hence exit code 1 and not 2.
    fs::remove(dir_ / "devices.ini");
    const TRun run = RunLine(Head + "ST72F324J6 FFILE=zv_flash.hex" + Raw);
    EXPECT_EQ(run.Code, 1);
    EXPECT_EQ(run.Last(), "Job not transferred: devices.ini not found in the working directory " +
                              dir_.string());
}

TEST_F(Loader, EachTransferReplacesTheWholeJobAndCounts)
{
    const fs::path prog = dir_ / ProgrammerDefaultFolder;
    ASSERT_EQ(RunLine(Head + "ST7 Test Part E2 FFILE=e2_flash.s19 EFILE=zv_eeprom.hex" + Raw).Code,
              0);
    // File offset is address minus 0xE000, the start of this part's flash, so the reset vector at
    // 0xFFFE lands at 0x1FFE. Addresses the image doesn't fill stay 0xFF.
    std::string flash(0x2000, '\xFF');
    flash.replace(0, 3, "\x9D\x20\xFE");
    // The length is given because the literal holds a zero byte, where a plain C string would end.
    flash.replace(0x1FFE, 2, std::string("\xE0\x00", 2));
    EXPECT_EQ(Read(prog / ProgrammerFlashFile), flash);
    std::string eeprom(0x80, '\xFF');
    eeprom.replace(0, 4, std::string("E2\x00\x01", 4));
    EXPECT_EQ(Read(prog / ProgrammerEEPROMFile), eeprom);
    EXPECT_EQ(Read(prog / ProgrammerCounterFile), "1\n");
    // The port is stored as it came on the command line, 02, while the printed report shows it as
    // LPT 3. Delay and on-time are stored decoded, with the raw pieces kept beside them.
    EXPECT_EQ(Read(prog / ProgrammerJobFile),
              "[Job]\nDevice=ST7 Test Part E2\nPort=02\nHVER=01\nSVER=24\nBOOTBLOCK=06\n"
              "OptionBytes=FCED\nResetDelay=25 microseconds\nErrorOnTime=1 seconds\n"
              "RAW=050300FCED 11014B 0F0104 0D041004FF00\nFlashRange=0xE000-0xFFFF\n"
              "FlashChecksum=0xDDA0\nEEPROMRange=0x1000-0x107F\nEEPROMChecksum=0x7BFC\n");

    // The second part has no EEPROM, so the first job's EEPROM file must be gone. That tells a
    // replaced folder from one whose files were merely overwritten, yet the counter has to carry
    // over.
    const TRun second = RunLine(Head + "ST72F324J6 FFILE=zv_flash.hex" + Raw);
    ASSERT_EQ(second.Code, 0) << second.Output;
    EXPECT_EQ(second.Last(), InFull("Job transferred to zelvane-programmer (transfer 2)"));
    EXPECT_FALSE(fs::exists(prog / ProgrammerEEPROMFile));
    EXPECT_EQ(fs::file_size(prog / ProgrammerFlashFile), 0x8000u);
    const std::string job = Read(prog / ProgrammerJobFile);

    // A correct image consisting of an end record alone, so it is refused for holding no data and
    // not for its format.
    Write(dir_ / "zv_flash.hex", ":00000001FF\n");
    const TRun refused = RunLine(Head + "ST72F324J6 FFILE=zv_flash.hex" + Raw);
    EXPECT_EQ(refused.Code, 1);
    EXPECT_EQ(refused.Last(), "Job not transferred: zv_flash.hex: no data to program");
    // The refused job leaves the previous one in place and uses up no transfer number.
    EXPECT_EQ(Read(prog / ProgrammerJobFile), job);
    EXPECT_EQ(Read(prog / ProgrammerCounterFile), "2\n");

    std::vector<std::string> left;
    for (const std::string &name : Entries(dir_))
        if (fs::is_directory(dir_ / name))
            left.push_back(name);
    EXPECT_EQ(left,
              (std::vector<std::string>{".zelvane-programmer.spare", ProgrammerDefaultFolder}))
        << "no temporary folder stays behind, only the emptied one kept for the next transfer";
    EXPECT_TRUE(fs::is_empty(dir_ / ".zelvane-programmer.spare"));
}

// The kept folder lies beside the job where anyone who may write there can replace it: the
// next transfer builds only in a real, empty folder, and nothing reaches through a link.
TEST_F(Loader, TheKeptFolderIsBuiltInOnlyWhenRealAndEmpty)
{
    const std::string line = Head + "ST72F324J6 FFILE=zv_flash.hex" + Raw;
    const fs::path spare = dir_ / ".zelvane-programmer.spare";
    const fs::path prog = dir_ / ProgrammerDefaultFolder;
    // Two transfers are made first because the kept folder is the emptied one of a job that has
    // been replaced.
    ASSERT_EQ(RunLine(line).Code, 0);
    ASSERT_EQ(RunLine(line).Code, 0);
    // symlink_status looks at the entry itself; plain is_directory would also accept a link to a
    // folder.
    ASSERT_TRUE(fs::is_directory(fs::symlink_status(spare)));

    fs::remove(spare);
    Write(dir_ / "mine" / "notes.txt", "keep");
    // The link now stands where the loader expects its spare. Following it would empty the user's
    // folder or put the job inside it, and both would show in the checks below.
    fs::create_directory_symlink(dir_ / "mine", spare);
    ASSERT_EQ(RunLine(line).Code, 0);
    EXPECT_EQ(Entries(dir_ / "mine"), std::vector<std::string>{"notes.txt"});
    EXPECT_EQ(Read(dir_ / "mine" / "notes.txt"), "keep");
    EXPECT_FALSE(fs::exists(prog / "notes.txt"));

    // Write makes the folder if the previous transfer left none, so here the spare surely has
    // something in it. A loader that built there regardless would carry stray.bin into the
    // finished job.
    Write(spare / "stray.bin", "not a job");
    ASSERT_EQ(RunLine(line).Code, 0);
    EXPECT_FALSE(fs::exists(prog / "stray.bin"));
    // Four transfers, four counts: neither the link nor the stray file made the loader lose the
    // earlier job.
    EXPECT_EQ(Read(prog / ProgrammerCounterFile), "4\n");
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(spare)));
    EXPECT_TRUE(fs::is_empty(spare));
}

TEST_F(Loader, ProgrammerFolderFromTheEnvironment)
{
    // Neither level exists yet, so the loader has to create both. The space shows that the value
    // is used as one path.
    const fs::path prog = dir_ / "out" / "bench 1";
    const TRun run = RunLine(Head + "ST72F324J6 FFILE=zv_flash.hex" + Raw, prog.string());
    EXPECT_EQ(run.Code, 0) << run.Output;
    EXPECT_EQ(run.Last(), "Job transferred to " + prog.string() + " (transfer 1)");
    EXPECT_EQ(fs::file_size(prog / ProgrammerFlashFile), 0x8000u);
    EXPECT_FALSE(fs::exists(dir_ / ProgrammerDefaultFolder));
}

// The wizard's own program file "zelvane" sits in the working directory too.
TEST_F(Loader, AFileWhereTheProgrammerShouldBeIsLeftAlone)
{
    const fs::path wizard = dir_ / "zelvane";
    Write(wizard, "wizard program");
    const TRun run = RunLine(Head + "ST72F324J6 FFILE=zv_flash.hex" + Raw, wizard.string());
    EXPECT_EQ(run.Code, 1);
    EXPECT_EQ(run.Last(), "Job not transferred: Cannot write the programmer folder " +
                              wizard.string() + ": it is not a folder");
    EXPECT_EQ(Read(wizard), "wizard program");
    // SetUp makes plain files only, so a folder found here could only be a temporary one that the
    // failed transfer left.
    for (const auto &entry : fs::directory_iterator(dir_))
        EXPECT_FALSE(entry.is_directory()) << entry.path() << " stayed behind";
}

TEST_F(Loader, BareImageNamesAreLookedForBesideTheLoaderFirst)
{
    // Puts a loader where its own folder and the working directory differ; with the usual copy in
    // dir_ the two lookups couldn't be told apart.
    const fs::path progDir = dir_ / "prog";
    fs::create_directories(progDir);
    fs::copy_file(dir_ / "ZVSEND", progDir / "ZVSEND");
    // A single byte 0xAA at 0x8000. The image of the same name in the working directory starts
    // with 0x00, so the first byte in the programmer tells which file was used.
    Write(progDir / "zv_flash.hex", ":01800000AAD5\n:00000001FF\n");
    const std::string line = Head + "ST72F324J6 FFILE=zv_flash.hex" + Raw;

    ASSERT_EQ(RunProcess(progDir / "ZVSEND", dir_, Arguments(line)).Code, 0);
    EXPECT_EQ(Read(dir_ / ProgrammerDefaultFolder / ProgrammerFlashFile)[0], '\xAA');

    // With no image beside the loader, the same line must now fall back to the working directory.
    fs::remove(progDir / "zv_flash.hex");
    ASSERT_EQ(RunProcess(progDir / "ZVSEND", dir_, Arguments(line)).Code, 0);
    EXPECT_EQ(Read(dir_ / ProgrammerDefaultFolder / ProgrammerFlashFile)[0], '\x00');
}

// The shipped catalogue must serve both the wizard's rules (a part for each branch of the
// port C rule, parts with and without EEPROM) and the loader's memory checks.
TEST(SampleCatalogue, EveryPartFitsTheLoaderAndEveryBranchIsThere)
{
    const TIniFile ini(std::string(ZV_RESOURCES_DIR) + "/devices.ini");
    std::string ninth;
    int withEEPROM = 0, without = 0;
    for (const std::string &part : ini.ReadSections()) {
        // The defaults are values that the checks below reject, so a part lacking either key fails
        // the test instead of passing unnoticed.
        const std::int32_t flash = ini.ReadInteger(part, "FlashSize", 0);
        const std::int32_t eeprom = ini.ReadInteger(part, "EEPROMSize", -1);
        EXPECT_TRUE(flash > 0 && flash <= 0x10000) << part;
        // EEPROM starts at 0x1000 and must end before the flash begins. With 8192 bytes of flash,
        // 0x80 bytes of EEPROM end at 0x1080, well under 0xE000; a part with 61440 bytes of flash,
        // starting at 0x1000, has room for none.
        EXPECT_TRUE(eeprom >= 0 && 0x1000 + eeprom <= 0x10000 - flash) << part;
        (eeprom > 0 ? withEEPROM : without)++;
        // Collects the ninth characters in one string, such as the J of ST72F324J6. Shorter names
        // have none and are passed over.
        if (part.size() >= 9)
            ninth += part[8];
    }
    for (char letter : {'J', 'K', 'N'})
        EXPECT_NE(ninth.find(letter), std::string::npos) << "no part with ninth letter " << letter;
    EXPECT_GT(withEEPROM, 0);
    EXPECT_GT(without, 0);
}

// The sample program in its two forms is one job; with its EEPROM image it walks through.
TEST_F(Loader, SampleImagesMakeTheSameJob)
{
    // Replaces the small test catalogue with the shipped one, which has to know the part named
    // below.
    fs::copy_file(std::string(ZV_RESOURCES_DIR) + "/devices.ini", dir_ / "devices.ini",
                  fs::copy_options::overwrite_existing);
    fs::copy(std::string(ZV_RESOURCES_DIR) + "/examples", dir_ / "examples");
    const std::string head = Head + "ST7FLITE39F2 FFILE=examples/";
    const TRun s19 = RunLine(head + "blink.s19 EFILE=examples/eeprom.hex" + Raw);
    ASSERT_EQ(s19.Code, 0) << s19.Output;
    // Read now, because the next transfer replaces the whole folder.
    const std::string flash = Read(dir_ / ProgrammerDefaultFolder / ProgrammerFlashFile);
    // The length of 15 takes in the zero byte that ends the text.
    EXPECT_EQ(Read(dir_ / ProgrammerDefaultFolder / ProgrammerEEPROMFile).substr(0, 15),
              std::string("ZELVANE SAMPLE\0", 15));
    const TRun hex = RunLine(head + "blink.hex" + Raw);
    ASSERT_EQ(hex.Code, 0) << hex.Output;
    EXPECT_EQ(Read(dir_ / ProgrammerDefaultFolder / ProgrammerFlashFile), flash);
    // substr runs to the end of the file, so besides the vector this proves that the flash file is
    // exactly 0x2000 bytes long.
    EXPECT_EQ(flash.substr(0x1FFE), std::string("\xE0\x00", 2)) << "reset vector";
}

// Random images written by srec_cat in its output variants must land in the programmer exactly
// as srec_cat itself turns them into binary.
TEST_F(Loader, FlashContentsMatchSrecCat)
{
    struct TVariant {
        const char *Output;
        const char *Input;
        const char *Format;
    };
    // The address length option changes which record types are written, so the loader meets its
    // formats with different address widths. The third column is the name the report must show.
    const TVariant variants[] = {
        {"-intel", "-intel", "Intel HEX"},
        {"-intel -address-length=3", "-intel", "Intel HEX"},
        {"-intel -address-length=2", "-intel", "Intel HEX"},
        {"-motorola", "-motorola", "S-record"},
        {"-motorola -address-length=3", "-motorola", "S-record"},
        {"-motorola -address-length=4", "-motorola", "S-record"},
    };
    // The fixed seed gives the same images on each run, so a failing round can be repeated.
    std::mt19937 rng(20240611);
    const fs::path work = dir_ / "oracle";
    fs::create_directories(work);
    for (int round = 0; round < 12; ++round) {
        // Twelve rounds go through the six variants twice.
        const TVariant &v = variants[round % std::size(variants)];
        std::string cat = "srec_cat";
        std::size_t bytes = 0;
        // Starts between 0x1000, the first flash address of the 61440-byte part, and 0x17FF, so
        // the low end is often left unfilled.
        unsigned address = 0x1000 + rng() % 0x800;
        for (int n = 0; address < 0x10000; ++n) {
            // Round 0 may draw a chunk large enough to fill the rest of memory; the others stay at
            // 3000 bytes or less. The minimum cuts a chunk off at 0xFFFF.
            const unsigned size =
                std::min<unsigned>(1 + rng() % (round == 0 ? 0x10000 : 3000), 0x10000 - address);
            std::string data(size, '\0');
            for (char &c : data)
                c = static_cast<char>(rng());
            const fs::path bin = work / ("chunk" + std::to_string(n) + ".bin");
            Write(bin, data);
            cat += " " + bin.string() + " -binary -offset " + std::to_string(address);
            bytes += size;
            // The gap of 0 to 1999 bytes keeps chunks from overlapping, so bytes is the exact
            // number of addresses written. A gap of 0 makes two chunks touch.
            address += size + rng() % 2000;
        }
        const fs::path image = dir_ / "random.img";
        const fs::path ref = work / "ref.bin";
        const fs::path log = work / "srec_cat.log";
        // About half of the images get an execution start address, which the loader must not count
        // or store as data.
        if (rng() % 2)
            cat += " -execution-start-address=0xFFFE";
        // Varies the data per record from 1 to 64 bytes, so that records seldom line up with the
        // chunks.
        cat += " -obs=" + std::to_string(1 + rng() % 64);
        ASSERT_EQ(std::system((cat + " -o " + image.string() + " " + v.Output + " >" +
                               log.string() + " 2>&1")
                                  .c_str()),
                  0)
            << cat << "\n"
            << Read(log);
        // Builds the expected file: gaps from 0x1000 up to, but not including, 0x10000 are filled
        // with 0xFF, then everything moves down by 0x1000 so that the first flash byte is the
        // first byte of the file.
        ASSERT_EQ(std::system(("srec_cat " + image.string() + " " + v.Input +
                               " -fill 0xFF 0x1000 0x10000 -offset -0x1000 -o " + ref.string() +
                               " -binary >" + log.string() + " 2>&1")
                                  .c_str()),
                  0)
            << Read(log);

        const TRun run = RunLine(Head + "ST72F321R9 FFILE=random.img" + Raw);
        ASSERT_EQ(run.Code, 0) << v.Output << "\n" << run.Output;
        const std::string flash = Read(dir_ / ProgrammerDefaultFolder / ProgrammerFlashFile);
        ASSERT_EQ(flash.size(), 61440u);
        // Compared inside EXPECT_TRUE so that a mismatch prints the round and the command rather
        // than two files of 61440 bytes.
        EXPECT_TRUE(flash == Read(ref)) << "round " << round << ": " << cat << " " << v.Output;
        EXPECT_NE(run.Output.find(std::string("Flash image: random.img, ") + v.Format + ", 0x"),
                  std::string::npos)
            << run.Output;
        EXPECT_NE(run.Output.find(", " + std::to_string(bytes) + " bytes, checksum 0x"),
                  std::string::npos)
            << run.Output;
        // Clears the chunks, the reference and the log, so the next round can't compare with an
        // old file.
        for (const auto &entry : fs::directory_iterator(work))
            fs::remove(entry.path());
    }
}

// The whole way a device name travels: composed by the wizard, split by its process runner,
// joined again by the loader. Catalogue names are trimmed, so a trailing space falls away.
TEST_F(Loader, DeviceNamesArriveExactlyThroughTheRunner)
{
    // The two names differ by one space and their flash sizes differ too. If a space were lost on
    // the way, the report would show the other part's range: 49152 bytes start at 0x4000, 32768 at
    // 0x8000.
    Write(dir_ / "devices.ini", "[My Device]\r\nFlashSize=32768\r\n"
                                "[My  Device]\r\nFlashSize=49152\r\n");
    const struct {
        std::string Name, Device, Flash;
    } cases[] = {{"My Device", "My Device", "0x8000-0xFFFF"},
                 {"My  Device", "My  Device", "0x4000-0xFFFF"},
                 {"My Device ", "My Device", "0x8000-0xFFFF"}};
    const fs::path old = fs::current_path();
    // ExecuteAndWait is given no folder, so the test process itself moves to where the loader and
    // its files are. The variable is cleared here for the same reason: the child takes over this
    // process's environment.
    fs::current_path(dir_);
    ::unsetenv("ZELVANE_PROGRAMMER_DIR");
    for (const auto &c : cases) {
        TParams params;
        params.DeviceName = c.Name;
        params.FlashFile = "zv_flash.hex";
        const std::string line = ComposeLoaderCommand(params, TPortTiming());
        std::string output;
        // Output may arrive in several chunks, so the callback appends them and the checks look at
        // the whole text afterwards.
        const ExecuteResult result = ExecuteAndWait(
            line, {[&output](const std::string &chunk) { output += chunk; }, {}, {}}, 60000);
        EXPECT_EQ(result.ExitCode, 0) << output;
        // The newline right after the name would expose a trailing space that had survived.
        EXPECT_NE(output.find("Device: " + c.Device + "\nPort"), std::string::npos) << output;
        EXPECT_NE(output.find("Flash: " + c.Flash + ","), std::string::npos) << output;
        EXPECT_NE(Read(dir_ / ProgrammerDefaultFolder / ProgrammerJobFile)
                      .find("Device=" + c.Device + "\n"),
                  std::string::npos);
    }
    fs::current_path(old);
}

// A whole process under the limit: the loader itself must turn the signal into an error.
TEST_F(Loader, FileSizeLimitFailsTheTransferAndKeepsTheOldJob)
{
    // The first job has 0x2000 bytes of flash and runs without a limit. The second needs 32768
    // bytes where 16384 are allowed, so writing its flash file must fail partway.
    const fs::path prog = dir_ / ProgrammerDefaultFolder;
    ASSERT_EQ(RunLine(Head + "ST7 Test Part E2 FFILE=e2_flash.s19" + Raw).Code, 0);
    const std::vector<std::string> oldJob = Entries(prog);
    const std::string oldFlash = Read(prog / ProgrammerFlashFile);

    const TRun run = RunLine(Head + "ST72F324J6 FFILE=zv_flash.hex" + Raw, {}, 16384);
    // Passing the limit raises a signal that by default ends the process, and RunProcess would
    // then give -1. Exit code 1 shows that the loader went on and reported the error itself.
    EXPECT_EQ(run.Code, 1) << run.Output;
    EXPECT_EQ(run.Last(), "Job not transferred: Cannot write the programmer folder " +
                              prog.string() + ": flash.bin: File too large");
    EXPECT_EQ(Entries(prog), oldJob);
    EXPECT_EQ(Read(prog / ProgrammerFlashFile), oldFlash);
    EXPECT_EQ(Read(prog / ProgrammerCounterFile), "1\n");
    // The half-written job must be cleaned up as well, not just kept out of the programmer folder.
    for (const std::string &name : Entries(dir_))
        EXPECT_EQ(name.find(".zelvane-programmer.new-"), std::string::npos) << name;
}

TEST_F(Loader, TemporaryFoldersOfDeadLoadersAreRemoved)
{
    // The child exits at once and is waited for, which yields a process number that no longer
    // belongs to a running process.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const std::string prefix = ".zelvane-programmer.new-";
    const fs::path dead = dir_ / (prefix + std::to_string(child));
    const fs::path deadOld = dir_ / (prefix + std::to_string(child) + ".old");
    // The test's own number stands for a second loader at work, since this process runs throughout
    // the transfer.
    const fs::path alive = dir_ / (prefix + std::to_string(::getpid()));
    for (const fs::path &dir : {dead, deadOld, alive})
        Write(dir / ProgrammerFlashFile, "half a job");

    ASSERT_EQ(RunLine(Head + "ST72F324J6 FFILE=zv_flash.hex" + Raw).Code, 0);
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_FALSE(fs::exists(deadOld));
    EXPECT_TRUE(fs::exists(alive)) << "a loader still running keeps its folder";
}

// ZELVANE_PROGRAMMER_DIR=. once replaced the whole working directory, loader and all.
TEST_F(Loader, OnlyAFolderTheLoaderMadeIsReplaced)
{
    const std::string line = Head + "ST72F324J6 FFILE=zv_flash.hex" + Raw;
    // Taken before the run, so the comparison afterwards shows that nothing was added, removed or
    // renamed in the working directory.
    const std::vector<std::string> before = Entries(dir_);
    const TRun here = RunLine(line, ".");
    EXPECT_EQ(here.Code, 1);
    // The message gives the full path although the variable holds just a dot.
    EXPECT_EQ(here.Last(), "Job not transferred: Cannot write the programmer folder " +
                               dir_.string() +
                               ": it holds files ZVSEND did not put there; name an empty or new "
                               "folder");
    EXPECT_EQ(Entries(dir_), before);

    Write(dir_ / "mine" / "notes.txt", "keep");
    EXPECT_EQ(RunLine(line, (dir_ / "mine").string()).Code, 1);
    EXPECT_EQ(Entries(dir_ / "mine"), std::vector<std::string>{"notes.txt"});

    // An empty folder, and a job folder written before the marker existed, are the loader's.
    fs::create_directory(dir_ / "empty");
    // No marker file here: the loader has to recognise the folder by its flash, job and counter
    // files.
    Write(dir_ / "earlier" / ProgrammerFlashFile, "old");
    Write(dir_ / "earlier" / ProgrammerJobFile, "[Job]\nDevice=ST72F324J6\n");
    Write(dir_ / "earlier" / ProgrammerCounterFile, "7\n");
    for (const char *folder : {"empty", "earlier"}) {
        const TRun run = RunLine(line, (dir_ / folder).string());
        EXPECT_EQ(run.Code, 0) << run.Output;
        EXPECT_TRUE(fs::exists(dir_ / folder / ProgrammerMarkerFile));
        // Once marked, the folder may hold other files and is still replaced.
        Write(dir_ / folder / "extra.txt", "x");
        // A second transfer, now with a foreign file in the folder, succeeds because the first one
        // left the marker.
        EXPECT_EQ(RunLine(line, (dir_ / folder).string()).Code, 0);
    }
    // The counter started at 7 and two transfers followed, so the old folder was taken over as a
    // job and not begun anew.
    EXPECT_EQ(Read(dir_ / "earlier" / ProgrammerCounterFile), "9\n");
}

// The loader's file names alone don't make a folder the loader's: the files must be regular and
// shaped as the loader writes them.
TEST_F(Loader, AFolderWithTheLoadersNamesButNotItsFilesIsLeftAlone)
{
    const std::string line = Head + "ST72F324J6 FFILE=zv_flash.hex" + Raw;
    // Each folder fails in its own way: here the job file's name belongs to a folder.
    fs::create_directories(dir_ / "subfolder" / ProgrammerJobFile);
    // 100000 bytes is more than the 65536 that the largest part may have, so this can't be a flash
    // file written by the loader, even with a plausible job file beside it.
    Write(dir_ / "own" / ProgrammerFlashFile, std::string(100000, 'x'));
    Write(dir_ / "own" / ProgrammerJobFile, "[Job]\nDevice=mine\n");
    // Right names, but the text lacks the job header and the counter holds more than a number.
    Write(dir_ / "notes" / ProgrammerJobFile, "my notes\n");
    Write(dir_ / "notes" / ProgrammerCounterFile, "12 boards\n");
    fs::create_directories(dir_ / "linked");
    // The link leads to a file that begins like a job, so its contents alone wouldn't give it
    // away; the entry itself has to be a regular file.
    fs::create_symlink(dir_ / "own" / ProgrammerJobFile, dir_ / "linked" / ProgrammerJobFile);
    for (const char *folder : {"subfolder", "own", "notes", "linked"}) {
        const std::vector<std::string> before = Entries(dir_ / folder);
        EXPECT_EQ(RunLine(line, (dir_ / folder).string()).Code, 1) << folder;
        EXPECT_EQ(Entries(dir_ / folder), before) << folder;
    }
}

// A loader killed between the two renames of the fallback for file systems that can't exchange
// left the old job aside and no folder: the next transfer puts it back and counts on from it.
TEST_F(Loader, AJobSetAsideByADeadLoaderIsRestored)
{
    // Makes the number of a process that has ended, so the loader can tell that nobody is still
    // working on the set-aside folder.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const fs::path aside = dir_ / (".zelvane-programmer.new-" + std::to_string(child) + ".old");
    // The marker and the counter make this a finished job worth restoring, unlike a leftover with
    // half a flash file.
    Write(aside / ProgrammerMarkerFile, "Made by ZVSEND\n");
    Write(aside / ProgrammerCounterFile, "41\n");

    const TRun run = RunLine(Head + "ST72F324J6 FFILE=zv_flash.hex" + Raw);
    ASSERT_EQ(run.Code, 0) << run.Output;
    const fs::path prog = dir_ / ProgrammerDefaultFolder;
    // Counting on from 41 proves that the old job was put back before the new one replaced it.
    EXPECT_EQ(Read(prog / ProgrammerCounterFile), "42\n");
    EXPECT_FALSE(fs::exists(aside));
}

TEST_F(Loader, SpecialAndHugeFilesAreRefusedUnread)
{
    // Opening a named pipe for reading waits for a writer, and there is none, so a loader that
    // opened it in the plain way would hang until the alarm.
    ASSERT_EQ(::mkfifo((dir_ / "pipe.hex").c_str(), 0644), 0);
    {
        std::ofstream big(dir_ / "big.hex", std::ios::binary);
        // Seeking to the limit and writing one byte makes the file one byte larger than allowed.
        // Most file systems store the skipped part as a hole, so it takes hardly any disk space.
        big.seekp(MaxImageFileSize);
        big.put(':');
    }
    // /dev/zero opens without waiting but has no end, so it must be refused by its kind; its size
    // would not reveal it.
    const struct {
        std::string Flash, Message;
    } cases[] = {{"./pipe.hex", "Cannot read ./pipe.hex: Not a regular file"},
                 {"/dev/zero", "Cannot read /dev/zero: Not a regular file"},
                 {"./big.hex", "Cannot read ./big.hex: Larger than the limit of 67108864 bytes"}};
    for (const auto &c : cases) {
        const TRun run = RunLine(Head + "ST72F324J6 FFILE=" + c.Flash + Raw);
        EXPECT_EQ(run.Code, 1) << run.Output;
        EXPECT_EQ(run.Last(), "Job not transferred: " + c.Message);
    }

    // The name must be free, as mkfifo fails on an existing entry. The catalogue is read from the
    // working directory and gets the same check as the images.
    fs::remove(dir_ / "devices.ini");
    ASSERT_EQ(::mkfifo((dir_ / "devices.ini").c_str(), 0644), 0);
    const TRun run = RunLine(Head + "ST72F324J6 FFILE=zv_flash.hex" + Raw);
    EXPECT_EQ(run.Code, 1) << run.Output;
    EXPECT_EQ(run.Last(), "Job not transferred: Cannot read devices.ini: Not a regular file");
    // Covers all the refusals above, since none of them may have created the folder.
    EXPECT_FALSE(fs::exists(dir_ / ProgrammerDefaultFolder));
}

} // namespace
