#include "formats/image.h"
#include "job/batch_upload.h"
#include "job/profile.h"
#include "job/records/open_record_store.h"
#include "job/records/record_store.h"
#include "program/arguments.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

    int Upload(std::string &err, bool json = false)
    {
        std::ostringstream out, errors;
        const int code =
            RunBatchUpload("job.zvp", TPortTiming(), Places(), out, errors, LoaderTimeoutMs, json);
        err = errors.str();
        Out = out.str();
        return code;
    }
    TUploadPlaces Places() const { return {Dir.Path(), Dir.Path() + "/"}; }
    bool Exists(const std::string &name) const { return access((Dir / name).c_str(), F_OK) == 0; }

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
        if (serial)
            EXPECT_NE(err.str().find("No serial number could be reserved"), std::string::npos)
                << err.str();
    }
}

} // namespace
