/*
 * Releases, checks and uploads a job in a temporary folder, with a small shell script in the
 * loader's place, and looks at what the commands leave in the profile, the output and the upload
 * records. TReleaseFolder sets up the folder and wraps the three commands. Releasing writes a
 * [Release] section that later checks and uploads compare the job with, so the drift tests release
 * first, then change one thing and expect exit code 65. The Stats tests at the end count upload
 * records they make up themselves.
 */
#include "job/batch_upload.h"
#include "job/open_record_store.h"
#include "job/profile.h"
#include "job/release.h"
#include "job/stats.h"
#include "platform/ini.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Four data bytes at 0x8000, which is where a flash of 32768 bytes ending at 0xFFFF begins.
const std::string Flash = "S1078000AABBCCDD6A\r\nS9030000FC\r\n";
const std::string Details = "[Details]\r\nDeviceName=ST7TEST\r\nFlashFile=a.s19\r\n"
                            "EEPROMFile=e.hex\r\nOptionBytes=0xFCED\r\n";
// The serial number takes two bytes at 0x1010, clear of the image in e.hex, which fills 0x1000 and
// 0x1001. Step, Last and OnFailure are left out, and a later save adds them.
const std::string Serial = "[Serial]\r\nMemory=EEPROM\r\nAddress=0x1010\r\nFormat=BE\r\n"
                           "Size=2\r\nStart=4660\r\nSequence=job-release\r\n";

// A program folder with a catalogue, two images, a serialised profile and a loader that only
// leaves its command line behind.
struct TReleaseFolder {
    TTempDir Dir;
    // Must stay declared after Dir, whose path it needs when it is initialised. The commands are
    // given plain "job.zvp", so they depend on this being the current folder.
    TWorkingDir InDir{Dir.Path()};

    TReleaseFolder()
    {
        WriteBytes(Dir / "devices.ini", "[ST7TEST]\r\nFlashSize=32768\r\nEEPROMSize=256\r\n");
        WriteBytes(Dir / "a.s19", Flash);
        WriteBytes(Dir / "e.hex", ":021000001234A8\r\n:00000001FF\r\n");
        WriteBytes(Dir / "job.zvp", Details + Serial);
        // The file ran.txt is how the tests tell whether the loader ran. The script ends with the
        // exit code of echo, 0, so an upload through it succeeds.
        WriteBytes(Dir / "ZVSEND", "#!/bin/sh\necho \"$*\" >ran.txt\n");
        chmod((Dir / "ZVSEND").c_str(), 0755);
        std::ostringstream out, err;
        // The job numbers its boards from a sequence, so that sequence is started before a test
        // uploads. ADD_FAILURE is used because gtest's ASSERT macros return from the function and
        // cannot stand in a constructor.
        if (StartSequence("job.zvp", out, err) != 0)
            ADD_FAILURE() << err.str();
    }

    TUploadPlaces Places() const { return {Dir.Path(), Dir.Path() + "/"}; }
    bool Exists(const std::string &name) const { return access((Dir / name).c_str(), F_OK) == 0; }

    // Out and Err are replaced by every command, so a test has to look at the text of one before
    // it runs the next.
    int Run(const std::function<int(std::ostream &, std::ostream &)> &command)
    {
        std::ostringstream out, err;
        const int code = command(out, err);
        Out = out.str();
        Err = err.str();
        return code;
    }
    int Release()
    {
        return Run([&](std::ostream &out, std::ostream &err) {
            return RunRelease("job.zvp", TPortTiming(), Places(), out, err);
        });
    }
    int Upload()
    {
        return Run([&](std::ostream &out, std::ostream &err) {
            return RunBatchUpload("job.zvp", TPortTiming(), Places(), out, err);
        });
    }
    int Check()
    {
        return Run([&](std::ostream &out, std::ostream &err) {
            return RunJobCheck("job.zvp", TPortTiming(), Places(), out, err, true);
        });
    }
    // Changes one key in the file directly, without SaveProfile, so a [Release] section already
    // there stays as it was and no longer matches the job.
    void SetKey(const std::string &section, const std::string &key, const std::string &value)
    {
        TIniFile ini(Dir / "job.zvp");
        ini.WriteString(section, key, value);
        ini.UpdateFile();
    }

    std::string Out, Err;
};

