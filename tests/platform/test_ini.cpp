/*
 * Feeds INI texts to TIniFile and compares values, section lists and file bytes with what is
 * expected. Tables of cases drive reading, number parsing, writing and erasing, with the case name
 * or index telling the tests apart. A change first alters the text in memory, which Content()
 * shows, and reaches the disk with UpdateFile(), which throws when it can't save. The later tests
 * make saving fail in different ways and check that what was there before is still there.
 */
#include "platform/ini.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Sorted because a directory is listed in no fixed order. Comparing the whole list also catches a
// stray file whose name the test doesn't know.
std::vector<std::string> Entries(const std::string &dir)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Writes the bytes unchanged, line ends included, before the object is constructed on them. The
// fixed name f.ini is what the tests use to look at the file afterwards.
TIniFile IniWith(const TTempDir &dir, const std::string &content)
{
    WriteBytes(dir / "f.ini", content);
    return TIniFile(dir / "f.ini");
}

struct ReadCase {
    // Becomes part of the test's name, so it must be unique in its table and made of letters,
    // digits or underscores.
    const char *Name;
    std::string Content;
    const char *Section;
    const char *Key;
    // "DEF" is the default the test passes in, so here it means that no value was found.
    const char *Expected;
};

class IniRead : public testing::TestWithParam<ReadCase>
{
};

TEST_P(IniRead, ReadsLikeWindows)
{
    TTempDir dir;
    const ReadCase &c = GetParam();
    EXPECT_EQ(IniWith(dir, c.Content).ReadString(c.Section, c.Key, "DEF"), c.Expected);
}

// Blanks around a value go first, then one matching pair of quotes, and what was inside stays: k=
// "  v  " gives v with two blanks on both sides. A second pair inside the first is part of the
// value. The search ends with the first section of that name: in
// OnlyFirstDuplicateSectionSearched, j stands in a later [s] and the default comes back. An empty
// value differs from a missing one: "k=" gives an empty string, a bare "k" the default.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniRead,
    testing::Values(ReadCase{"Plain", "[S]\r\nk=v\r\n", "S", "k", "v"},
                    ReadCase{"NamesIgnoreCase", "[Sec]\r\nKey=Val\r\n", "sEC", "kEY", "Val"},
                    ReadCase{"BlanksTrimmed", "[ S ]\r\n\tk\t=  v \t\r\n", "S", "k", "v"},
                    ReadCase{"VerticalTabTrimmed", "[S]\r\n\vk=\vv\v\r\n", "S", "k", "v"},
                    ReadCase{"QuotesDropped", "[S]\r\nk=\"val\"\r\n", "S", "k", "val"},
                    ReadCase{"QuotedBlanksKept", "[S]\r\nk=  \"  v  \"  \r\n", "S", "k", "  v  "},
                    ReadCase{"OnePairOfQuotesOnly", "[S]\r\nk=\"'v'\"\r\n", "S", "k", "'v'"},
                    ReadCase{"UnmatchedQuotesKept", "[S]\r\nk=\"v'\r\n", "S", "k", "\"v'"},
                    ReadCase{"NamesNeverUnquoted", "[S]\r\n\"k\"=v\r\n", "S", "k", "DEF"},
                    ReadCase{"FirstDuplicateKeyWins", "[S]\nk=1\nk=2\n", "S", "k", "1"},
                    ReadCase{"OnlyFirstDuplicateSectionSearched", "[S]\nk=1\n[T]\n[s]\nj=3\n", "S",
                             "j", "DEF"},
                    ReadCase{"CommentLineSkipped", "[S]\n ;k=1\nk=2\n", "S", "k", "2"},
                    ReadCase{"SemicolonInValueKept", "[S]\nk=;x\n", "S", "k", ";x"},
                    ReadCase{"HashIsNoComment", "[S]\n#k=1\n", "S", "#k", "1"},
                    ReadCase{"EmptyValueIsAValue", "[S]\nk=\n", "S", "k", ""},
                    ReadCase{"KeyWithoutEqualsHasNoValue", "[S]\nk\n", "S", "k", "DEF"},
                    ReadCase{"MissingKey", "[S]\nk=1\n", "S", "j", "DEF"},
                    ReadCase{"MissingSection", "[S]\nk=1\n", "T", "k", "DEF"},
                    ReadCase{"KeyOfNextSectionNotFound", "[S]\n[T]\nk=1\n", "S", "k", "DEF"},
                    ReadCase{"RestOfHeaderIgnored", "[S] junk ] more\nk=v\n", "S", "k", "v"},
                    ReadCase{"LinesBeforeFirstSection", "k=v\n[S]\n", "S", "k", "DEF"},
                    ReadCase{"CrAloneEndsLines", "[S]\rk=v\rj=w", "S", "j", "w"},
                    ReadCase{"ByteOrderMarkSkipped", "\xEF\xBB\xBF[S]\r\nk=v\r\n", "S", "k", "v"},
                    ReadCase{"NoFinalLineEnd", "[S]\r\nk=v", "S", "k", "v"},
                    ReadCase{"EqualsInValue", "[S]\r\nk=a=b\r\n", "S", "k", "a=b"}),
    [](const testing::TestParamInfo<ReadCase> &info) { return info.param.Name; });

