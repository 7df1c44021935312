#include "formats/image.h"
#include "job/batch_upload.h"
#include "job/open_record_store.h"
#include "job/profile.h"
#include "job/records/record_store.h"
#include "job/records/sqlite_loader.h"
#include "program/arguments.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

const std::string Flash = "S1078000AABBCCDD6A\r\nS9030000FC\r\n";
// Its numbers kept beside the profile (Store=), the sequence started as the folder is made.
const std::string EEPROMSerial = "[Serial]\r\nMemory=EEPROM\r\nAddress=0x1010\r\nFormat=BE\r\n"
                                 "Size=2\r\nStart=4660\r\nSequence=job-4660aa\r\n"
                                 "Store=records.db\r\n";

// A program folder with a catalogue, a flash image, a profile and a loader that only leaves
// its command line behind.
struct TJobFolder {
    TTempDir Dir;
    TWorkingDir InDir{Dir.Path()};

    explicit TJobFolder(const std::string &serial)
    {
        WriteBytes(Dir / "devices.ini", "[ST7TEST]\r\nFlashSize=32768\r\nEEPROMSize=256\r\n");
        WriteBytes(Dir / "a.s19", Flash);
        WriteBytes(Dir / "job.zvp", "[Details]\r\nDeviceName=ST7TEST\r\nFlashFile=a.s19\r\n"
                                    "EEPROMFile=\r\nOptionBytes=64749\r\n" +
                                        serial);
        WriteBytes(Dir / "ZVSEND", "#!/bin/sh\necho \"$*\" >ran.txt\n");
        chmod((Dir / "ZVSEND").c_str(), 0755);
        std::ostringstream out, err;
        if (!serial.empty() && StartSequence("job.zvp", out, err) != 0)
            throw std::runtime_error(err.str());
    }

    int Upload(std::string &err, bool json = false, const std::function<bool()> &stopAsked = {})
    {
        std::ostringstream out, errors;
        const int code = RunBatchUpload("job.zvp", TPortTiming(), Places(), out, errors,
                                        LoaderTimeoutMs, json, stopAsked);
        err = errors.str();
        Out = out.str();
        return code;
    }
    TUploadPlaces Places() const { return {Dir.Path(), Dir.Path() + "/"}; }
    bool Exists(const std::string &name) const { return access((Dir / name).c_str(), F_OK) == 0; }
    void Loader(const std::string &script)
    {
        WriteBytes(Dir / "ZVSEND", "#!/bin/sh\n" + script + "\n");
        chmod((Dir / "ZVSEND").c_str(), 0755);
    }
    // The records as --records prints them.
    std::string Records() const
    {
        std::ostringstream out, err;
        PrintRecords("job.zvp", "", out, err);
        return out.str() + err.str();
    }

    std::string Out;
};

// A serial meant for EEPROM with no EEPROM image stages one holding the serial alone; the
// chosen image is never changed, and the record names this board's serial.
TEST(JobUpload, EEPROMSerialWithoutImageStagesItsOwn)
{
    TJobFolder job(EEPROMSerial);
    std::string err;
    ASSERT_EQ(job.Upload(err), 0) << err;
    EXPECT_NE(ReadBytes(job.Dir / "ran.txt").find("EFILE=zv_eeprom.hex"), std::string::npos);
    const TMemoryImage eeprom = ReadImageFile(job.Dir / "zv_eeprom.hex", "staged");
    ASSERT_EQ(eeprom.Segments.size(), 1u);
    EXPECT_EQ(eeprom.Segments[0].Address, 0x1010u);
    EXPECT_EQ(eeprom.Segments[0].Data, (std::vector<std::uint8_t>{0x12, 0x34}));
    EXPECT_EQ(ReadBytes(job.Dir / "a.s19"), Flash);
    EXPECT_NE(job.Out.find("Serial: 4660, written as 12 34 at EEPROM 0x1010\u20130x1011"),
              std::string::npos)
        << job.Out;
    EXPECT_NE(job.Out.find("CRC-32 of EEPROM 0x1000\u20130x10FF, unused bytes 0xFF: 0x"),
              std::string::npos)
        << job.Out;

    ASSERT_EQ(job.Upload(err, true), 0) << err;
    EXPECT_NE(job.Out.find("\"written_as\": \"12 35\""), std::string::npos) << job.Out;
    EXPECT_NE(job.Out.find("\"result\": \"done\""), std::string::npos) << job.Out;
}

