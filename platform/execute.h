#pragma once

#include <functional>
#include <string>
#include <vector>

struct ExecuteResult {
    bool Started = false;
    int ExitCode = -1;     // 128 + signal number when a signal ended it
    bool TimedOut = false; // it outlived the time-out and was stopped
    bool Stopped = false;  // stopped by request before it ended
    std::string Error;     // why it could not be started
};

struct ExecuteHooks {
    std::function<void(const std::string &chunk)> Output; // stdout and stderr as they arrive
    std::function<void()> Idle;          // called regularly (every ~50 ms) while waiting
    std::function<bool()> StopRequested; // asked as often; true stops the child
};

constexpr int LoaderTimeoutMs = 300000;

// The words of a command line: split at every single space, empty words kept, so that a
// program that joins them again with spaces sees the line exactly (a device name may hold
// two spaces in a row).
std::vector<std::string> SplitCommandLine(const std::string &line);

// Runs the command line without a shell: split by SplitCommandLine, the first word names the
// program, looked up in the program directory, then the working directory, then PATH. The process
// inherits the environment and working directory and no other descriptor than its output pipe.
// Past timeoutMs, or once StopRequested says so, its process group gets SIGTERM, then SIGKILL
// after a second. Should this program die first, even by SIGKILL, the group gets SIGKILL.
ExecuteResult ExecuteAndWait(const std::string &commandLine, const ExecuteHooks &hooks = {},
                             int timeoutMs = LoaderTimeoutMs);

// Replaces this process with the program of that name in this program's folder, given the same
// arguments (argv[0] included); throws std::runtime_error naming the program when it can't start.
[[noreturn]] void RunProgramBeside(const std::string &name, char *argv[]);

// A time in words: "5 minutes", "1 second", "1.5 seconds".
std::string DurationText(int milliseconds);

// From now on SIGINT, SIGTERM and SIGHUP end the process group of a child that ExecuteAndWait
// is running (SIGTERM, then SIGKILL after a second) before they end this program as usual,
// so that no loader outlives it. Signals the program was started ignoring stay ignored.
void EndChildOnSignals();

// While one lives, the first SIGINT, SIGTERM or SIGHUP that EndChildOnSignals guards against is
// kept instead of ending the program: Asked() turns true, so that an upload stops its loader and
// writes its record first. Another such signal ends everything at once, as without it.
class TSignalStop
{
  public:
    TSignalStop();
    ~TSignalStop();
    TSignalStop(const TSignalStop &) = delete;
    TSignalStop &operator=(const TSignalStop &) = delete;

    bool Asked() const;
    // Ends the program by the signal kept, as that signal would have ended it; returns at once
    // when none came.
    void EndIfAsked() const;
};