TEST(Ini, MissingFileReadsAsEmpty)
{
    TTempDir dir;
    // A missing file is no error to the constructor; the default passed in comes back from both
    // read methods.
    const TIniFile ini(dir / "none.ini");
    EXPECT_FALSE(ini.Exists());
    EXPECT_TRUE(ini.ReadSections().empty());
    EXPECT_FALSE(ini.SectionExists("S"));
    EXPECT_EQ(ini.ReadString("S", "k", "DEF"), "DEF");
    EXPECT_EQ(ini.ReadInteger("S", "k", 7), 7);
}

TEST(Ini, ListsSectionsInFileOrderWithDuplicates)
{
    TTempDir dir;
    // x=1 stands before the first header and belongs to no section, and ;[c] is a comment. The
    // name in [ a b ] loses its outer blanks but keeps the inner one. The last header counts
    // although no line end follows.
    const TIniFile ini =
        IniWith(dir, "x=1\r\n[B]\r\nk=1\r\n[ a b ]\r\n;[c]\r\n[B]\r\n[ST7FLITE09]");
    EXPECT_TRUE(ini.Exists());
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"B", "a b", "B", "ST7FLITE09"}));
    EXPECT_TRUE(ini.SectionExists("st7flite09"));
    EXPECT_FALSE(ini.SectionExists("c"));
}

struct IntegerCase {
    const char *Value;
    // 99 is the default the test passes in, so it marks a text that must be refused as a whole.
    std::int32_t Expected;
};

class IniInteger : public testing::TestWithParam<IntegerCase>
{
};

TEST_P(IniInteger, ParsesDecimalAndHex)
{
    TTempDir dir;
    const TIniFile ini = IniWith(dir, std::string("[S]\r\nk=") + GetParam().Value + "\r\n");
    EXPECT_EQ(ini.ReadInteger("S", "k", 99), GetParam().Expected) << "value: " << GetParam().Value;
}

// Hex digits fill 32 bits, read as a signed number: $FFFFFFFF is -1, while $100000000 needs a 33rd
// bit and gives the default. Decimal numbers must fit the signed range, so 2147483648 is refused
// instead of wrapping round to a negative number. Anything left over after the digits, as in 12abc
// or 1.5, spoils the whole value. Quotes are dropped before parsing.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniInteger,
    testing::Values(IntegerCase{"256", 256}, IntegerCase{"$FF", 255}, IntegerCase{"0xFF", 255},
                    IntegerCase{"0XFF", 255}, IntegerCase{"0xfced", 64749}, IntegerCase{" 12", 12},
                    IntegerCase{"+7", 7}, IntegerCase{"-5", -5}, IntegerCase{"\"42\"", 42},
                    IntegerCase{"$FFFFFFFF", -1}, IntegerCase{"2147483647", INT_MAX},
                    IntegerCase{"-2147483648", INT_MIN}, IntegerCase{"2147483648", 99},
                    IntegerCase{"$100000000", 99}, IntegerCase{"12abc", 99},
                    IntegerCase{"12 3", 99}, IntegerCase{"$", 99}, IntegerCase{"0x", 99},
                    IntegerCase{"", 99}, IntegerCase{"-", 99}, IntegerCase{"abc", 99},
                    IntegerCase{"0x1G", 99}, IntegerCase{"1.5", 99}));

