/*
 * Follows the programmer folder through successive transfers and through the states a failed or
 * killed loader can leave. Most tests prepare a folder, run one or more jobs, and compare file
 * contents, folder entries and the transfer counter before and after. A good transfer swaps in a
 * complete new job and adds one to the counter; a refused one must leave the old job and counter
 * as they were. Two kinds of neighbouring folder matter: ".zelvane-programmer.new-" with a process
 * id, used while a job is built, and ".zelvane-programmer.spare", kept empty between transfers.
 * Folders the loader can't recognise as its own must stay untouched.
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

// The programmer folder: how a transfer replaces it, what it leaves alone, and what a dead
// loader left behind.

namespace
{

TEST_F(Loader, EachTransferReplacesTheWholeJobAndCounts)
{
    const fs::path prog = dir_ / ProgrammerDefaultFolder;
    ASSERT_EQ(RunLine(Head + "ST7 Test Part E2 FFILE=e2_flash.s19 EFILE=zv_eeprom.hex" + Raw).Code,
              0);
    // The expected flash starts out erased, 0x2000 bytes of 0xFF from 0xE000, and gets the image
    // bytes laid over it. Offset 0x1FFE is address 0xFFFE.
    std::string flash(0x2000, '\xFF');
    flash.replace(0, 3, "\x9D\x20\xFE");
    // The explicit length is needed because the second byte is zero and would end a plain literal.
    flash.replace(0x1FFE, 2, std::string("\xE0\x00", 2));
    EXPECT_EQ(ReadBytes(prog / ProgrammerFlashFile), flash);
    std::string eeprom(0x80, '\xFF');
    eeprom.replace(0, 4, std::string("E2\x00\x01", 4));
    EXPECT_EQ(ReadBytes(prog / ProgrammerEEPROMFile), eeprom);
    EXPECT_EQ(ReadBytes(prog / ProgrammerCounterFile), "1\n");
    // The checksum covers the erased bytes too: the five image bytes sum to 667, and 667 + 8187 *
    // 255 = 2088352, whose low 16 bits are 0xDDA0.
    EXPECT_EQ(ReadBytes(prog / ProgrammerJobFile),
              "[Job]\nDevice=ST7 Test Part E2\nPort=02\nHVER=01\nSVER=24\nBOOTBLOCK=06\n"
              "OptionBytes=FCED\nResetDelay=25 microseconds\nErrorOnTime=1 seconds\n"
              "RAW=050300FCED 11014B 0F0104 0D041004FF00\nFlashRange=0xE000-0xFFFF\n"
              "FlashChecksum=0xDDA0\nEEPROMRange=0x1000-0x107F\nEEPROMChecksum=0x7BFC\n");

    const TRun second = RunLine(Head + "ST72F324J6 FFILE=zv_flash.hex" + Raw);
    ASSERT_EQ(second.Code, 0) << second.Output;
    EXPECT_EQ(second.Last(), InFull("Job transferred to zelvane-programmer (transfer 2)"));
    // This job has no EEPROM image, so the file of the job before must vanish. Leaving it would
    // mix two jobs in one folder.
    EXPECT_FALSE(fs::exists(prog / ProgrammerEEPROMFile));
    EXPECT_EQ(fs::file_size(prog / ProgrammerFlashFile), 0x8000u);
    const std::string job = ReadBytes(prog / ProgrammerJobFile);

    // Only an end record: the file is valid Intel HEX but has nothing to program. The refusal must
    // come before the stored job is touched, and it must not raise the counter.
    WriteBytes(dir_ / "zv_flash.hex", ":00000001FF\n");
    const TRun refused = RunLine(Head + "ST72F324J6 FFILE=zv_flash.hex" + Raw);
    EXPECT_EQ(refused.Code, 1);
    EXPECT_EQ(refused.Last(), "Job not transferred: zv_flash.hex: no data to program");
    EXPECT_EQ(ReadBytes(prog / ProgrammerJobFile), job);
    EXPECT_EQ(ReadBytes(prog / ProgrammerCounterFile), "2\n");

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
    ASSERT_EQ(RunLine(line).Code, 0);
    // The second transfer is the first that has an earlier job to replace. The spare folder is
    // looked at only after it.
    ASSERT_EQ(RunLine(line).Code, 0);
    // symlink_status looks at the entry itself, whereas is_directory on the path would accept a
    // link to a folder as well.
    ASSERT_TRUE(fs::is_directory(fs::symlink_status(spare)));

    // fs::remove deletes a folder only when it is empty and throws otherwise. The freed name then
    // becomes a link into a folder with someone's own file.
    fs::remove(spare);
    WriteBytes(dir_ / "mine" / "notes.txt", "keep");
    fs::create_directory_symlink(dir_ / "mine", spare);
    ASSERT_EQ(RunLine(line).Code, 0);
    // Nothing may be built in, moved from or deleted from the link's target.
    EXPECT_EQ(Entries(dir_ / "mine"), std::vector<std::string>{"notes.txt"});
    EXPECT_EQ(ReadBytes(dir_ / "mine" / "notes.txt"), "keep");
    EXPECT_FALSE(fs::exists(prog / "notes.txt"));

    // Now the spare folder holds a foreign file, which must not travel into the new job.
    WriteBytes(spare / "stray.bin", "not a job");
    ASSERT_EQ(RunLine(line).Code, 0);
    EXPECT_FALSE(fs::exists(prog / "stray.bin"));
    // All four transfers succeeded, so the odd spare folders cost neither a transfer nor the
    // count.
    EXPECT_EQ(ReadBytes(prog / ProgrammerCounterFile), "4\n");
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(spare)));
    EXPECT_TRUE(fs::is_empty(spare));
}

TEST_F(Loader, ProgrammerFolderFromTheEnvironment)
{
    // Neither "out" nor the folder in it exists yet, so the loader has to make both levels. The
    // space in the name must come through intact as well.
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
    // The variable names a regular file here, which the loader must neither delete nor replace.
    const fs::path wizard = dir_ / "zelvane";
    WriteBytes(wizard, "wizard program");
    const TRun run = RunLine(Head + "ST72F324J6 FFILE=zv_flash.hex" + Raw, wizard.string());
    EXPECT_EQ(run.Code, 1);
    EXPECT_EQ(run.Last(), "Job not transferred: Cannot write the programmer folder " +
                              wizard.string() + ": it is not a folder");
    EXPECT_EQ(ReadBytes(wizard), "wizard program");
    // The fixture's folder has no subfolders of its own, so a folder found now would be one the
    // failed transfer had made.
    for (const auto &entry : fs::directory_iterator(dir_))
        EXPECT_FALSE(entry.is_directory()) << entry.path() << " stayed behind";
}

// A whole process under the limit: the loader itself must turn the signal into an error.
TEST_F(Loader, FileSizeLimitFailsTheTransferAndKeepsTheOldJob)
{
    const fs::path prog = dir_ / ProgrammerDefaultFolder;
    // Run without a limit, to have an old job that the failing transfer could damage.
    ASSERT_EQ(RunLine(Head + "ST7 Test Part E2 FFILE=e2_flash.s19" + Raw).Code, 0);
    const std::vector<std::string> oldJob = Entries(prog);
    const std::string oldFlash = ReadBytes(prog / ProgrammerFlashFile);

    // The limit of 16384 bytes is half the 32768 bytes of flash this device needs, so writing
    // flash.bin fails midway. Going past the limit raises SIGXFSZ, which by default ends the
    // process; exit code 1 and a message show that the loader turned it into a write error.
    const TRun run = RunLine(Head + "ST72F324J6 FFILE=zv_flash.hex" + Raw, {}, 16384);
    EXPECT_EQ(run.Code, 1) << run.Output;
    EXPECT_EQ(run.Last(), "Job not transferred: Cannot write the programmer folder " +
                              prog.string() + ": flash.bin: File too large");
    EXPECT_EQ(Entries(prog), oldJob);
    EXPECT_EQ(ReadBytes(prog / ProgrammerFlashFile), oldFlash);
    EXPECT_EQ(ReadBytes(prog / ProgrammerCounterFile), "1\n");
    // The half-written folder must be gone too, not just kept out of the job's place.
    for (const std::string &name : Entries(dir_))
        EXPECT_EQ(name.find(".zelvane-programmer.new-"), std::string::npos) << name;
}

TEST_F(Loader, TemporaryFoldersOfDeadLoadersAreRemoved)
{
    // Gives a process id that belongs to no running process. _exit leaves out the parent's exit
    // handlers and buffered output, and waitpid is needed because an ended child keeps its id
    // until it is collected.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const std::string prefix = ".zelvane-programmer.new-";
    const fs::path dead = dir_ / (prefix + std::to_string(child));
    const fs::path deadOld = dir_ / (prefix + std::to_string(child) + ".old");
    // The test's own id stands for a second loader at work: this process surely lives while the
    // loader looks.
    const fs::path alive = dir_ / (prefix + std::to_string(::getpid()));
    for (const fs::path &dir : {dead, deadOld, alive})
        WriteBytes(dir / ProgrammerFlashFile, "half a job");

    ASSERT_EQ(RunLine(Head + "ST72F324J6 FFILE=zv_flash.hex" + Raw).Code, 0);
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_FALSE(fs::exists(deadOld));
    EXPECT_TRUE(fs::exists(alive)) << "a loader still running keeps its folder";
}

// ZELVANE_PROGRAMMER_DIR=. once replaced the whole working directory, loader and all.
TEST_F(Loader, OnlyAFolderTheLoaderMadeIsReplaced)
{
    const std::string line = Head + "ST72F324J6 FFILE=zv_flash.hex" + Raw;
    // Taken before the run, to show that the refusal adds and removes nothing.
    const std::vector<std::string> before = Entries(dir_);
    // The fixture's folder holds the loader and its inputs, so it's neither empty nor marked. The
    // message gives the resolved path and not the dot.
    const TRun here = RunLine(line, ".");
    EXPECT_EQ(here.Code, 1);
    EXPECT_EQ(here.Last(), "Job not transferred: Cannot write the programmer folder " +
                               dir_.string() +
                               ": it holds files ZVSEND did not put there; name an empty or new "
                               "folder");
    EXPECT_EQ(Entries(dir_), before);

    WriteBytes(dir_ / "mine" / "notes.txt", "keep");
    EXPECT_EQ(RunLine(line, (dir_ / "mine").string()).Code, 1);
    EXPECT_EQ(Entries(dir_ / "mine"), std::vector<std::string>{"notes.txt"});

    // An empty folder, and a job folder written before the marker existed, are the loader's.
    fs::create_directory(dir_ / "empty");
    // These three files have the shape the loader writes but lack the marker, so the folder must
    // be accepted by its contents.
    WriteBytes(dir_ / "earlier" / ProgrammerFlashFile, "old");
    WriteBytes(dir_ / "earlier" / ProgrammerJobFile, "[Job]\nDevice=ST72F324J6\n");
    WriteBytes(dir_ / "earlier" / ProgrammerCounterFile, "7\n");
    for (const char *folder : {"empty", "earlier"}) {
        const TRun run = RunLine(line, (dir_ / folder).string());
        EXPECT_EQ(run.Code, 0) << run.Output;
        EXPECT_TRUE(fs::exists(dir_ / folder / ProgrammerMarkerFile));
        // Once marked, the folder may hold other files and is still replaced.
        WriteBytes(dir_ / folder / "extra.txt", "x");
        EXPECT_EQ(RunLine(line, (dir_ / folder).string()).Code, 0);
    }
    // The count goes on from the 7 found there: two transfers into the folder make 9.
    EXPECT_EQ(ReadBytes(dir_ / "earlier" / ProgrammerCounterFile), "9\n");
}

// The loader's file names alone don't make a folder the loader's: the files must be regular and
// shaped as the loader writes them.
TEST_F(Loader, AFolderWithTheLoadersNamesButNotItsFilesIsLeftAlone)
{
    const std::string line = Head + "ST72F324J6 FFILE=zv_flash.hex" + Raw;
    // Makes a folder under the job file's name, so the name is right but the entry isn't a regular
    // file.
    fs::create_directories(dir_ / "subfolder" / ProgrammerJobFile);
    // 100000 bytes are more than the 65536 a flash can have. The job file beside it is well
    // shaped, so that one good file must not be enough.
    WriteBytes(dir_ / "own" / ProgrammerFlashFile, std::string(100000, 'x'));
    WriteBytes(dir_ / "own" / ProgrammerJobFile, "[Job]\nDevice=mine\n");
    // Both files are plain text under the loader's names: no [Job] heading in one, and more than a
    // number in the other.
    WriteBytes(dir_ / "notes" / ProgrammerJobFile, "my notes\n");
    WriteBytes(dir_ / "notes" / ProgrammerCounterFile, "12 boards\n");
    fs::create_directories(dir_ / "linked");
    // The link leads to a well-shaped job file, so a check that followed links would take this
    // folder for the loader's.
    fs::create_symlink(dir_ / "own" / ProgrammerJobFile, dir_ / "linked" / ProgrammerJobFile);
    for (const char *folder : {"subfolder", "own", "notes", "linked"}) {
        // Each folder is compared with its own earlier listing, as a refusal must not add a marker
        // or counter either.
        const std::vector<std::string> before = Entries(dir_ / folder);
        EXPECT_EQ(RunLine(line, (dir_ / folder).string()).Code, 1) << folder;
        EXPECT_EQ(Entries(dir_ / folder), before) << folder;
    }
}

// A loader killed between the two renames of the fallback for file systems that can't exchange
// left the old job aside and no folder: the next transfer puts it back and counts on from it.
TEST_F(Loader, AJobSetAsideByADeadLoaderIsRestored)
{
    // As with the dead loaders above, the id must belong to a process that has ended and been
    // collected, or the folder would count as one still in use.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const fs::path aside = dir_ / (".zelvane-programmer.new-" + std::to_string(child) + ".old");
    // The marker makes the set-aside folder recognisable as the loader's, and the counter is the
    // part whose survival can be seen after the next transfer.
    WriteBytes(aside / ProgrammerMarkerFile, "Made by ZVSEND\n");
    WriteBytes(aside / ProgrammerCounterFile, "41\n");

    const TRun run = RunLine(Head + "ST72F324J6 FFILE=zv_flash.hex" + Raw);
    ASSERT_EQ(run.Code, 0) << run.Output;
    const fs::path prog = dir_ / ProgrammerDefaultFolder;
    // 41 + 1 shows that the old job was put back before the new one replaced it. Had the folder
    // merely been deleted as a leftover, the count would have started again at 1.
    EXPECT_EQ(ReadBytes(prog / ProgrammerCounterFile), "42\n");
    EXPECT_FALSE(fs::exists(aside));
}

} // namespace