// Released, the profile gains a [Release] section after its own, written in one fixed order;
// [Details] keeps every byte (its hex option word too), and the job still uploads.
TEST(Release, WritesItsSectionAndLeavesTheJobAsItWas)
{
    TReleaseFolder job;
    ASSERT_EQ(job.Release(), 0) << job.Err;
    const std::string profile = ReadBytes(job.Dir / "job.zvp");
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // profile begins with the old text followed at once by the new section.
    ASSERT_EQ(profile.rfind(Details + Serial + "[Release]\r\nDeviceName=ST7TEST\r\n", 0), 0u)
        << profile;
    const std::optional<TRelease> release = ReadRelease(TIniFile(job.Dir / "job.zvp"));
    ASSERT_TRUE(release);
    // The size is that of the file, 32 characters of S-record text, not of the four data bytes in
    // it.
    EXPECT_EQ(release->Flash.Size, Flash.size());
    EXPECT_EQ(release->OptionBytes, 0xFCED);
    EXPECT_NE(release->Serial.find("Start=4660"), std::string::npos);
    const std::string fingerprint = FingerprintText(release->Fingerprint);
    EXPECT_TRUE(std::regex_match(fingerprint, std::regex("[0-9A-F]{4}-[0-9A-F]{4}")));
    EXPECT_NE(job.Out.find("Release: " + fingerprint + ", released by "), std::string::npos)
        << job.Out;

    ASSERT_EQ(job.Check(), 0) << job.Err;
    EXPECT_NE(job.Out.find("\"fingerprint\": \"" + fingerprint + "\""), std::string::npos)
        << job.Out;
    ASSERT_EQ(job.Upload(), 0) << job.Err;
    EXPECT_TRUE(job.Exists("ran.txt"));
    TParams params;
    LoadProfile(job.Dir / "job.zvp", params);
    // The serial rule is dereferenced, so the profile must have a [Serial] section, as this one
    // does.
    const std::vector<TUploadRecord> records = JobRecords(job.Dir / "job.zvp", &*params.Serial, "");
    ASSERT_FALSE(records.empty());
    // The record of an upload carries the fingerprint of the release it was made from, which lets
    // CountRecords pick out the attempts of one release.
    EXPECT_EQ(records.back().Release, fingerprint);
    EXPECT_NE(RecordsCsv(records).find(",release,result\r\n"), std::string::npos);
}

// A job that fails a check of --check is not released.
TEST(Release, RefusesAJobThatFailsACheck)
{
    TReleaseFolder job;
    job.SetKey("Details", "FlashFile", "missing.s19");
    EXPECT_EQ(job.Release(), 65);
    // ReadRelease gives no value when the section is absent, but throws when it is there and
    // cannot be read. An empty result therefore shows that the failed release wrote no section.
    EXPECT_FALSE(ReadRelease(TIniFile(job.Dir / "job.zvp")));
}

struct TDriftCase {
    const char *Name;
    // Runs between the release and the upload, and may alter the profile or the files it names.
    std::function<void(TReleaseFolder &)> Change;
    std::vector<std::string> Named;   // in the refusal
    bool UploadsReleasedAgain = true; // a changed rule is refused by its running sequence too
};

class ReleaseDrifted : public testing::TestWithParam<TDriftCase>
{
};

// After the release, any change is refused by --upload and --check alike, naming the file and
// both checksums or the key; nothing is staged and the loader never runs.
TEST_P(ReleaseDrifted, IsRefusedNamingWhatChanged)
{
    TReleaseFolder job;
    ASSERT_EQ(job.Release(), 0) << job.Err;
    const std::string released = ReadBytes(job.Dir / "a.s19");
    GetParam().Change(job);

    EXPECT_EQ(job.Upload(), 65);
    for (const std::string &named : GetParam().Named)
        EXPECT_NE(job.Err.find(named), std::string::npos) << named << " in " << job.Err;
    // Looked at before the job is released again, because the upload that follows then does run
    // the loader and leaves ran.txt behind.
    EXPECT_FALSE(job.Exists("zv_flash.hex"));
    EXPECT_FALSE(job.Exists("ran.txt"));
    EXPECT_EQ(job.Check(), 65);
    // Released again, it uploads as it now stands.
    if (!GetParam().UploadsReleasedAgain)
        return;
    // A new release does not have to agree with the section already there. Even one edited by hand
    // is simply replaced.
    ASSERT_EQ(job.Release(), 0) << job.Err;
    EXPECT_EQ(job.Upload(), 0) << job.Err;
}

