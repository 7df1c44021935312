/*
 * Starts small shell scripts through ExecuteAndWait and compares exit code, flags, error text and
 * captured output with what the script must have caused. The fixture puts the scripts in a
 * temporary working directory, so bare names find them, and Run gathers output and idle calls in
 * members that last for one test. The two tests of hanging programs share a table of scripts,
 * which leave a process number in a file for a later look. DurationText is checked apart, without
 * the fixture.
 */
#include "OwnEnvironment.h"
#include "platform/execute.h"
#include "platform/paths.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Helper programs are small shell scripts in a fresh working directory.
class Execute : public testing::Test
{
  protected:
    // A given dir is put before the name as it is, so it has to end in a slash; the default adds
    // its own.
    void Script(const std::string &name, const std::string &body, const std::string &dir = {})
    {
        const std::string fileName = (dir.empty() ? Work.Path() + "/" : dir) + name;
        WriteBytes(fileName, "#!/bin/sh\n" + body + "\n");
        // Without the execute bit the script would count as not found, as ProgramThatCantBeFound
        // shows.
        chmod(fileName.c_str(), 0755);
    }

    // Appends to Output without clearing it, so a test that compares the output of several runs
    // has to clear it between them.
    ExecuteResult Run(const std::string &commandLine, int timeoutMs = 10000)
    {
        ExecuteHooks hooks;
        hooks.Output = [this](const std::string &chunk) { Output += chunk; };
        hooks.Idle = [this] { ++IdleCalls; };
        return ExecuteAndWait(commandLine, hooks, timeoutMs);
    }

    TTempDir Work;
    // Has to stay below Work, whose path it takes when constructed.
    TWorkingDir InWork{Work.Path()};
    std::string Output;
    int IdleCalls = 0;
};

TEST_F(Execute, ReportsExitCodes)
{
    Script("zv-exit", "exit \"$1\"");
    for (int code : {0, 3, 255}) {
        const ExecuteResult r = Run("zv-exit " + std::to_string(code));
        EXPECT_TRUE(r.Started);
        EXPECT_EQ(r.ExitCode, code);
        EXPECT_FALSE(r.TimedOut);
        EXPECT_EQ(r.Error, "");
    }
}

TEST_F(Execute, ProgramThatCantBeFound)
{
    WriteBytes(Work / "ZVSEND", "#!/bin/sh\nexit 0\n"); // not executable
    const ExecuteResult r = Run("ZVSEND  LPT=00");
    EXPECT_FALSE(r.Started);
    EXPECT_FALSE(r.TimedOut);
    // The message names the program alone, without its arguments.
    EXPECT_EQ(r.Error, "ZVSEND was not found");
    EXPECT_FALSE(Run("").Started);
}

TEST_F(Execute, ProgramDirectoryComesBeforeWorkingDirectoryBeforePath)
{
    // The program directory is shared by test runs, unlike Work; the process number keeps two
    // running at once apart.
    const std::string name = "zv-where-" + std::to_string(getpid());
    Script(name, "echo program", ProgramDirectory());
    Script(name, "echo work");
    Run(name);
    std::filesystem::remove(ProgramDirectory() + name);
    EXPECT_EQ(Output, "program\n");

    Output.clear();
    // The system has a silent "true" on PATH too, so the word "work" proves which of the two ran.
    Script("true", "echo work");
    Run("true");
    EXPECT_EQ(Output, "work\n");

    Output.clear();
    std::filesystem::remove(Work / "true");
    EXPECT_EQ(Run("true").ExitCode, 0) << "found on PATH";
    EXPECT_EQ(Output, "");
}

TEST_F(Execute, PassesWordsAsPlainTextWithoutShell)
{
    // printf repeats its format for each argument, giving one bracketed line per word. The last
    // line goes to stderr and must turn up in the same Output.
    Script("zv-args", "printf '[%s]\\n' \"$@\"\necho oops >&2");
    // A shell would act on these characters, creating files and expanding the star; here they are
    // split at blanks and nothing more.
    const std::string device = "ST7 $(touch pwned);&|>x `touch y` *";
    const ExecuteResult r = Run("zv-args  LPT=02 DEVICE=" + device + " FFILE=zv_flash.hex");
    EXPECT_EQ(r.ExitCode, 0);
    // The doubled space gives an empty word: joined again, the words are the line itself.
    EXPECT_EQ(Output, "[]\n[LPT=02]\n[DEVICE=ST7]\n[$(touch]\n[pwned);&|>x]\n[`touch]\n[y`]\n[*]\n"
                      "[FFILE=zv_flash.hex]\noops\n");
    EXPECT_FALSE(std::filesystem::exists(Work / "pwned"));
    EXPECT_FALSE(std::filesystem::exists(Work / "x"));
    EXPECT_FALSE(std::filesystem::exists(Work / "y"));
}

TEST_F(Execute, WholeLongCommandLinePasses)
{
    // Prints the length of the first argument and the number of arguments.
    Script("zv-length", "echo ${#1} $#");
    Run("zv-length " + std::string(5000, 'A') + " end");
    EXPECT_EQ(Output, "5000 2\n");
}

