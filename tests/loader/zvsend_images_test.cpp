/*
 * Checks which image file the loader picks and that its bytes reach the programmer folder
 * unchanged at the right offsets. Most tests run the loader in the fixture's folder and read back
 * the stored flash or EEPROM file, where offset 0 is the first address of that memory. The
 * catalogue test starts no loader and reads the shipped devices.ini directly. For random images
 * srec_cat writes the input and also produces the expected binary, so the loader's parser is
 * compared with an independent one. The last test uses inputs that would block or never end if
 * they were simply read.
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

// The images the loader reads: where it finds them, the sample catalogue and images, srec_cat
// as the reference for their contents, and files it refuses unread.

namespace
{

TEST_F(Loader, BareImageNamesAreLookedForBesideTheLoaderFirst)
{
    // A second copy of the loader makes its own folder differ from the working directory, which
    // stays dir_. Both folders then hold a zv_flash.hex.
    const fs::path progDir = dir_ / "prog";
    fs::create_directories(progDir);
    fs::copy_file(dir_ / "ZVSEND", progDir / "ZVSEND");
    // One data byte, 0xAA at 0x8000, which is the first flash address of ST72F324J6 and so offset
    // 0 of the stored flash. The fixture's image has 0x00 there, so that byte tells which file was
    // read.
    WriteBytes(progDir / "zv_flash.hex", ":01800000AAD5\n:00000001FF\n");
    const std::string line = Head + "ST72F324J6 FFILE=zv_flash.hex" + Raw;

    ASSERT_EQ(RunProcess(progDir / "ZVSEND", dir_, Arguments(line)).Code, 0);
    EXPECT_EQ(ReadBytes(dir_ / ProgrammerDefaultFolder / ProgrammerFlashFile)[0], '\xAA');

    // With the copy beside the loader gone, the same line must fall back to the image in the
    // working directory.
    fs::remove(progDir / "zv_flash.hex");
    ASSERT_EQ(RunProcess(progDir / "ZVSEND", dir_, Arguments(line)).Code, 0);
    EXPECT_EQ(ReadBytes(dir_ / ProgrammerDefaultFolder / ProgrammerFlashFile)[0], '\x00');
}

// The shipped catalogue must serve both the wizard's rules (a part for each branch of the
// port C rule, parts with and without EEPROM) and the loader's memory checks.
TEST(SampleCatalogue, EveryPartFitsTheLoaderAndEveryBranchIsThere)
{
    const TIniFile ini(std::string(ZV_RESOURCES_DIR) + "/devices.ini");
    std::string ninth;
    int withEEPROM = 0, without = 0;
    for (const std::string &part : ini.ReadSections()) {
        const std::int32_t flash = ini.ReadInteger(part, "FlashSize", 0);
        // The default of -1 makes a part without the key fail the range check: a part with no
        // EEPROM has to say so with 0.
        const std::int32_t eeprom = ini.ReadInteger(part, "EEPROMSize", -1);
        EXPECT_TRUE(flash > 0 && flash <= 0x10000) << part;
        // EEPROM starts at 0x1000 and flash at 0x10000 minus its size, and the two must not
        // overlap. With an EEPROM size of 0 this still keeps flash at or above 0x1000, so the real
        // upper limit is 0xF000 bytes, tighter than the line before.
        EXPECT_TRUE(eeprom >= 0 && 0x1000 + eeprom <= 0x10000 - flash) << part;
        (eeprom > 0 ? withEEPROM : without)++;
        // Index 8 is the ninth character, the J of ST72F324J6. Shorter names have none and are
        // passed over.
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
    // Replaces the fixture's catalogue, as the sample is meant for a part of the shipped one.
    fs::copy_file(std::string(ZV_RESOURCES_DIR) + "/devices.ini", dir_ / "devices.ini",
                  fs::copy_options::overwrite_existing);
    fs::copy(std::string(ZV_RESOURCES_DIR) + "/examples", dir_ / "examples");
    const std::string head = Head + "ST7FLITE39F2 FFILE=examples/";
    const TRun s19 = RunLine(head + "blink.s19 EFILE=examples/eeprom.hex" + Raw);
    ASSERT_EQ(s19.Code, 0) << s19.Output;
    // Has to be read before the second run, which replaces the whole folder.
    const std::string flash = ReadBytes(dir_ / ProgrammerDefaultFolder / ProgrammerFlashFile);
    // The text has 14 characters, and the explicit length of 15 keeps its closing zero byte in the
    // comparison.
    EXPECT_EQ(ReadBytes(dir_ / ProgrammerDefaultFolder / ProgrammerEEPROMFile).substr(0, 15),
              std::string("ZELVANE SAMPLE\0", 15));
    const TRun hex = RunLine(head + "blink.hex" + Raw);
    ASSERT_EQ(hex.Code, 0) << hex.Output;
    EXPECT_EQ(ReadBytes(dir_ / ProgrammerDefaultFolder / ProgrammerFlashFile), flash);
    // Offset 0x1FFE is address 0xFFFE when flash starts at 0xE000. As substr runs to the end, this
    // also requires the file to be exactly 0x2000 bytes long.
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
    // Twelve rounds over six variants use each one twice, with different data.
    const TVariant variants[] = {
        {"-intel", "-intel", "Intel HEX"},
        {"-intel -address-length=3", "-intel", "Intel HEX"},
        {"-intel -address-length=2", "-intel", "Intel HEX"},
        {"-motorola", "-motorola", "S-record"},
        {"-motorola -address-length=3", "-motorola", "S-record"},
        {"-motorola -address-length=4", "-motorola", "S-record"},
    };
    // A fixed seed gives the same images on each run, so a failing round can be repeated.
    std::mt19937 rng(20240611);
    const fs::path work = dir_ / "oracle";
    fs::create_directories(work);
    for (int round = 0; round < 12; ++round) {
        const TVariant &v = variants[round % std::size(variants)];
        std::string cat = "srec_cat";
        std::size_t bytes = 0;
        unsigned address = 0x1000 + rng() % 0x800;
        for (int n = 0; address < 0x10000; ++n) {
            // Adding 1 rules out empty chunks, and the second bound cuts the last one at the top
            // of memory: at 0xFFF0 at most 16 bytes fit. Only the first round can draw a chunk
            // large enough to fill the flash alone.
            const unsigned size =
                std::min<unsigned>(1 + rng() % (round == 0 ? 0x10000 : 3000), 0x10000 - address);
            std::string data(size, '\0');
            for (char &c : data)
                c = static_cast<char>(rng());
            const fs::path bin = work / ("chunk" + std::to_string(n) + ".bin");
            WriteBytes(bin, data);
            cat += " " + bin.string() + " -binary -offset " + std::to_string(address);
            bytes += size;
            // A gap of 0 to 1999 bytes follows. It may carry the address past 0x10000, which ends
            // the loop.
            address += size + rng() % 2000;
        }
        const fs::path image = dir_ / "random.img";
        const fs::path ref = work / "ref.bin";
        const fs::path log = work / "srec_cat.log";
        // About half the images get a start address record, which must change neither the contents
        // nor the byte count.
        if (rng() % 2)
            cat += " -execution-start-address=0xFFFE";
        cat += " -obs=" + std::to_string(1 + rng() % 64);
        ASSERT_EQ(std::system((cat + " -o " + image.string() + " " + v.Output + " >" +
                               log.string() + " 2>&1")
                                  .c_str()),
                  0)
            << cat << "\n"
            << ReadBytes(log);
        // Gaps become 0xFF as in erased flash, and the shift by -0x1000 puts the first flash byte
        // at offset 0. Without it the binary would begin with 0x1000 bytes of padding.
        ASSERT_EQ(std::system(("srec_cat " + image.string() + " " + v.Input +
                               " -fill 0xFF 0x1000 0x10000 -offset -0x1000 -o " + ref.string() +
                               " -binary >" + log.string() + " 2>&1")
                                  .c_str()),
                  0)
            << ReadBytes(log);

        const TRun run = RunLine(Head + "ST72F321R9 FFILE=random.img" + Raw);
        ASSERT_EQ(run.Code, 0) << v.Output << "\n" << run.Output;
        const std::string flash = ReadBytes(dir_ / ProgrammerDefaultFolder / ProgrammerFlashFile);
        ASSERT_EQ(flash.size(), 61440u);
        // Compared as a bool because EXPECT_EQ would print both 61440-byte strings on a mismatch.
        EXPECT_TRUE(flash == ReadBytes(ref)) << "round " << round << ": " << cat << " " << v.Output;
        EXPECT_NE(run.Output.find(std::string("Flash image: random.img, ") + v.Format + ", 0x"),
                  std::string::npos)
            << run.Output;
        // The reported count covers the chunks alone, not the gaps filled between them.
        EXPECT_NE(run.Output.find(", " + std::to_string(bytes) + " bytes, checksum 0x"),
                  std::string::npos)
            << run.Output;
        for (const auto &entry : fs::directory_iterator(work))
            fs::remove(entry.path());
    }
}

TEST_F(Loader, SpecialAndHugeFilesAreRefusedUnread)
{
    // Opening a pipe for reading normally waits for a writer, and none ever comes here, so the
    // file's type must be checked before such an open.
    ASSERT_EQ(::mkfifo((dir_ / "pipe.hex").c_str(), 0644), 0);
    {
        std::ofstream big(dir_ / "big.hex", std::ios::binary);
        // Seeking to the limit and writing one byte gives a file one byte too large, without
        // writing the 64 MiB before it. The block closes the stream so that the full size is there
        // before the loader runs.
        big.seekp(MaxImageFileSize);
        big.put(':');
    }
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

    // The catalogue is held to the same rule as the images. After four refusals there must still
    // be no programmer folder.
    fs::remove(dir_ / "devices.ini");
    ASSERT_EQ(::mkfifo((dir_ / "devices.ini").c_str(), 0644), 0);
    const TRun run = RunLine(Head + "ST72F324J6 FFILE=zv_flash.hex" + Raw);
    EXPECT_EQ(run.Code, 1) << run.Output;
    EXPECT_EQ(run.Last(), "Job not transferred: Cannot read devices.ini: Not a regular file");
    EXPECT_FALSE(fs::exists(dir_ / ProgrammerDefaultFolder));
}

} // namespace