// The option word 64748 is 0xFCEC, one less than the released 0xFCED, and the refusal gives both
// in hex although the profile now holds a decimal number. The last case alters the section instead
// of the job, and the refusal then points to its Fingerprint key.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReleaseDrifted,
    testing::Values(
        TDriftCase{"ImageRebuilt",
                   [](TReleaseFolder &job) {
                       // The last data byte goes from DD to DE and the record's checksum from 6A
                       // to 69. The image stays valid and just as long, so its size cannot give
                       // the change away but its CRC-32 can.
                       WriteBytes(job.Dir / "a.s19", "S1078000AABBCCDE69\r\nS9030000FC\r\n");
                   },
                   {"a.s19 has changed since the release", "CRC-32 0x", "when released, now "}},
        TDriftCase{"OptionWordReplaced",
                   [](TReleaseFolder &job) { job.SetKey("Details", "OptionBytes", "64748"); },
                   {"OptionBytes has changed", "0xFCED when released, now 0xFCEC"}},
        TDriftCase{"EEPROMImageRemoved",
                   [](TReleaseFolder &job) { job.SetKey("Details", "EEPROMFile", ""); },
                   {"EEPROMFile has changed", "e.hex when released, now none"}},
        TDriftCase{"SerialRuleChanged",
                   [](TReleaseFolder &job) { job.SetKey("Serial", "Start", "5000"); },
                   {"[Serial] has changed", "Start=4660", "Start=5000"},
                   false},
        TDriftCase{"ReleaseEditedByHand",
                   [](TReleaseFolder &job) { job.SetKey("Release", "FlashCRC32", "0x12345678"); },
                   {"changed by hand", "[Release] Fingerprint="}}),
    [](const testing::TestParamInfo<TDriftCase> &info) { return info.param.Name; });

// Released without an EEPROM image, a job that gains one is refused naming the key.
TEST(Release, EEPROMImageAddedIsRefused)
{
    TReleaseFolder job;
    job.SetKey("Details", "EEPROMFile", "");
    ASSERT_EQ(job.Release(), 0) << job.Err;
    // The file e.hex is in the folder throughout, so the key alone makes the difference.
    job.SetKey("Details", "EEPROMFile", "e.hex");
    EXPECT_EQ(job.Upload(), 65);
    EXPECT_NE(job.Err.find("EEPROMFile has changed since the release"), std::string::npos)
        << job.Err;
    EXPECT_NE(job.Err.find("none when released, now e.hex"), std::string::npos) << job.Err;
}

// Saving a job without its release removes the section and nothing else; with it, the section
// is written anew.
TEST(Release, SavingDropsOrKeepsTheSection)
{
    TReleaseFolder job;
    ASSERT_EQ(job.Release(), 0) << job.Err;
    TParams params;
    ASSERT_TRUE(LoadProfile(job.Dir / "job.zvp", params));
    ASSERT_TRUE(params.Release);
    // This file did not exist before, so the section found in it must come from params and not
    // from old content.
    SaveProfile(job.Dir / "kept.zvp", params);
    TParams kept;
    LoadProfile(job.Dir / "kept.zvp", kept);
    ASSERT_TRUE(kept.Release);
    EXPECT_EQ(kept.Release->Fingerprint, params.Release->Fingerprint);

    params.Release.reset();
    SaveProfile(job.Dir / "job.zvp", params);
    // The load and save rewrite the option word 0xFCED as 64749, and [Serial] gains the three keys
    // it had left out, with their default values.
    EXPECT_EQ(ReadBytes(job.Dir / "job.zvp"),
              "[Details]\r\nDeviceName=ST7TEST\r\nFlashFile=a.s19\r\nEEPROMFile=e.hex\r\n"
              "OptionBytes=64749\r\n" +
                  Serial + "Step=1\r\nLast=\r\nOnFailure=Reuse\r\n");
}

// A section cut short or mistyped is refused naming its key.
TEST(Release, SectionThatCannotBeReadNamesItsKey)
{
    // The error names the first key that is wrong, in the order the section is written. The first
    // text stops before FlashFile, the second has a checksum that is not in the expected form, and
    // the third gives a size of 4 although its FlashFile is empty.
    for (const auto &[content, key] : std::vector<std::pair<std::string, std::string>>{
             {"[Release]\r\nDeviceName=X\r\n", "FlashFile"},
             {"[Release]\r\nDeviceName=X\r\nFlashFile=a\r\nFlashSize=1\r\nFlashCRC32=12\r\n",
              "FlashCRC32"},
             {"[Release]\r\nDeviceName=X\r\nFlashFile=\r\nFlashSize=4\r\n", "FlashSize"}}) {
        TTempDir dir;
        WriteBytes(dir / "r.zvp", content);
        try {
            ReadRelease(TIniFile(dir / "r.zvp"));
            ADD_FAILURE() << content;
        } catch (const TReleaseError &error) {
            EXPECT_EQ(error.Key(), key) << error.what();
        }
    }
}

