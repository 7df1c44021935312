#include "job/batch_upload.h"
#include "program/arguments.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include "formats/catalogue.h"
#include "formats/image.h"
#include "job/profile.h"
#include "job/upload_turn.h"

#include <fcntl.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// What the upload says of blink.s19 before the loader's own output.
const std::string FlashSummary = "Flash: CRC-32 of flash 0xE000\u20130xFFFF, unused bytes 0xFF: "
                                 "0xFB1D181D; sum of the image's bytes: 0x0000030E\n";

// What the whole-process test can't wait for: the five-minute limit, here shortened.
TEST(BatchUpload, LoaderPastTheTimeLimitIsStopped)
{
    TTempDir work;
    TWorkingDir inWork(work.Path());
    WriteBytes(work / "devices.ini", "[ST7FLITE09]\r\nFlashSize=8192\r\nEEPROMSize=0\r\n");
    WriteBytes(work / "blink.s19", "S107E000AABBCCDD0A\r\n");
    WriteBytes(work / "job.zvp", "[Details]\r\nDeviceName=ST7FLITE09\r\nFlashFile=blink.s19\r\n"
                                 "EEPROMFile=\r\nOptionBytes=64749\r\n");
    WriteBytes(work / "ZVSEND", "#!/bin/sh\necho waiting for the programmer\nexec sleep 30\n");
    chmod((work / "ZVSEND").c_str(), 0755);

    std::ostringstream out, err;
    const int code =
        RunBatchUpload("job.zvp", TPortTiming(), {work.Path(), work.Path() + "/"}, out, err, 500);
    EXPECT_EQ(code, ExitLoaderTimedOut);
    EXPECT_EQ(out.str(), FlashSummary + "waiting for the programmer\n");
    EXPECT_EQ(err.str(), "zelvane: ZVSEND was stopped after 0.5 seconds.\n");
    EXPECT_EQ(ReadBytes(work / "zv_flash.hex"), "S107E000AABBCCDD0A\r\n");
}

// A program folder with a catalogue, a one-record flash image of four bytes and a loader that says
// it ran.
class BatchJob : public testing::Test
{
  protected:
    void SetUp() override
    {
        WriteBytes(work / "devices.ini", "[ST7FLITE09]\r\nFlashSize=8192\r\nEEPROMSize=128\r\n");
        WriteBytes(work / "blink.s19", "S107E000AABBCCDD0A\r\n");
        WriteBytes(work / "ZVSEND", "#!/bin/sh\necho loaded\n");
        chmod((work / "ZVSEND").c_str(), 0755);
    }

    void Profile(const std::string &lines)
    {
        WriteBytes(work / "job.zvp", "[Details]\r\nDeviceName=ST7FLITE09\r\n" + lines);
    }

    int Upload(int timeoutMs = 30000)
    {
        return RunBatchUpload("job.zvp", TPortTiming(), {work.Path(), work.Path() + "/"}, out, err,
                              timeoutMs);
    }

    bool NothingStaged() const
    {
        struct stat st;
        return stat((work / "zv_flash.hex").c_str(), &st) != 0 &&
               stat((work / "zvparam.txt").c_str(), &st) != 0;
    }

    // A sparse file of size bytes beginning with text.
    void Sparse(const std::string &name, const std::string &text, off_t size)
    {
        WriteBytes(work / name, text);
        ASSERT_EQ(truncate((work / name).c_str(), size), 0);
    }

    TTempDir work;
    TWorkingDir inWork{work.Path()};
    std::ostringstream out, err;
};

// Without a window nobody sees the choices a bad word decodes to, so such a profile is refused.
TEST_F(BatchJob, OptionWordTheWindowsCouldNotSaveIsRefused)
{
    for (const char *word :
         {"", "OptionBytes=abc\r\n", "OptionBytes=\r\n", "OptionBytes=99999999999\r\n",
          "OptionBytes=0xFFFFFFFF\r\n", "OptionBytes=70000\r\n", "OptionBytes=-5\r\n",
          "OptionBytes=64717\r\n"}) { // oscillator code 4: never chosen
        err.str("");
        Profile("FlashFile=blink.s19\r\nEEPROMFile=\r\n" + std::string(word));
        EXPECT_EQ(Upload(), ExitJobRefused) << word;
        EXPECT_NE(err.str().find("OptionBytes"), std::string::npos) << err.str();
        EXPECT_TRUE(NothingStaged()) << word;
    }
    for (const char *word : {"OptionBytes=64749\r\n", "OptionBytes=0xFCED\r\n"}) {
        Profile("FlashFile=blink.s19\r\nEEPROMFile=\r\n" + std::string(word));
        EXPECT_EQ(Upload(), 0) << word << err.str();
    }
}

// Refused before anything is read whole or staged: a huge profile, catalogue or image.
TEST_F(BatchJob, FilesPastTheirLimitsAreRefusedUnreadAndNothingIsStaged)
{
    const std::string job = "FlashFile=blink.s19\r\nEEPROMFile=\r\nOptionBytes=64749\r\n";
    Sparse("job.zvp", "[Details]\r\nDeviceName=ST7FLITE09\r\n" + job, off_t(MaxProfileSize) + 1);
    EXPECT_EQ(Upload(), ExitJobRefused) << err.str();

    Profile(job);
    Sparse("devices.ini", "[ST7FLITE09]\r\n", off_t(MaxCatalogueSize) + 1);
    EXPECT_EQ(Upload(), ExitJobRefused) << err.str();
    SetUp();

    Sparse("big.s19", "S0", off_t(MaxImageFileSize) + 1);
    Profile("FlashFile=big.s19\r\nEEPROMFile=\r\nOptionBytes=64749\r\n");
    EXPECT_EQ(Upload(), ExitJobRefused) << err.str();
    Profile("FlashFile=blink.s19\r\nEEPROMFile=big.s19\r\nOptionBytes=64749\r\n");
    EXPECT_EQ(Upload(), ExitJobRefused) << err.str();
    EXPECT_TRUE(NothingStaged());
}

// While another upload holds the program folder nothing is staged; the wait says so and ends
// with the time limit.
TEST_F(BatchJob, WaitForABusyFolderKeepsTheTimeLimit)
{
    Profile("FlashFile=blink.s19\r\nEEPROMFile=\r\nOptionBytes=64749\r\n");
    const int other = open((work / UploadLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    EXPECT_EQ(Upload(300), ExitLoaderTimedOut);
    EXPECT_EQ(err.str().rfind("zelvane: Waiting for another upload from " + work.Path() + "/", 0),
              0u)
        << err.str();
    EXPECT_TRUE(NothingStaged());
    close(other);

    err.str("");
    EXPECT_EQ(Upload(300), 0) << err.str();
    EXPECT_EQ(out.str(), FlashSummary + "loaded\n");
    EXPECT_EQ(err.str(), "");
}

} // namespace
