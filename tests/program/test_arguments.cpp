/*
 * Runs the command line parser over a table of argument lists, then holds the help, README.md and
 * the help file to the options and exit codes in the code. Each table row becomes a test of its
 * own that compares the parser's result field by field. Later tests pull option names or code
 * numbers out of texts and compare them with the parser or with ExitCodeTable. Two of them read
 * files under ZV_SOURCE_DIR, so the source tree has to be there at run time.
 */
#include "program/arguments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>

namespace
{

// Rows fill this by position, so a new field belongs at the end with a default, or the values of
// existing rows shift. A row that sets a late field spells out those before it, as the --json rows
// do with "" for Error and {} for Port.
struct TCase {
    const char *Name;
    std::vector<std::string> Args;
    TArguments::TAction Action;
    std::string Profile;
    std::string Error = "";
    TPortTiming Port = {};
    bool Json = false;
    std::string Since = "";
};

// The index counts from 0 while --port counts from 1, so "--port 3" is expected as index 2.
// Options left out are expected at their defaults: "--port 2" with no other timing gives Port(1,
// 1, 25).
TPortTiming Port(int index, int onTime, int resetDelay)
{
    return TPortTiming{index, onTime, resetDelay};
}

class ParseArgumentsCase : public testing::TestWithParam<TCase>
{
};

TEST_P(ParseArgumentsCase, Gives)
{
    const TCase &c = GetParam();
    const TArguments a = ParseArguments(c.Args);
    EXPECT_EQ(a.Action, c.Action);
    EXPECT_EQ(a.Error, c.Error);
    // After a usage error only the message counts. What the parser gathered before the fault is
    // not compared, which is why the fault rows leave Profile as "".
    if (a.Action == TArguments::UsageError)
        return;
    EXPECT_EQ(a.Profile, c.Profile);
    EXPECT_EQ(a.Port.PortIndex, c.Port.PortIndex);
    EXPECT_EQ(a.Port.ErrorOnTime, c.Port.ErrorOnTime);
    EXPECT_EQ(a.Port.ResetDelay, c.Port.ResetDelay);
    EXPECT_EQ(a.Json, c.Json);
    EXPECT_EQ(a.Since, c.Since);
}

const TArguments::TAction Windows = TArguments::Windows, Open = TArguments::OpenProfile,
                          Upload = TArguments::Upload, Check = TArguments::Check,
                          Records = TArguments::Records, Map = TArguments::Map,
                          Create = TArguments::CreateRecords, Help = TArguments::Help,
                          Version = TArguments::Version, Usage = TArguments::UsageError;

// The last argument names each test after its row, so a Name must be unique and hold only letters,
// digits and underscores, as GoogleTest requires. Among the rules the rows fix: after "--" an
// argument is a file name even with a leading dash; --port takes the next argument as its value
// even when that looks like an option; --help wins over an unknown option; --since is turned into
// UTC, so 08:00:00+01:00 becomes 07:00:00.000Z and a bare date its midnight.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseArgumentsCase,
    testing::Values(
        TCase{"none", {}, Windows, ""}, TCase{"profile", {"job.zvp"}, Open, "job.zvp"},
        TCase{"profile_after_double_dash", {"--", "-odd.zvp"}, Open, "-odd.zvp"},
        TCase{"lone_dash_is_a_name", {"-"}, Open, "-"},
        TCase{"help_after_double_dash_is_a_name", {"--", "--help"}, Open, "--help"},
        // The profile and the options in any order, values joined or apart.
        TCase{"check_json_before_profile",
              {"--check", "--json", "job.zvp"},
              Check,
              "job.zvp",
              "",
              {},
              true},
        TCase{"check_profile_first",
              {"job.zvp", "--json", "--check"},
              Check,
              "job.zvp",
              "",
              {},
              true},
        TCase{"upload_every_option",
              {"--port", "3", "--upload", "a b.zvp", "--on-time=63", "--reset-delay", "2"},
              Upload,
              "a b.zvp",
              "",
              Port(2, 63, 2)},
        TCase{"upload_equals_form",
              {"--upload=job.zvp", "--port=1", "--on-time", "0"},
              Upload,
              "job.zvp",
              "",
              Port(0, 0, 25)},
        TCase{"upload_profile_after_double_dash",
              {"--upload", "--port", "2", "--", "-odd.zvp"},
              Upload,
              "-odd.zvp",
              "",
              Port(1, 1, 25)},
        TCase{"records_since_before_command",
              {"--since", "2026-12-01", "job.zvp", "--records"},
              Records,
              "job.zvp",
              "",
              {},
              false,
              "2026-12-01T00:00:00.000Z"},
        TCase{"records_since_equals",
              {"--records=job.zvp", "--since=2026-12-01T08:00:00+01:00"},
              Records,
              "job.zvp",
              "",
              {},
              false,
              "2026-12-01T07:00:00.000Z"},
        TCase{"map", {"--map", "job.zvp"}, Map, "job.zvp"},
        TCase{"release", {"--release", "job.zvp"}, TArguments::Release, "job.zvp"},
        TCase{"station", {"--station=job.zvp"}, TArguments::Station, "job.zvp"},
        TCase{"stats_since_json",
              {"--since", "2026-12-01", "--stats", "job.zvp", "--json"},
              TArguments::Stats,
              "job.zvp",
              "",
              {},
              true,
              "2026-12-01T00:00:00.000Z"},
        TCase{"json_with_release",
              {"--release", "a", "--json"},
              Usage,
              "",
              "--json is only for --upload, --check and --stats"},
        TCase{"port_with_station",
              {"--station", "a", "--port", "2"},
              Usage,
              "",
              "--port is only for --upload and --check"},
        TCase{"create_records", {"job.zvp", "--create-records"}, Create, "job.zvp"},
        TCase{
            "create_records_sql_needs_no_profile", {"--print-sql", "--create-records"}, Create, ""},
        TCase{"help_wins", {"--bogus", "--upload", "job.zvp", "--help"}, Help, ""},
        TCase{"short_help", {"-h"}, Help, ""}, TCase{"version", {"--version"}, Version, ""},
        // Faults, each named.
        TCase{"unknown_option", {"--bogus=1"}, Usage, "", "unknown option '--bogus=1'"},
        TCase{
            "qt_option_is_unknown", {"-platform", "xcb"}, Usage, "", "unknown option '-platform'"},
        TCase{"two_profiles",
              {"a.zvp", "b.zvp"},
              Usage,
              "",
              "only one profile can be opened, not 'b.zvp' as well"},
        TCase{"two_profiles_for_a_command",
              {"--upload=a.zvp", "b.zvp"},
              Usage,
              "",
              "--upload takes one profile, not 'b.zvp' as well"},
        TCase{"empty_profile_name", {""}, Usage, "", "the profile file name is empty"},
        TCase{"upload_without_profile",
              {"--upload", "--json"},
              Usage,
              "",
              "--upload needs a profile file"},
        TCase{"upload_empty_profile", {"--upload="}, Usage, "", "--upload needs a profile file"},
        TCase{"upload_twice",
              {"--upload", "a", "--upload", "b"},
              Usage,
              "",
              "--upload can be given only once"},
        TCase{"two_commands",
              {"--upload", "a", "--map", "a"},
              Usage,
              "",
              "--map can't be combined with --upload"},
        TCase{"port_twice",
              {"--upload", "a", "--port", "2", "--port=3"},
              Usage,
              "",
              "--port can be given only once"},
        TCase{"json_twice",
              {"--check", "a", "--json", "--json"},
              Usage,
              "",
              "--json can be given only once"},
        TCase{
            "flag_with_value", {"--check", "a", "--json=yes"}, Usage, "", "--json takes no value"},
        TCase{"version_with_value", {"--version=2"}, Usage, "", "--version takes no value"},
        TCase{"version_with_a_name", {"--version", "a"}, Usage, "", "unexpected argument 'a'"},
        TCase{"port_with_map",
              {"--map", "a", "--port", "2"},
              Usage,
              "",
              "--port is only for --upload and --check"},
        TCase{"port_without_command",
              {"job.zvp", "--port", "2"},
              Usage,
              "",
              "--port is only for --upload and --check"},
        TCase{"since_with_upload",
              {"--upload", "a", "--since", "2026-12-01"},
              Usage,
              "",
              "--since is only for --records and --stats"},
        TCase{"print_sql_alone",
              {"--print-sql"},
              Usage,
              "",
              "--print-sql is only for --create-records"},
        TCase{"create_records_without_profile",
              {"--create-records"},
              Usage,
              "",
              "--create-records needs a profile file, or --print-sql"},
        TCase{"port_missing_value", {"--upload", "a", "--port"}, Usage, "", "--port needs a value"},
        TCase{"port_value_is_an_option",
              {"--port", "--upload", "a"},
              Usage,
              "",
              "--port must be 1, 2 or 3, not '--upload'"},
        TCase{"port_4",
              {"--upload", "a", "--port", "4"},
              Usage,
              "",
              "--port must be 1, 2 or 3, not '4'"},
        TCase{"on_time_signed",
              {"--upload", "a", "--on-time", "+1"},
              Usage,
              "",
              "--on-time must be 0 to 63 seconds, not '+1'"},
        TCase{"on_time_huge",
              {"--upload", "a", "--on-time", "99999999999"},
              Usage,
              "",
              "--on-time must be 0 to 63 seconds, not '99999999999'"},
        TCase{"reset_delay_86",
              {"--upload", "a", "--reset-delay=86"},
              Usage,
              "",
              "--reset-delay must be 2 to 85 microseconds, not '86'"},
        TCase{"reset_delay_empty",
              {"--upload", "a", "--reset-delay="},
              Usage,
              "",
              "--reset-delay must be 2 to 85 microseconds, not ''"},
        TCase{"since_not_a_date",
              {"--records", "a", "--since", "yesterday"},
              Usage,
              "",
              "--since takes a date or a date and time, such as 2026-12-16, 2026-12-16T04:58:07 "
              "or 2026-12-16 04:58+01:00 (UTC without Z or an offset), not 'yesterday'"},
        TCase{"since_no_such_date",
              {"--records", "a", "--since=2026-13-45"},
              Usage,
              "",
              "--since: there is no such date or time as '2026-13-45'"}),
    [](const testing::TestParamInfo<TCase> &info) { return std::string(info.param.Name); });