struct WriteCase {
    const char *Name;
    std::string Before;
    const char *Section;
    const char *Key;
    const char *Value;
    // The complete file, so a change to an unrelated line fails the case too.
    std::string After;
};

class IniWrite : public testing::TestWithParam<WriteCase>
{
};

TEST_P(IniWrite, ChangesOneLineOnly)
{
    TTempDir dir;
    const WriteCase &c = GetParam();
    TIniFile ini = IniWith(dir, c.Before);
    ini.WriteString(c.Section, c.Key, c.Value);
    ini.UpdateFile();
    EXPECT_EQ(ReadBytes(dir / "f.ini"), c.After);
    // A second object reads the file from disk, so the value can't come from the first one's
    // memory.
    EXPECT_EQ(TIniFile(dir / "f.ini").ReadString(c.Section, c.Key, "DEF"), c.Value);
}

// A replaced line is rebuilt from the key as the file spells it, an equals sign and the value, so
// "  KEY = old " becomes "KEY=new"; its line end, or the lack of one, stays. An added line ends in
// CR LF even in an LF file. It goes below the last key of the first matching section: after y=2,
// ahead of the blank line and ;end. If the line above has no line end, it gets one first, or the
// two would run together. A new section goes to the end of the file.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniWrite,
    testing::Values(
        WriteCase{"ReplaceKeepsKeySpelling", "[App]\r\n  KEY = old \r\nother=1\r\n", "app", "key",
                  "new", "[App]\r\nKEY=new\r\nother=1\r\n"},
        WriteCase{"ReplaceInLfFile", "[A]\nk=old\nz=1\n", "A", "k", "new", "[A]\nk=new\nz=1\n"},
        WriteCase{"ReplaceInCrFile", "[A]\rk=1\r", "A", "k", "v", "[A]\rk=v\r"},
        WriteCase{"ReplaceLastLineWithoutLineEnd", "[A]\r\nk=1", "A", "k", "v", "[A]\r\nk=v"},
        WriteCase{"ReplaceFirstDuplicateOnly", "[A]\nk=1\nk=2\n", "A", "k", "v", "[A]\nk=v\nk=2\n"},
        WriteCase{"ReplaceEmptyValue", "[A]\r\nk=\r\n", "A", "k", "v", "[A]\r\nk=v\r\n"},
        WriteCase{"WriteEmptyValue", "[A]\r\nk=1\r\n", "A", "k", "", "[A]\r\nk=\r\n"},
        WriteCase{"AddAfterLastKeyBeforeBlankAndComment",
                  "[A]\r\nx=1\r\n;c\r\ny=2\r\n\r\n;end\r\n[B]\r\ny=2\r\n", "A", "k", "v",
                  "[A]\r\nx=1\r\n;c\r\ny=2\r\nk=v\r\n\r\n;end\r\n[B]\r\ny=2\r\n"},
        WriteCase{"AddToSectionWithoutKeys", "[A]\r\n\r\n[B]\r\n", "A", "k", "v",
                  "[A]\r\nk=v\r\n\r\n[B]\r\n"},
        WriteCase{"AddAfterKeyWithoutLineEnd", "[A]\r\nx=1", "A", "k", "v",
                  "[A]\r\nx=1\r\nk=v\r\n"},
        WriteCase{"AddInLfFileWithCrLf", "[A]\nx=1\n[B]\n", "A", "k", "v",
                  "[A]\nx=1\nk=v\r\n[B]\n"},
        WriteCase{"AddToFirstOfDuplicateSections", "[A]\r\nx=1\r\n[a]\r\nk=old\r\n", "A", "k", "v",
                  "[A]\r\nx=1\r\nk=v\r\n[a]\r\nk=old\r\n"},
        WriteCase{"AddSectionAtEnd", "[A]\r\nx=1\r\n\r\n", "B", "k", "v",
                  "[A]\r\nx=1\r\n\r\n[B]\r\nk=v\r\n"},
        WriteCase{"AddSectionAfterLineWithoutLineEnd", "[A]\r\nx=1", "B", "k", "v",
                  "[A]\r\nx=1\r\n[B]\r\nk=v\r\n"},
        WriteCase{"AddSectionToEmptyFile", "", "B", "k", "v", "[B]\r\nk=v\r\n"},
        WriteCase{"ByteOrderMarkKept", "\xEF\xBB\xBF[A]\r\nk=1\r\n", "A", "k", "v",
                  "\xEF\xBB\xBF[A]\r\nk=v\r\n"}),
    [](const testing::TestParamInfo<WriteCase> &info) { return info.param.Name; });