// The default start lies eight hours after the midnight from which the table below counts, so an
// attempt is within the period unless a row gives its own start.
TUploadRecord Attempt(const std::string &station, const std::string &result,
                      const std::string &start = "2026-12-16T08:00:00.000Z")
{
    TUploadRecord record;
    record.StartUtc = start;
    record.Station = station;
    record.Result = result;
    return record;
}

// Only attempts that reached the loader count; a retry after a failure is the same board.
TEST(Stats, CountsBoardsOfOneStation)
{
    struct TCase {
        const char *Name;
        std::vector<TUploadRecord> Records;
        int Passed, Failed, Boards, FirstPass;
        const char *Yield;
    };
    // In "retry passes" the stop, the time limit and the first pass are one board that needed
    // three attempts, and the last pass is a second board that needed one. That makes 2 passed, 2
    // failed, 2 boards and 1 first pass, a yield of 50.0%. A failure that ends the list still
    // counts as a board: 4 of 5 gives 80.0%. The last row keeps one attempt of five, since the
    // others belong to another station, never reached the loader or came a millisecond before
    // midnight. Without boards the yield is a dash.
    const std::vector<TCase> cases = {
        {"none", {}, 0, 0, 0, 0, "–"},
        {"five passes", std::vector<TUploadRecord>(5, Attempt("a", "done")), 5, 0, 5, 5, "100%"},
        {"four then a failure",
         {Attempt("a", "done"), Attempt("a", "done"), Attempt("a", "done"), Attempt("a", "done"),
          Attempt("a", "loader exit 1")},
         4,
         1,
         5,
         4,
         "80.0%"},
        {"retry passes",
         {Attempt("a", "stopped"), Attempt("a", "time limit"), Attempt("a", "done"),
          Attempt("a", "done")},
         2,
         2,
         2,
         1,
         "50.0%"},
        {"other station and refusals left out",
         {Attempt("b", "done"), Attempt("a", "refused: x"), Attempt("a", "not staged: y"),
          Attempt("a", "done"), Attempt("a", "done", "2026-12-15T23:59:59.999Z")},
         1,
         0,
         1,
         1,
         "100%"},
    };
    for (const TCase &c : cases) {
        const TCounts counts = CountRecords(c.Records, "a", "2026-12-16T00:00:00Z");
        EXPECT_EQ(counts.Passed, c.Passed) << c.Name;
        EXPECT_EQ(counts.Failed, c.Failed) << c.Name;
        EXPECT_EQ(counts.Boards, c.Boards) << c.Name;
        EXPECT_EQ(counts.FirstPass, c.FirstPass) << c.Name;
        EXPECT_EQ(YieldText(counts), c.Yield) << c.Name;
    }
    // Since a release: the attempts made from it, whenever they were.
    std::vector<TUploadRecord> released = {Attempt("a", "done"), Attempt("a", "loader exit 1"),
                                           Attempt("a", "done", "2026-01-01T00:00:00.000Z")};
    released[0].Release = "0000-0001";
    released[1].Release = released[2].Release = "7F3A-91C2";
    // An empty start sets no limit, so the attempt from January counts. The first pass carries
    // another fingerprint and is left out, which leaves one pass and one failure.
    const TCounts since = CountRecords(released, "a", "", "7F3A-91C2");
    EXPECT_EQ(since.Passed, 1);
    EXPECT_EQ(since.Failed, 1);
}

// The station's tally keeps only its own last ten records, newest last, however many pass.
TEST(Stats, ATallyKeepsTheStationsLastTen)
{
    TStationTally tally("a", "job.zvp", std::nullopt, "");
    // Odd numbers go to station "a", so it gets 500 of the 1000 records, and its last ten are 981,
    // 983 and so on up to 999. The count of passes must still be 500 although ten records are
    // kept.
    for (int i = 0; i < 1000; ++i) {
        TUploadRecord record = Attempt(i % 2 ? "a" : "b", "done");
        record.Serial = std::to_string(i);
        tally.Add(record);
    }
    ASSERT_EQ(tally.Last().size(), TStationTally::LastShown);
    EXPECT_EQ(tally.Last().front().Serial, "981");
    EXPECT_EQ(tally.Last().back().Serial, "999");
    EXPECT_EQ(tally.Stats().SinceRelease.Passed, 500);
}

} // namespace