// Every option the help and the usage name is one the parser takes, so neither can describe an
// option that isn't there; each is named in both.
TEST(HelpText, NamesOnlyOptionsTheParserTakes)
{
    // Matches two dashes, a lower-case letter, then letters or dashes: "--upload=a" yields
    // "--upload", while a bare "--" and the short "-h" yield nothing.
    const std::regex option("--[a-z][a-z-]*");
    std::set<std::string> inHelp, inUsage;
    // Kept in named strings because the regex iterators below point into the text they search; a
    // temporary would be gone after the first statement.
    const std::string help = HelpText(), usage = UsageText();
    for (auto it = std::sregex_iterator(help.begin(), help.end(), option);
         it != std::sregex_iterator(); ++it)
        inHelp.insert(it->str());
    for (auto it = std::sregex_iterator(usage.begin(), usage.end(), option);
         it != std::sregex_iterator(); ++it)
        inUsage.insert(it->str());
    EXPECT_EQ(inHelp, inUsage);
    // A known option given alone may still be a usage error, such as "--print-sql is only for
    // --create-records". That passes; only the words "unknown option" fail.
    for (const std::string &name : inHelp)
        EXPECT_EQ(ParseArguments({name}).Error.find("unknown option"), std::string::npos) << name;
}

// The help names every exit code the program can end with besides the loader's.
TEST(HelpText, DocumentsEveryExitCode)
{
    const std::string help = HelpText();
    // 128 + n is how a shell reports a program ended by signal n, here SIGHUP, SIGINT, SIGPIPE and
    // SIGTERM: 129, 130, 141 and 143. A code must follow a space and be followed by a space or
    // comma, so digits inside a longer number don't count. A new exit code has to be added here by
    // hand.
    for (int code : {int(ExitBadArguments), int(ExitJobRefused), int(ExitLoaderNotStarted),
                     int(ExitInternalError), int(ExitNotStaged), int(ExitIOFailed),
                     int(ExitNoSerial), int(ExitRecordsServerAway), int(ExitLoaderTimedOut),
                     128 + 1, 128 + 2, 128 + 13, 128 + 15})
        EXPECT_TRUE(help.find(" " + std::to_string(code) + " ") != std::string::npos ||
                    help.find(" " + std::to_string(code) + ",") != std::string::npos)
            << code;
}