// Runs over the same table as ChangesOneLineOnly: the new text must be complete in memory while
// the disk still holds the old one.
TEST_P(IniWrite, DoesNotTouchTheFileBeforeUpdate)
{
    TTempDir dir;
    const WriteCase &c = GetParam();
    TIniFile ini = IniWith(dir, c.Before);
    ini.WriteString(c.Section, c.Key, c.Value);
    EXPECT_EQ(ReadBytes(dir / "f.ini"), c.Before);
    EXPECT_EQ(ini.Content(), c.After);
}

struct EraseCase {
    const char *Name;
    std::string Before;
    std::string After;
};

class IniErase : public testing::TestWithParam<EraseCase>
{
};

TEST_P(IniErase, RemovesOnlyThatSection)
{
    TTempDir dir;
    TIniFile ini = IniWith(dir, GetParam().Before);
    ini.EraseSection("Release");
    EXPECT_EQ(ini.Content(), GetParam().After);
    EXPECT_FALSE(ini.SectionExists("Release"));
}

// A section reaches from its header to the next header or the end of the file, so the comment ;c
// goes with it. Unlike reading and writing, which stop at the first match, erasing takes the
// duplicates as well. What stands before the first header, byte order mark included, is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniErase,
    testing::Values(
        EraseCase{"Last", "[A]\r\nk=1\r\n[Release]\r\nx=1\r\n", "[A]\r\nk=1\r\n"},
        EraseCase{"MiddleWithCommentsAndCase", "[A]\r\nk=1\r\n[ release ]\r\nx=1\r\n;c\r\n[B]\r\n",
                  "[A]\r\nk=1\r\n[B]\r\n"},
        EraseCase{"FirstKeepsLinesBeforeIt", "\xEF\xBB\xBF;top\n[Release]\nx=1\n[A]\nk=1",
                  "\xEF\xBB\xBF;top\n[A]\nk=1"},
        EraseCase{"Duplicates", "[Release]\r\nx=1\r\n[A]\r\n[RELEASE]\r\ny=2", "[A]\r\n"},
        EraseCase{"Missing", "[A]\r\nk=1", "[A]\r\nk=1"}),
    [](const testing::TestParamInfo<EraseCase> &info) { return info.param.Name; });

TEST(Ini, ValueIsWrittenAsGivenAndTrimmedOnReading)
{
    TTempDir dir;
    TIniFile ini = IniWith(dir, "[A]\r\n");
    // The blanks reach the file but are lost on reading. A value that needs them must be given
    // with quotes around it, as in QuotedBlanksKept.
    ini.WriteString("A", "k", " spaced ");
    EXPECT_EQ(ini.Content(), "[A]\r\nk= spaced \r\n");
    EXPECT_EQ(ini.ReadString("A", "k", "DEF"), "spaced");
}

TEST(Ini, CreatesMissingFile)
{
    TTempDir dir;
    TIniFile ini(dir / "new.ini");
    ini.WriteString("App", "key", "value");
    // The section exists in memory by now, so this line joins it below key instead of starting a
    // second [App].
    ini.WriteInteger("App", "n", -5);
    ini.UpdateFile();
    EXPECT_TRUE(ini.Exists());
    EXPECT_EQ(ReadBytes(dir / "new.ini"), "[App]\r\nkey=value\r\nn=-5\r\n");

    // The mask can be read only by setting it, so it is put back at once; it holds for the whole
    // process.
    const mode_t mask = umask(0);
    umask(mask);
    struct stat st;
    ASSERT_EQ(stat((dir / "new.ini").c_str(), &st), 0);
    // With a mask of 022 this is 0644. A temporary file from mkstemp has 0600, which must not be
    // passed on to the new file.
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
}

