#include "program/arguments.h"

#include <gtest/gtest.h>

namespace
{

struct TCase {
    const char *Name;
    std::vector<std::string> Args;
    TArguments::TAction Action;
    std::string Profile;
    TPortTiming Port;
    std::string Error;
};

TPortTiming Port(int index, int onTime, int resetDelay)
{
    return TPortTiming{index, onTime, resetDelay};
}

const TPortTiming Defaults;

class ParseArgumentsCase : public testing::TestWithParam<TCase>
{
};

TEST_P(ParseArgumentsCase, Gives)
{
    const TCase &c = GetParam();
    const TArguments a = ParseArguments(c.Args);
    EXPECT_EQ(a.Action, c.Action);
    EXPECT_EQ(a.Profile, c.Profile);
    EXPECT_EQ(a.Error, c.Error);
    EXPECT_EQ(a.Port.PortIndex, c.Port.PortIndex);
    EXPECT_EQ(a.Port.ErrorOnTime, c.Port.ErrorOnTime);
    EXPECT_EQ(a.Port.ResetDelay, c.Port.ResetDelay);
}

const TArguments::TAction Windows = TArguments::Windows, Open = TArguments::OpenProfile,
                          Upload = TArguments::Upload, Help = TArguments::Help,
                          Version = TArguments::Version, Usage = TArguments::UsageError;

INSTANTIATE_TEST_SUITE_P(
    Table, ParseArgumentsCase,
    testing::Values(
        TCase{"none", {}, Windows, "", Defaults, ""},
        TCase{"profile", {"job.zvp"}, Open, "job.zvp", Defaults, ""},
        TCase{"profile_after_double_dash", {"--", "-odd.zvp"}, Open, "-odd.zvp", Defaults, ""},
        TCase{"lone_dash_is_a_name", {"-"}, Open, "-", Defaults, ""},
        TCase{"upload_with_defaults", {"--upload", "job.zvp"}, Upload, "job.zvp", Defaults, ""},
        TCase{"upload_every_option",
              {"--port", "3", "--upload", "a b.zvp", "--on-time=63", "--reset-delay", "2"},
              Upload,
              "a b.zvp",
              Port(2, 63, 2),
              ""},
        TCase{"upload_equals_form",
              {"--upload=job.zvp", "--port=1", "--on-time", "0"},
              Upload,
              "job.zvp",
              Port(0, 0, 25),
              ""},
        TCase{"help_wins", {"--upload", "job.zvp", "--help", "--bogus"}, Help, "", Defaults, ""},
        TCase{"short_help", {"-h"}, Help, "", Defaults, ""},
        TCase{"version", {"--version"}, Version, "", Defaults, ""},
        TCase{"create_records",
              {"--create-records", "job.zvp"},
              TArguments::CreateRecords,
              "job.zvp",
              Defaults,
              ""},
        TCase{"create_records_sql_needs_no_profile",
              {"--create-records", "--print-sql"},
              TArguments::CreateRecords,
              "",
              Defaults,
              ""},
        TCase{"create_records_without_profile",
              {"--create-records"},
              Usage,
              "",
              Defaults,
              "--create-records needs a profile file, or --print-sql"},
        TCase{"print_sql_alone",
              {"--print-sql"},
              Usage,
              "",
              Defaults,
              "--print-sql is only for --create-records"},
        TCase{"create_records_with_upload",
              {"--create-records", "--upload", "job.zvp"},
              Usage,
              "",
              Defaults,
              "--create-records can't be combined with --upload"},
        TCase{"unknown_option", {"--bogus"}, Usage, "", Defaults, "unknown option '--bogus'"},
        TCase{"qt_option_is_unknown",
              {"-platform", "xcb"},
              Usage,
              "",
              Defaults,
              "unknown option '-platform'"},
        TCase{"two_profiles",
              {"a.zvp", "b.zvp"},
              Usage,
              "",
              Defaults,
              "only one profile can be opened, not 'b.zvp' as well"},
        TCase{"empty_profile_name", {""}, Usage, "", Defaults, "the profile file name is empty"},
        TCase{
            "upload_without_profile", {"--upload"}, Usage, "", Defaults, "--upload needs a value"},
        TCase{"upload_empty_profile",
              {"--upload="},
              Usage,
              "",
              Defaults,
              "--upload needs a profile file"},
        TCase{"upload_twice",
              {"--upload", "a", "--upload", "b"},
              Usage,
              "",
              Defaults,
              "only one profile can be uploaded at a time"},
        TCase{"port_twice",
              {"--upload", "a", "--port", "2", "--port=3"},
              Usage,
              "",
              Defaults,
              "--port can be given only once"},
        TCase{"on_time_twice",
              {"--on-time", "1", "--upload", "a", "--on-time", "1"},
              Usage,
              "",
              Defaults,
              "--on-time can be given only once"},
        TCase{"reset_delay_twice",
              {"--upload", "a", "--reset-delay=2", "--reset-delay=85"},
              Usage,
              "",
              Defaults,
              "--reset-delay can be given only once"},
        TCase{"upload_and_a_name",
              {"--upload", "a", "b"},
              Usage,
              "",
              Defaults,
              "unexpected argument 'b'"},
        TCase{"map", {"--map", "job.zvp"}, TArguments::Map, "job.zvp", Defaults, ""},
        TCase{"release", {"--release", "job.zvp"}, TArguments::Release, "job.zvp", Defaults, ""},
        TCase{"station", {"--station=job.zvp"}, TArguments::Station, "job.zvp", Defaults, ""},
        TCase{"stats_since_json",
              {"--stats", "job.zvp", "--since", "2026-12-01", "--json"},
              TArguments::Stats,
              "job.zvp",
              Defaults,
              ""},
        TCase{"release_and_station",
              {"--release", "a", "--station", "a"},
              Usage,
              "",
              Defaults,
              "--station can't be combined with --release"},
        TCase{"json_with_release",
              {"--release", "a", "--json"},
              Usage,
              "",
              Defaults,
              "--json is only for --upload, --check and --stats"},
        TCase{"since_with_check",
              {"--check", "a", "--since", "2026-12-01"},
              Usage,
              "",
              Defaults,
              "--since is only for --records and --stats"},
        TCase{"port_with_station",
              {"--station", "a", "--port", "2"},
              Usage,
              "",
              Defaults,
              "--port is only for --upload and --check"},
        TCase{"map_twice",
              {"--map=a", "--map", "b"},
              Usage,
              "",
              Defaults,
              "only one profile can be mapped at a time"},
        TCase{"map_and_upload",
              {"--upload", "a", "--map", "a"},
              Usage,
              "",
              Defaults,
              "--map can't be combined with --upload"},
        TCase{"port_with_map",
              {"--map", "a", "--port", "2"},
              Usage,
              "",
              Defaults,
              "--port is only for --upload"},
        TCase{"port_without_upload",
              {"job.zvp", "--port", "2"},
              Usage,
              "",
              Defaults,
              "--port is only for --upload and --check"},
        TCase{"port_0",
              {"--upload", "a", "--port", "0"},
              Usage,
              "",
              Defaults,
              "--port must be 1, 2 or 3, not '0'"},
        TCase{"port_4",
              {"--upload", "a", "--port", "4"},
              Usage,
              "",
              Defaults,
              "--port must be 1, 2 or 3, not '4'"},
        TCase{"port_missing_value",
              {"--upload", "a", "--port"},
              Usage,
              "",
              Defaults,
              "--port needs a value"},
        TCase{"on_time_64",
              {"--upload", "a", "--on-time", "64"},
              Usage,
              "",
              Defaults,
              "--on-time must be 0 to 63 seconds, not '64'"},
        TCase{"on_time_signed",
              {"--upload", "a", "--on-time", "+1"},
              Usage,
              "",
              Defaults,
              "--on-time must be 0 to 63 seconds, not '+1'"},
        TCase{"on_time_huge",
              {"--upload", "a", "--on-time", "99999999999"},
              Usage,
              "",
              Defaults,
              "--on-time must be 0 to 63 seconds, not '99999999999'"},
        TCase{"reset_delay_1",
              {"--upload", "a", "--reset-delay", "1"},
              Usage,
              "",
              Defaults,
              "--reset-delay must be 2 to 85 microseconds, not '1'"},
        TCase{"reset_delay_86",
              {"--upload", "a", "--reset-delay=86"},
              Usage,
              "",
              Defaults,
              "--reset-delay must be 2 to 85 microseconds, not '86'"},
        TCase{"reset_delay_empty",
              {"--upload", "a", "--reset-delay="},
              Usage,
              "",
              Defaults,
              "--reset-delay must be 2 to 85 microseconds, not ''"}),
    [](const testing::TestParamInfo<TCase> &info) { return std::string(info.param.Name); });

// The help names every exit code the program can end with besides the loader's.
TEST(HelpText, DocumentsEveryExitCode)
{
    const std::string help = HelpText();
    for (int code : {int(ExitBadArguments), int(ExitJobRefused), int(ExitLoaderNotStarted),
                     int(ExitInternalError), int(ExitNotStaged), int(ExitLoaderTimedOut), 128 + 1,
                     128 + 2, 128 + 15})
        EXPECT_TRUE(help.find(" " + std::to_string(code) + " ") != std::string::npos ||
                    help.find(" " + std::to_string(code) + ",") != std::string::npos)
            << code;
}

} // namespace