// A serial aimed outside its memory is refused before anything is staged or recorded as used.
TEST(JobUpload, SerialOutsideItsMemoryIsRefused)
{
    TJobFolder job("[Serial]\r\nMemory=EEPROM\r\nAddress=0x10FF\r\nFormat=BE\r\nSize=2\r\n"
                   "Start=1\r\n");
    std::string err;
    EXPECT_EQ(job.Upload(err), ExitJobRefused);
    EXPECT_NE(err.find("Address"), std::string::npos) << err;
    for (const char *name : {"zv_flash.hex", "zv_eeprom.hex", "zvparam.txt", "ran.txt"})
        EXPECT_FALSE(job.Exists(name)) << name;

    std::ostringstream out, errors;
    EXPECT_EQ(RunJobCheck("job.zvp", TPortTiming(), job.Places(), out, errors, false),
              ExitJobRefused);
    EXPECT_NE(errors.str().find("Address"), std::string::npos) << errors.str();
}

// The check reads and sums everything and writes nothing: no staged file, no store.
TEST(JobUpload, CheckStagesAndRecordsNothing)
{
    TJobFolder job(EEPROMSerial);
    std::ostringstream out, err;
    ASSERT_EQ(RunJobCheck("job.zvp", TPortTiming(), job.Places(), out, err, false), 0) << err.str();
    EXPECT_NE(out.str().find("Serial: 4660, written as 12 34"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("Command line: ZVSEND  LPT=00"), std::string::npos);
    for (const char *name : {"zv_flash.hex", "zv_eeprom.hex", "zvparam.txt", "ran.txt"})
        EXPECT_FALSE(job.Exists(name)) << name;
    TParams params;
    LoadProfile("job.zvp", params);
    EXPECT_TRUE(JobRecords("job.zvp", &*params.Serial, "").empty());
}

// Runs an upload in a child whose files can't grow past a few blocks, as on a full disk.
int UploadOnFullDisk(TJobFolder &job, std::string &err)
{
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{2048, 2048};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string errors;
        const int code = job.Upload(errors);
        WriteBytes(job.Dir / "err.txt", errors.substr(0, 1000));
        _exit(code);
    }
    int status = 0;
    waitpid(child, &status, 0);
    err = ReadBytes(job.Dir / "err.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(JobUpload, FullDiskRefusesASerialisedJobAndUploadsAnOther)
{
    {
        TJobFolder job(EEPROMSerial);
        std::string err;
        EXPECT_EQ(UploadOnFullDisk(job, err), ExitNoSerial) << err;
        EXPECT_NE(err.find("No serial number could be reserved"), std::string::npos) << err;
        for (const char *name : {"zv_flash.hex", "zv_eeprom.hex", "zvparam.txt", "ran.txt"})
            EXPECT_FALSE(job.Exists(name)) << name;
    }
    {
        TJobFolder job("");
        std::string err;
        EXPECT_EQ(UploadOnFullDisk(job, err), 0) << err;
        EXPECT_TRUE(job.Exists("ran.txt"));
        EXPECT_NE(err.find("No record was kept"), std::string::npos) << err;
    }
}

// Root writes anywhere, so a read-only folder can only be shown to another user.
TEST(JobUpload, ReadOnlyFolderRefusesASerialisedJobAndUploadsAnOther)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    for (const bool serial : {true, false}) {
        TJobFolder job(serial ? EEPROMSerial : "");
        TTempDir jobs;
        const std::string profile = jobs / "job.zvp";
        WriteBytes(profile, ReadBytes(job.Dir / "job.zvp"));
        chmod(jobs.Path().c_str(), 0555);
        std::ostringstream out, err;
        const int code = RunBatchUpload(profile, TPortTiming(), job.Places(), out, err);
        chmod(jobs.Path().c_str(), 0755);
        // Numbers kept beside the profile can't be; records of a job without them go to the
        // user's own store.
        EXPECT_EQ(code, serial ? ExitNoSerial : 0) << err.str();
        EXPECT_EQ(job.Exists("ran.txt"), !serial);
        if (serial) {
            EXPECT_NE(err.str().find("No serial number could be reserved"), std::string::npos)
                << err.str();
        }
    }
}

// An upload stopped (by a signal, in the program) leaves its record saying so, whether its
// loader had started or not, with a serial or without; one stopped before its loader stages
// nothing, and its number goes back by the rule; one whose loader ran burns it.
TEST(JobUpload, StoppedUploadLeavesItsRecord)
{
    for (const bool serial : {true, false})
        for (const bool loaderStarted : {true, false}) {
            SCOPED_TRACE(std::string(serial ? "serial" : "no serial") +
                         (loaderStarted ? ", loader started" : ", before the loader"));
            TJobFolder job(serial ? EEPROMSerial : "");
            job.Loader(": >started\nexec sleep 30");
            std::string err;
            job.Upload(err, false, [&] { return !loaderStarted || job.Exists("started"); });
            EXPECT_NE(job.Records().find(",stopped\r\n"), std::string::npos) << job.Records();
            EXPECT_EQ(job.Exists("started"), loaderStarted);
            EXPECT_EQ(job.Exists("zvparam.txt"), loaderStarted);
            // Back for the next board only when no loader saw it.
            if (serial) {
                job.Loader("exit 0");
                ASSERT_EQ(job.Upload(err), 0) << err;
                EXPECT_NE(job.Out.find(loaderStarted ? "Serial: 4661," : "Serial: 4660,"),
                          std::string::npos)
                    << job.Out;
            }
        }
}

// The embedded store locked past its wait while the loader ran: the upload ends with the code
// the shared database gives for the same, says what the board holds, and the number is never
// handed out again.
TEST(JobUpload, ResultTheStoreCantTakeEndsTheUploadWithItsCode)
{
    TJobFolder job(EEPROMSerial);
    job.Loader(": >started\nwhile [ ! -e locked ]; do sleep 0.05; done");
    std::atomic<bool> done{false};
    std::thread locker([&] {
        while (!job.Exists("started") && !done)
            usleep(20000);
        sqlite3 *db = nullptr;
        Sqlite().sqlite3_open_v2((job.Dir / "records.db").c_str(), &db, SQLITE_OPEN_READWRITE,
                                 nullptr);
        Sqlite().sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
        WriteBytes(job.Dir / "locked", "");
        while (!done)
            usleep(20000);
        Sqlite().sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        Sqlite().sqlite3_close(db);
    });
    std::string err;
    const int code = job.Upload(err);
    done = true;
    locker.join();
    EXPECT_EQ(code, ExitRecordsServerAway) << err;
    EXPECT_NE(err.find("The result of this upload (done, serial 4660) could not be written."),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("The board holds serial 4660 (12 34)."), std::string::npos) << err;

    job.Loader("exit 0");
    ASSERT_EQ(job.Upload(err), 0) << err;
    EXPECT_NE(job.Out.find("Serial: 4661,"), std::string::npos) << job.Out;
}

// An EEPROM serial is checked against the EEPROM image and staged into a copy of it: refused
// over bytes that image sets, taken beside them, the chosen file left as it was.
TEST(JobUpload, EEPROMSerialGoesIntoTheEEPROMImage)
{
    TJobFolder job(EEPROMSerial);
    WriteBytes(job.Dir / "job.zvp", "[Details]\r\nDeviceName=ST7TEST\r\nFlashFile=a.s19\r\n"
                                    "EEPROMFile=e.hex\r\nOptionBytes=64749\r\n" +
                                        EEPROMSerial);
    std::string err;
    WriteBytes(job.Dir / "e.hex", ":02101000AABB79\r\n:00000001FF\r\n");
    EXPECT_EQ(job.Upload(err), ExitJobRefused);
    EXPECT_NE(err.find("would overwrite what the image sets at 0x1010\u20130x1011"),
              std::string::npos)
        << err;
    EXPECT_FALSE(job.Exists("zv_eeprom.hex"));

    const std::string eeprom = ":02100000AABB89\r\n:00000001FF\r\n";
    WriteBytes(job.Dir / "e.hex", eeprom);
    ASSERT_EQ(job.Upload(err), 0) << err;
    const TMemoryImage staged = ReadImageFile(job.Dir / "zv_eeprom.hex", "staged");
    EXPECT_EQ(ImageBytes(staged, {0x1000, 0x1011}),
              (std::vector<std::uint8_t>{0xAA, 0xBB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x12, 0x34}));
    EXPECT_EQ(ReadBytes(job.Dir / "e.hex"), eeprom);
    EXPECT_EQ(ReadBytes(job.Dir / "zv_flash.hex"), Flash);
}

// A serial field may not damage the image: --check and --upload refuse one over the vectors or
// over bytes the image sets, naming the addresses, and take one over bytes it leaves 0xFF.
TEST(JobUpload, SerialFieldMayNotDamageTheImage)
{
    // Code at 0x8000-0x8003, a gap of 0xFF at 0x8010-0x8013, the reset vector at 0xFFFE.
    const std::string image = "S1078000AABBCCDD6A\r\nS1078010FFFFFFFF6C\r\nS105FFFE80007D\r\n";
    const struct {
        const char *field;
        const char *refusal; // empty: taken
    } cases[] = {
        {"Address=0xFFFE\r\nSize=2", "0xFFFE\u20130xFFFF lies over the interrupt vectors at "
                                     "0xFFFE\u20130xFFFF"},
        {"Address=0xFFD0\r\nSize=16", ""},
        {"Address=0xFFDE\r\nSize=4", "lies over the interrupt vectors at 0xFFE0\u20130xFFE1"},
        {"Address=0x8002\r\nSize=4",
         "0x8002\u20130x8005 would overwrite what the image sets at 0x8002\u20130x8003"},
        {"Address=0x8010\r\nSize=4", ""},
        {"Address=0x800E\r\nSize=4", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        TJobFolder job("[Serial]\r\nMemory=Flash\r\nFormat=DEC\r\nStart=1\r\n" +
                       std::string(c.field) + "\r\n");
        WriteBytes(job.Dir / "a.s19", image);
        std::ostringstream out, errors;
        const int check = RunJobCheck("job.zvp", TPortTiming(), job.Places(), out, errors, false);
        std::string err;
        const int upload = job.Upload(err);
        if (*c.refusal) {
            EXPECT_EQ(check, ExitJobRefused);
            EXPECT_EQ(upload, ExitJobRefused);
            EXPECT_NE(errors.str().find(c.refusal), std::string::npos) << errors.str();
            EXPECT_NE(err.find(c.refusal), std::string::npos) << err;
            EXPECT_FALSE(job.Exists("zv_flash.hex"));
        } else {
            EXPECT_EQ(check, 0) << errors.str();
            EXPECT_EQ(upload, 0) << err;
        }
    }
}

// Cells a spreadsheet would run as a formula start with a ', whoever wrote them (a station
// name, a catalogue's device name); numbers, dates and checksums keep their form.
TEST(RecordsCsv, FormulaCellsAreDefused)
{
    TUploadRecord record;
    record.StartUtc = "2026-12-16T04:58:07.888Z";
    record.DurationMs = -5;
    record.Station = "=cmd|\"/c calc\"!A1";
    record.User = "+user";
    record.Profile = "-job.zvp";
    record.Device = "@ST7";
    record.OptionBytes = "\tx";
    record.Port = "\rLPT";
    record.Serial = "-12";
    record.SerialBytes = "00 04 D2";
    record.FlashCrc32 = "0xFB1D181D";
    record.Result = "refused: =1+1";
    const std::string csv = RecordsCsv({record});
    EXPECT_EQ(csv.substr(csv.find("\r\n") + 2),
              "2026-12-16T04:58:07.888Z,-5,\"'=cmd|\"\"/c calc\"\"!A1\",'+user,'-job.zvp,'@ST7,"
              "'\tx,\"'\rLPT\",-12,00 04 D2,,0xFB1D181D,,,,,,refused: =1+1\r\n");
}

} // namespace
