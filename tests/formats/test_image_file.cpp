/*
 * Writes small files into a temporary directory and checks that IsImageFile accepts those that
 * begin with a capital S or a colon, and throws when the path cannot be read.
 */
#include "formats/image_file.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

// What follows the first byte is not judged, so plain text passes, while a space, line end or byte
// order mark in front makes the answer false.
TEST(ImageFile, LooksAtTheFirstByteOnly)
{
    TTempDir dir;
    const std::vector<std::pair<std::string, bool>> cases = {
        {"S00F000068656C6C6F202020202000003C\r\n", true},
        {":10010000214601360121470136007EFE09D21901\r\n", true},
        {"Some text that is no image", true},
        {"S", true},
        {"s00F0000", false},
        {"\xEF\xBB\xBFS00F0000", false},
        {"\r\nS00F0000", false},
        {" :1001", false},
        {"", false}};
    for (const auto &[content, expected] : cases) {
        WriteBytes(dir / "image", content);
        EXPECT_EQ(IsImageFile(dir / "image"), expected) << '"' << content << '"';
    }
}

TEST(ImageFile, MissingFileIsFileNotFound)
{
    TTempDir dir;
    try {
        IsImageFile(dir / "missing.s19");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "File not found");
    }
}

TEST(ImageFile, UnreadableFileGivesTheSystemsReason)
{
    TTempDir dir;
    try {
        // The directory itself is given as the file, which makes reading fail without changing any
        // permissions.
        IsImageFile(dir.Path());
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + dir.Path() + "\". Is a directory");
    }
}

} // namespace