TEST_F(Execute, InheritsEnvironmentAndWorkingDirectoryOnly)
{
    // A descriptor without close-on-exec, as a library might leave one.
    const int leaky = open("/dev/null", O_RDONLY);
    ASSERT_GE(leaky, 0);
    // A fixed number lets the script look for the descriptor by name, and a duplicate made by dup2
    // is inherited across exec.
    ASSERT_EQ(dup2(leaky, 42), 42);
    const TScopedVariable variable("ZV_EXECUTE_TEST", "from parent");
    // $$ is the script's own process number. The read must meet the end of input at once, hence
    // the empty brackets; an inherited terminal would keep it waiting.
    Script("zv-probe", "echo \"$ZV_EXECUTE_TEST\"\npwd\n"
                       "[ -e /proc/$$/fd/42 ] && echo leaked || echo closed\n"
                       "read line; echo \"stdin [$line]\"");
    Run("zv-probe");
    close(42);
    close(leaky);
    EXPECT_EQ(Output,
              "from parent\n" + std::filesystem::current_path().string() + "\nclosed\nstdin []\n");
}

bool Gone(pid_t pid)
{
    // A stopped process is either reaped already or a zombie waiting for its new parent.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    // The line starts like "1234 (sleep) S", so the third word is the state. If the file is gone
    // the reads fail, which counts as gone too.
    std::string skip, state;
    return !(stat >> skip >> skip >> state) || state == "Z";
}

// Programs that hang with a child of their own, and the signal that ends them: the second one
// shrugs off the polite request and has to be killed.
struct THungCase {
    const char *Body;
    // Expected back as exit code 128 + Signal: 143 for SIGTERM (15), 137 for SIGKILL (9).
    int Signal;
};
// An ignored signal stays ignored in programs started afterwards, so in the second script the
// sleep is deaf to SIGTERM as well.
const THungCase HungCases[] = {
    {"sleep 30 & echo $! > child; wait", SIGTERM},
    {"trap '' TERM; sleep 30 & echo $! > child; while :; do wait; done", SIGKILL}};

void ExpectChildGone(const TTempDir &work)
{
    const pid_t child = std::stoi(ReadBytes(work / "child"));
    // The grandchild may die slightly after the call returns, so it gets up to 100 x 10 ms, one
    // second.
    for (int i = 0; i < 100 && !Gone(child); ++i)
        usleep(10000);
    EXPECT_TRUE(Gone(child)) << "what it started is stopped too";
}

TEST_F(Execute, StopsWhatOutlivesTheTimeOut)
{
    for (const THungCase &c : HungCases) {
        Script("zv-slow", c.Body);
        IdleCalls = 0;
        const auto start = std::chrono::steady_clock::now();
        const ExecuteResult r = Run("zv-slow", 200);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_TRUE(r.Started);
        EXPECT_TRUE(r.TimedOut);
        EXPECT_EQ(r.ExitCode, 128 + c.Signal);
        // Far below the 30 seconds of the sleep, so waiting for its natural end would fail here.
        EXPECT_LT(elapsed, std::chrono::seconds(5));
        EXPECT_GE(IdleCalls, 3) << "idle hook every ~50 ms";
        ExpectChildGone(Work);
    }
}

TEST_F(Execute, StopRequestEndsTheProcessGroup)
{
    for (const THungCase &c : HungCases) {
        Script("zv-hung", c.Body);
        const auto start = std::chrono::steady_clock::now();
        int asked = 0;
        ExecuteHooks hooks;
        hooks.StopRequested = [&] {
            ++asked;
            return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(300);
        };
        // The 30 second limit is out of reach, so the end can come from the stop request alone.
        const ExecuteResult r = ExecuteAndWait("zv-hung", hooks, 30000);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_TRUE(r.Stopped);
        EXPECT_FALSE(r.TimedOut);
        EXPECT_EQ(r.ExitCode, 128 + c.Signal);
        EXPECT_GE(asked, 3);
        EXPECT_LT(elapsed, std::chrono::seconds(5));
        if (c.Signal == SIGKILL) {
            // 300 ms until the request plus 1000 ms of grace.
            EXPECT_GE(elapsed, std::chrono::milliseconds(1300))
                << "a second's grace before SIGKILL";
        }
        ExpectChildGone(Work);
    }
}

// The same words in every locale, also where the decimal mark is a comma: the console and
// the command line say them alike.
TEST(DurationText, InWordsWhateverTheLocale)
{
    for (const bool comma : {false, true}) {
        const TScopedLocale locale =
            comma ? TScopedLocale({"de_DE.UTF-8", "fr_FR.UTF-8"}) : TScopedLocale({"C"});
        if (!locale.Available())
            continue;
        EXPECT_EQ(DurationText(300000), "5 minutes");
        EXPECT_EQ(DurationText(60000), "1 minute");
        EXPECT_EQ(DurationText(1000), "1 second");
        EXPECT_EQ(DurationText(1500), "1.5 seconds");
        // Minutes are used for whole minutes; 90000 ms is one and a half, so it stays in seconds.
        EXPECT_EQ(DurationText(90000), "90 seconds");
        EXPECT_EQ(DurationText(300), "0.3 seconds");
        EXPECT_EQ(DurationText(100), "0.1 seconds");
        EXPECT_EQ(DurationText(61250), "61.25 seconds");
    }
}

TEST_F(Execute, OutputArrivesWhileRunning)
{
    Script("zv-chatty", "echo first\nsleep 0.3\necho second");
    bool firstShownAlone = false;
    ExecuteHooks hooks;
    hooks.Output = [&](const std::string &chunk) { Output += chunk; };
    // Once set, the flag stays set. Output held back until the end would leave Output empty during
    // the pause, and the flag false.
    hooks.Idle = [&] { firstShownAlone = firstShownAlone || Output == "first\n"; };
    const ExecuteResult r = ExecuteAndWait("zv-chatty", hooks, 10000);
    EXPECT_TRUE(firstShownAlone) << "the first line must be passed on before the program ends";
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_FALSE(r.TimedOut);
    EXPECT_EQ(Output, "first\nsecond\n");
}

} // namespace
