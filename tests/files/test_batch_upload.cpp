/*
 * Runs a batch upload in a temporary folder with a shell script in the loader's place, and checks
 * the exit code, both output streams and the file left behind when time runs out.
 */
#include "files/arguments.h"
#include "files/batch_upload.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sstream>
#include <sys/stat.h>

namespace
{

// What the whole-process test can't wait for: the five-minute limit, here shortened.
TEST(BatchUpload, LoaderPastTheTimeLimitIsStopped)
{
    TTempDir work;
    TWorkingDir inWork(work.Path());
    WriteBytes(work / "devices.ini", "[ST7FLITE09]\r\nEEPROMSize=0\r\n");
    WriteBytes(work / "blink.s19", "S00600004844521B\r\n");
    WriteBytes(work / "job.zvp", "[Details]\r\nDeviceName=ST7FLITE09\r\nFlashFile=blink.s19\r\n"
                                 "EEPROMFile=\r\nOptionBytes=64749\r\n");
    // exec puts sleep in the shell's own process, so stopping that process leaves no sleeping
    // child.
    WriteBytes(work / "ZVSEND", "#!/bin/sh\necho waiting for the programmer\nexec sleep 30\n");
    chmod((work / "ZVSEND").c_str(), 0755);

    std::ostringstream out, err;
    // The limit is in milliseconds: 500 becomes "0.5 seconds" in the message.
    const int code =
        RunBatchUpload("job.zvp", TPortTiming(), {work.Path(), work.Path() + "/"}, out, err, 500);
    EXPECT_EQ(code, ExitLoaderTimedOut);
    EXPECT_EQ(out.str(), "waiting for the programmer\n");
    EXPECT_EQ(err.str(), "zelvane: ZVSEND was stopped after 0.5 seconds.\n");
    // The copied flash file remains after the timeout, byte for byte.
    EXPECT_EQ(ReadBytes(work / "zv_flash.hex"), "S00600004844521B\r\n");
}

} // namespace
