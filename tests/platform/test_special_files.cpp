// Every reader of the wizard's files must refuse a FIFO, a device or a folder named where a
// file is expected, at once and with a message naming it; before, a FIFO blocked the window for
// good and /dev/zero was read without end.

#include "formats/catalogue.h"
#include "formats/image_file.h"
#include "job/profile.h"
#include "platform/read_file.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

struct Reader {
    const char *Name;
    std::function<void(const std::string &path)> Read; // path of the file it is given
};

const Reader Readers[] = {
    {"IsImageFile", [](const std::string &path) { IsImageFile(path); }},
    {"LoadProfile",
     [](const std::string &path) {
         TParams params;
         LoadProfile(path, params);
     }},
    // The catalogue is devices.ini in the start directory: link that name to the special file.
    {"ReadDeviceList",
     [](const std::string &path) {
         TTempDir start;
         std::filesystem::create_symlink(path, start / "devices.ini");
         ReadDeviceList(start.Path());
     }},
    {"DeviceHasEEPROM",
     [](const std::string &path) {
         TTempDir start;
         std::filesystem::create_symlink(path, start / "devices.ini");
         DeviceHasEEPROM(start.Path(), "ST7FLITE09");
     }},
};

class SpecialFile : public testing::TestWithParam<Reader>
{
};

TEST_P(SpecialFile, IsRefusedAtOnceNamingTheFile)
{
    TTempDir dir;
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);
    std::filesystem::create_directory(dir / "folder");
    const std::pair<std::string, std::string> cases[] = {{dir / "pipe", "Not a regular file"},
                                                         {"/dev/zero", "Not a regular file"},
                                                         {dir / "folder", "Is a directory"}};
    alarm(20); // a hang ends the test program instead of the whole run
    for (const auto &[path, reason] : cases) {
        try {
            GetParam().Read(path);
            ADD_FAILURE() << path << " was read";
        } catch (const std::runtime_error &e) {
            const std::string message = e.what();
            EXPECT_EQ(message.find("Cannot open file \""), 0u) << message;
            EXPECT_NE(message.find("\". " + reason), std::string::npos) << message;
        }
    }
    alarm(0);
}

INSTANTIATE_TEST_SUITE_P(Readers, SpecialFile, testing::ValuesIn(Readers),
                         [](const testing::TestParamInfo<Reader> &info) {
                             return info.param.Name;
                         });

// The whole file comes back byte for byte, read into a buffer sized from the file, and the
// limit holds to the byte.
TEST(ReadRegularFile, WholeFileUpToTheLimit)
{
    TTempDir dir;
    std::string big(200000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + i / 251);
    WriteBytes(dir / "big", big);
    WriteBytes(dir / "empty", "");
    EXPECT_EQ(ReadRegularFile(dir / "big"), big);
    EXPECT_EQ(ReadRegularFile(dir / "big", big.size()), big);
    EXPECT_EQ(ReadRegularFile(dir / "empty"), "");
    EXPECT_EQ(ReadRegularFile(dir / "empty", 0), "");
    try {
        ReadRegularFile(dir / "big", big.size() - 1);
        ADD_FAILURE() << "a file over the limit was read";
    } catch (const TReadFileError &e) {
        EXPECT_STREQ(e.what(), "Larger than the limit of 199999 bytes");
    }
}

// Lines come back whole whatever the buffer: split between reads, longer than the buffer, the
// last one with or without its line feed.
TEST(LineReader, GivesEveryLineWhateverTheBufferSize)
{
    TTempDir dir;
    const std::string longLine(70000, 'x');
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"", {}},
        {"\n", {""}},
        {"a\nb\n", {"a", "b"}},
        {"\nfirst\r\n" + longLine + "\n\nlast", {"", "first\r", longLine, "", "last"}},
    };
    for (const auto &[text, lines] : cases) {
        WriteBytes(dir / "text", text);
        for (std::size_t buffer : {1, 2, 3, 7, 16384}) {
            TLineReader reader(dir / "text", text.size(), buffer);
            EXPECT_EQ(reader.Size(), text.size());
            std::vector<std::string> got;
            for (std::string_view line; reader.Next(line);)
                got.emplace_back(line);
            EXPECT_EQ(got, lines) << "buffer " << buffer << ", text of " << text.size();
        }
    }
    try {
        TLineReader reader(dir / "text", 10);
        ADD_FAILURE() << "a file over the limit was opened";
    } catch (const TReadFileError &e) {
        EXPECT_STREQ(e.what(), "Larger than the limit of 10 bytes");
    }
}

} // namespace