TEST(Ini, SaveKeepsPermissionsAndLeavesNoTemporaryFile)
{
    TTempDir dir;
    TIniFile ini = IniWith(dir, "[A]\r\nk=1\r\n");
    // 0640 is neither the 0600 of a mkstemp file nor the 0644 of a usual new one, so finding it
    // later means it was carried over.
    ASSERT_EQ(chmod((dir / "f.ini").c_str(), 0640), 0);
    ini.WriteInteger("A", "k", 64749);
    ini.UpdateFile();
    struct stat st;
    ASSERT_EQ(stat((dir / "f.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadBytes(dir / "f.ini"), "[A]\r\nk=64749\r\n");
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"f.ini"});
}

struct LinkCase {
    const char *Name;
    // A relative target counts from the folder that holds the link, here the temporary directory.
    const char *Target;  // what the link holds
    const char *Created; // the file the save must write, under the folder
};

class IniSaveThroughLink : public testing::TestWithParam<LinkCase>
{
};

// The link stays a link whether its target is there or not yet.
TEST_P(IniSaveThroughLink, WritesTheFileTheLinkNames)
{
    TTempDir dir;
    const LinkCase &c = GetParam();
    std::filesystem::create_directory(dir / "sub");
    WriteBytes(dir / "sub/real.ini", "[A]\r\nk=1\r\n");
    // sub/new.ini doesn't exist yet, so this link dangles too. The third case goes from link.ini
    // over hop.ini to that missing file.
    std::filesystem::create_symlink("sub/new.ini", dir / "hop.ini");
    std::filesystem::create_symlink(c.Target, dir / "link.ini");
    TIniFile ini(dir / "link.ini");
    // With the live target this replaces k=1; with a dangling one it starts from an empty text and
    // adds the section. Both give the same bytes.
    ini.WriteString("A", "k", "2");
    ini.UpdateFile();
    // Renaming a finished file onto link.ini itself would have put a plain file in the link's
    // place.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.ini"));
    EXPECT_EQ(ReadBytes(dir / c.Created), "[A]\r\nk=2\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniSaveThroughLink,
    testing::Values(LinkCase{"LiveTarget", "sub/real.ini", "sub/real.ini"},
                    LinkCase{"DanglingRelative", "sub/new.ini", "sub/new.ini"},
                    LinkCase{"DanglingThroughAnotherLink", "hop.ini", "sub/new.ini"}),
    [](const testing::TestParamInfo<LinkCase> &info) { return info.param.Name; });

// Each way of failing must leave the old file byte for byte and no stray temporary file.
class IniSaveFailure : public testing::Test
{
  protected:
    const std::string OldBytes = "; kept by hand\n[Details]\nDeviceName=ST7FLITE09\n[Other]\nx=1\n";

    // The message must match in full, so without a reason it has to end at the file name. The
    // folder must list p.zvp and nothing else.
    void ExpectRefusedAndKept(const std::string &reason = {})
    {
        TIniFile ini(FileName);
        // Long enough to lift the text from 59 to 249 bytes, well past the 64 that
        // WriteCutShortByFileSizeLimit allows.
        ini.WriteString("Details", "DeviceName", std::string(200, 'D'));
        try {
            ini.UpdateFile();
            ADD_FAILURE() << "the save did not fail";
        } catch (const std::runtime_error &e) {
            EXPECT_STREQ(e.what(), ("Unable to write to " + FileName + reason).c_str());
        }
        EXPECT_EQ(ReadBytes(FileName), OldBytes);
        EXPECT_EQ(Entries(Dir.Path()), std::vector<std::string>{"p.zvp"});
    }

    // Must stay above FileName, which is built from it; members are initialized in the order they
    // are declared.
    TTempDir Dir;
    std::string FileName = Dir / "p.zvp";
    void SetUp() override { WriteBytes(FileName, OldBytes); }
};

TEST_F(IniSaveFailure, WriteCutShortByFileSizeLimit)
{
    // Fails for root too: the temporary file can't grow past the limit.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // SIGXFSZ would end the test program by default. While it is ignored, the write returns an
    // error instead, and its text is the reason expected below.
    rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Lowering the soft limit alone leaves the hard one in place, so the old value can be set
    // again without special rights.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ExpectRefusedAndKept(": File too large");
    // The limit holds for the whole process and would cut short the files of later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
}

TEST_F(IniSaveFailure, ImmutableFolder)
{
    // Stops root as well, where the file system and the capabilities allow setting it.
    const int fd = open(Dir.Path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        close(fd);
        GTEST_SKIP() << "file attributes not supported here";
    }
    // Added to the flags already set, so that writing back the old ones restores the folder
    // exactly.
    int immutable = flags | FS_IMMUTABLE_FL;
    if (ioctl(fd, FS_IOC_SETFLAGS, &immutable) != 0) {
        close(fd);
        GTEST_SKIP() << "immutable flag not permitted here";
    }
    ExpectRefusedAndKept();
    // Nothing can be removed from an immutable folder, so the flag has to go before the temporary
    // directory is cleaned up.
    ioctl(fd, FS_IOC_SETFLAGS, &flags);
    close(fd);
}

TEST_F(IniSaveFailure, ReadOnlyFolder)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permission bits don't stop root";
    // p.zvp itself stays writable, so writing straight into it would succeed. The refusal comes
    // from needing to create a file in the folder.
    ASSERT_EQ(chmod(Dir.Path().c_str(), 0555), 0);
    ExpectRefusedAndKept();
    // Write permission is needed again to delete the file when the fixture ends.
    chmod(Dir.Path().c_str(), 0755);
}

TEST_F(IniSaveFailure, FileThatCannotBeRead)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permission bits don't stop root";
    // Writable but not readable. Taking it for an empty file would let the save replace it with
    // the one new section and lose the rest.
    ASSERT_EQ(chmod(FileName.c_str(), 0200), 0);
    TIniFile ini(FileName);
    ini.WriteString("Details", "DeviceName", "ST72F324J6");
    EXPECT_THROW(ini.UpdateFile(), std::runtime_error);
    // Needed before the comparison, which has to read the file.
    chmod(FileName.c_str(), 0644);
    EXPECT_EQ(ReadBytes(FileName), OldBytes);
}

