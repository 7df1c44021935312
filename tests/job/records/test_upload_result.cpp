/*
 * Checks that a stored result text turns into a TUploadResult and back without losing a byte, and
 * that a text of no known form gives no result. What ReadResultText returns goes straight into
 * ResultText, so a wording changed in only one of them fails.
 */
#include "job/records/upload_result.h"

#include <gtest/gtest.h>

namespace
{

// Stores and `--records` CSV written by every version hold these texts: each end reads back
// from its text and writes the same bytes again.
TEST(UploadResult, ReadsAndWritesTheStoredTexts)
{
    // Why keeps everything after the first colon and space, later colons included: "not staged:
    // disk full: yes" gives "disk full: yes".
    const struct {
        const char *Text;
        TUploadEnd End;
        int LoaderExit;
        const char *Why;
    } cases[] = {
        {"running", TUploadEnd::Running, 0, ""},
        {"done", TUploadEnd::Done, 0, ""},
        {"loader exit 1", TUploadEnd::LoaderExit, 1, ""},
        {"loader exit 137", TUploadEnd::LoaderExit, 137, ""},
        {"stopped", TUploadEnd::Stopped, 0, ""},
        {"time limit", TUploadEnd::TimeLimit, 0, ""},
        {"loader not started: no ZVSEND", TUploadEnd::LoaderNotStarted, 0, "no ZVSEND"},
        {"refused: =1+1", TUploadEnd::Refused, 0, "=1+1"},
        {"not staged: disk full: yes", TUploadEnd::NotStaged, 0, "disk full: yes"},
        {"not started: the store could not be written", TUploadEnd::NotStarted, 0,
         "the store could not be written"},
        {"ended without a result: the upload of station a is gone; number burned",
         TUploadEnd::Abandoned, 0, "the upload of station a is gone; number burned"},
        {"carried over without a record", TUploadEnd::CarriedOver, 0, ""},
    };
    for (const auto &c : cases) {
        const std::optional<TUploadResult> read = ReadResultText(c.Text);
        // Must stop the test on failure, as the lines below dereference the optional.
        ASSERT_TRUE(read) << c.Text;
        EXPECT_EQ(read->End, c.End) << c.Text;
        EXPECT_EQ(read->LoaderExit, c.LoaderExit) << c.Text;
        EXPECT_EQ(read->Why, c.Why) << c.Text;
        EXPECT_EQ(ResultText(*read), c.Text);
    }
}

TEST(UploadResult, NoEndForATextNoVersionWrites)
{
    // Case, a trailing space and the space after the colon all count; "stopped" takes no reason,
    // while "refused" needs one.
    for (const char *text :
         {"", "Done", "done ", "stopped: why", "refused", "refused:x", "not staged", "burned"})
        EXPECT_FALSE(ReadResultText(text)) << text;
}

} // namespace