// README's table of exit codes is the list the help prints, row for row and word for word
// (Markdown's backticks aside), so that neither can drift from the other or from the program.
TEST(ExitCodeTable, IsReadmesTable)
{
    std::ifstream readme(ZV_SOURCE_DIR "/README.md");
    ASSERT_TRUE(readme);
    std::vector<std::pair<std::string, std::string>> shown, listed;
    std::string line;
    // The heading has to match to the letter. Without it the loop runs to the end of the file and
    // shown stays empty, which the final comparison then reports.
    while (std::getline(readme, line) && line != "| exit code | meaning |") {
    }
    // Has to be read past here: it doesn't start with "| ", so it would end the row loop below
    // before the first row.
    std::getline(readme, line); // |---|---|
    while (std::getline(readme, line) && line.rfind("| ", 0) == 0) {
        line.erase(std::remove(line.begin(), line.end(), '`'), line.end());
        const std::size_t bar = line.find(" | ");
        ASSERT_NE(bar, std::string::npos) << line;
        ASSERT_EQ(line.substr(line.size() - 2), " |") << line;
        // In "| 7 | some text |", 17 characters long, bar is 3: the code is 1 character from
        // position 2, the meaning 17 - 3 - 5 = 9 characters from position 6. The 5 covers the
        // divider and the closing " |".
        shown.emplace_back(line.substr(2, bar - 2), line.substr(bar + 3, line.size() - bar - 5));
    }
    for (const TExitCodeRow &row : ExitCodeTable()) {
        // A copy to change: the meaning may hold line breaks, while a README row is a single line,
        // so each break becomes a space.
        std::string meaning = row.Meaning;
        std::replace(meaning.begin(), meaning.end(), '\n', ' ');
        listed.emplace_back(row.Codes, meaning);
    }
    EXPECT_EQ(shown, listed);
}