TEST(Ini, LinkToItselfCannotBeReadEvenByRootAndIsNotReplaced)
{
    TTempDir dir;
    std::filesystem::create_symlink("loop.zvp", dir / "loop.zvp");
    TIniFile ini(dir / "loop.zvp");
    // A missing file gives false here too, but that one may be created by a save, while this one
    // must be refused.
    EXPECT_FALSE(ini.Exists());
    EXPECT_EQ(ini.Error(), "Too many levels of symbolic links");
    ini.WriteString("Details", "DeviceName", "ST72F324J6");
    EXPECT_THROW(ini.UpdateFile(), std::runtime_error);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "loop.zvp"));
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"loop.zvp"});
}

// A FIFO with no writer would block a plain open for good; a device would feed it without end.
TEST(Ini, SpecialFilesAreRefusedUnread)
{
    TTempDir dir;
    ASSERT_EQ(mkfifo((dir / "fifo.ini").c_str(), 0644), 0);
    std::filesystem::create_directory(dir / "folder.ini");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {dir / "fifo.ini", "Not a regular file"},
        {"/dev/zero", "Not a regular file"},
        {dir / "folder.ini", "Is a directory"}};
    alarm(20); // a hang ends the test program instead of the whole run
    for (const auto &[fileName, reason] : cases) {
        // The constructor doesn't throw for these; it keeps the reason for Error(), and the
        // exception comes with UpdateFile().
        TIniFile ini(fileName);
        EXPECT_FALSE(ini.Exists()) << fileName;
        EXPECT_EQ(ini.Error(), reason) << fileName;
        EXPECT_TRUE(ini.ReadSections().empty()) << fileName;
        ini.WriteString("A", "k", "v");
        EXPECT_THROW(ini.UpdateFile(), std::runtime_error) << fileName;
    }
    // Cancels the alarm, which would otherwise end the program in the middle of a later test.
    alarm(0);
}

TEST(Ini, SaveUnderAFileInsteadOfAFolderFails)
{
    TTempDir dir;
    WriteBytes(dir / "plain", "not a folder");
    // The path runs through a plain file, so there is no folder to create p.zvp in.
    const std::string fileName = dir / "plain/p.zvp";
    TIniFile ini(fileName);
    ini.WriteString("Details", "DeviceName", "X");
    try {
        ini.UpdateFile();
        ADD_FAILURE() << "the save did not fail";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), ("Unable to write to " + fileName).c_str());
    }
    EXPECT_EQ(ReadBytes(dir / "plain"), "not a folder");
}

} // namespace
