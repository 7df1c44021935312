/*
 * Checks that a job's settings can be written to a profile's [Details] section and read back, and
 * that a save leaves the rest of the file alone. Filled and InitialChoices supply the settings,
 * SaveProfile and LoadProfile do the work on files in a temporary folder, and ExpectOptions
 * compares the options. Saves are compared byte for byte, so line ends and key order count too.
 * The last test makes a write fail half way and expects the old file back untouched.
 */
#include "core/option_word.h"
#include "job/profile.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace
{

// Tests that load into this object catch a field LoadProfile forgets to set, because the old value
// would still be there. Saved, its options give the word 65282, which is 0xFF02.
TParams Filled()
{
    TParams p;
    p.DeviceName = "old";
    p.FlashFile = "old.s19";
    p.EEPROMFile = "old.hex";
    p.PortCInterrupt = 1;
    p.ReadOutProtection = 1;
    p.ClockFilter = 1;
    p.Oscillator = 6;
    p.LowVoltageDetect = 3;
    p.ResetOnHalt = 1;
    p.HardwareWatchdog = 1;
    return p;
}

// What the option windows show before the user changes anything.
TParams InitialChoices()
{
    TParams p;
    p.Oscillator = 1; // "Internal RC"
    return p;
}

// Leaves out the device and file names, which the callers check themselves because they expect
// different values for them.
void ExpectOptions(const TParams &p, const TParams &expected)
{
    EXPECT_EQ(p.PortCInterrupt, expected.PortCInterrupt);
    EXPECT_EQ(p.ReadOutProtection, expected.ReadOutProtection);
    EXPECT_EQ(p.ClockFilter, expected.ClockFilter);
    EXPECT_EQ(p.Oscillator, expected.Oscillator);
    EXPECT_EQ(p.LowVoltageDetect, expected.LowVoltageDetect);
    EXPECT_EQ(p.ResetOnHalt, expected.ResetOnHalt);
    EXPECT_EQ(p.HardwareWatchdog, expected.HardwareWatchdog);
}

TEST(Profile, SavesInitialChoicesWithoutEEPROM)
{
    TTempDir dir;
    TParams p = InitialChoices();
    p.DeviceName = "ST7FLITE09";
    p.FlashFile = "/home/ann/jobs/blink.s19";
    // A new file gets CRLF line ends, an empty EEPROMFile still gets its key, and the option word
    // is written in decimal: 64749 is 0xFCED.
    SaveProfile(dir / "job.zvp", p);
    EXPECT_EQ(ReadBytes(dir / "job.zvp"), "[Details]\r\n"
                                          "DeviceName=ST7FLITE09\r\n"
                                          "FlashFile=/home/ann/jobs/blink.s19\r\n"
                                          "EEPROMFile=\r\n"
                                          "OptionBytes=64749\r\n");
}

TEST(Profile, SaveKeepsOtherContent)
{
    TTempDir dir;
    WriteBytes(dir / "job.zvp", "; my notes\n[Details]\nOptionBytes = 1\nComment=first board\n\n"
                                "[Extra]\nDeviceName=not this one\n");
    TParams p = Filled();
    p.DeviceName = "ST7 LITE 09";
    SaveProfile(dir / "job.zvp", p);
    // OptionBytes is replaced in its place, keeping its LF but losing the spaces around the equals
    // sign. The three missing keys go to the end of [Details], before the blank line, with CRLF.
    // The DeviceName in [Extra] must not be mistaken for the one in [Details].
    EXPECT_EQ(ReadBytes(dir / "job.zvp"),
              "; my notes\n[Details]\nOptionBytes=65282\nComment=first board\n"
              "DeviceName=ST7 LITE 09\r\nFlashFile=old.s19\r\nEEPROMFile=old.hex\r\n\n"
              "[Extra]\nDeviceName=not this one\n");
}

TEST(Profile, RoundTrip)
{
    TTempDir dir;
    const TParams saved = Filled();
    SaveProfile(dir / "job.zvp", saved);
    TParams loaded;
    EXPECT_TRUE(LoadProfile(dir / "job.zvp", loaded));
    EXPECT_EQ(loaded.DeviceName, saved.DeviceName);
    EXPECT_EQ(loaded.FlashFile, saved.FlashFile);
    EXPECT_EQ(loaded.EEPROMFile, saved.EEPROMFile);
    ExpectOptions(loaded, saved);
}

TEST(Profile, LoadsDecimalAndHexOptionWord)
{
    TTempDir dir;
    // Four spellings of one number, 64749. The section and the first key are in lower case, so
    // finding them must not depend on case.
    for (const char *word : {"64749", "0xFCED", "0XFCED", "$FCED"}) {
        WriteBytes(dir / "job.zvp",
                   std::string("[details]\r\ndevicename=D\r\nFlashFile=f.hex\r\nEEPROMFile=\r\n"
                               "OptionBytes=") +
                       word + "\r\n");
        TParams p = Filled();
        EXPECT_TRUE(LoadProfile(dir / "job.zvp", p));
        EXPECT_EQ(p.DeviceName, "D");
        EXPECT_EQ(p.FlashFile, "f.hex");
        EXPECT_EQ(p.EEPROMFile, "") << "an empty value stays empty";
        ExpectOptions(p, InitialChoices());
    }
}

TEST(Profile, MissingKeysLoadAsErrorAndMinusOne)
{
    TTempDir dir;
    TParams minusOne;
    DecodeOptionBytes(-1, minusOne);

    WriteBytes(dir / "keys.zvp", "[Details]\r\nOptionBytes=abc\r\n");
    WriteBytes(dir / "section.zvp", "[Other]\r\nDeviceName=D\r\n");
    // The flag is LoadProfile's expected result: true as soon as [Details] exists, even if its
    // option word is "abc" and its names are missing, and false without the section or the file.
    // The fields are overwritten in either case.
    const std::vector<std::pair<std::string, bool>> cases = {
        {dir / "keys.zvp", true}, {dir / "section.zvp", false}, {dir / "none.zvp", false}};
    for (const auto &[fileName, usable] : cases) {
        TParams p = Filled();
        EXPECT_EQ(LoadProfile(fileName, p), usable) << fileName;
        EXPECT_EQ(p.DeviceName, "ERROR");
        EXPECT_EQ(p.FlashFile, "ERROR");
        EXPECT_EQ(p.EEPROMFile, "ERROR");
        ExpectOptions(p, minusOne);
    }
}

TEST(Profile, FailedSaveKeepsOldFile)
{
    TTempDir dir;
    const std::string old = "[Details]\r\nDeviceName=ST7FLITE09\r\n[Mine]\r\nnote=keep me\r\n";
    WriteBytes(dir / "job.zvp", old);

    // A size limit stops the write for root too, half way through the new content.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the test
    // process.
    rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit saved = limit;
    // Lowering just the soft limit allows it to be raised again afterwards. 40 bytes is less than
    // the 56 the old file already holds.
    limit.rlim_cur = 40;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    try {
        SaveProfile(dir / "job.zvp", Filled());
        ADD_FAILURE() << "the save did not fail";
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(std::string(e.what()),
                  "Unable to write to " + (dir / "job.zvp") + ": File too large");
    }
    // Limit and signal handler belong to the whole process, so they are put back before later
    // tests write their files.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    // This holds only if the save does not cut the old file short before the new content is
    // completely written.
    EXPECT_EQ(ReadBytes(dir / "job.zvp"), old);
}

} // namespace