// The help file says the codes in words of its own, but lists every code of the list, and no
// other.
TEST(ExitCodeTable, HelpFileListsEveryCode)
{
    // Takes each run of digits, so "3, 4" gives {3, 4}. A range such as "3-5" gives just its two
    // ends, so both texts have to write it as a range.
    const auto numbers = [](const std::string &text) {
        std::set<int> found;
        const std::regex number("[0-9]+");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), number);
             it != std::sregex_iterator(); ++it)
            found.insert(std::stoi(it->str()));
        return found;
    };
    std::ifstream help(ZV_SOURCE_DIR "/resources/HELPFILE.HLP");
    ASSERT_TRUE(help);
    std::set<int> shown, listed;
    std::string line;
    while (std::getline(help, line) && line.find("Exit codes of") == std::string::npos) {
    }
    // Reads items up to a line that is exactly "</ul>". Only the text before the first colon is
    // searched, so numbers in an explanation aren't taken for codes: in "<li>3, 4: text" the colon
    // is at 8, leaving 4 characters, "3, 4". Codes on an item's continuation lines would be
    // missed.
    while (std::getline(help, line) && line != "</ul>")
        if (line.rfind("<li>", 0) == 0)
            for (int code : numbers(line.substr(4, line.find(':') - 4)))
                shown.insert(code);
    for (const TExitCodeRow &row : ExitCodeTable())
        for (int code : numbers(row.Codes))
            listed.insert(code);
    // As sets, so order and grouping may differ: "3, 4" in one item equals two rows of one code.
    EXPECT_EQ(shown, listed);
}

// A relative name is joined to the folder with exactly one slash, even when the folder is "/". An
// absolute name stays as given, as does a relative one when the folder is empty. An empty name
// must stay empty, not become the folder's path.
TEST(ProfileFromCaller, MakesOnlyRelativeNamesFull)
{
    EXPECT_EQ(ProfileFromCaller("job.zvp", "/home/me/jobs"), "/home/me/jobs/job.zvp");
    EXPECT_EQ(ProfileFromCaller("sub/-odd.zvp", "/"), "/sub/-odd.zvp");
    EXPECT_EQ(ProfileFromCaller("/srv/job.zvp", "/home/me"), "/srv/job.zvp");
    EXPECT_EQ(ProfileFromCaller("job.zvp", ""), "job.zvp");
    EXPECT_EQ(ProfileFromCaller("", "/home/me"), "");
}

} // namespace
