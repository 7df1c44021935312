#include "execute.h"

#include "platform/paths.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace
{

using Clock = std::chrono::steady_clock;

constexpr int IdleIntervalMs = 50;
constexpr int GraceMs = 1000; // between SIGTERM and SIGKILL
constexpr int GuardedSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int ParentGone = SIGUSR1; // what the guard hears when the program has died

// The process group of the child being waited for, for the signal handler.
std::atomic<pid_t> RunningGroup{0};
static_assert(std::atomic<pid_t>::is_always_lock_free);

// What a TSignalStop keeps: whether one lives, and the signal that came while it did.
std::atomic<bool> KeepingSignal{false};
std::atomic<int> KeptSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// Only async-signal-safe calls here.
void EndRunningGroup(int sig)
{
    int none = 0;
    if (KeepingSignal.load() && KeptSignal.compare_exchange_strong(none, sig))
        return;
    const pid_t group = RunningGroup.exchange(0);
    if (group > 0) {
        kill(-group, SIGTERM);
        const timespec pause{0, IdleIntervalMs * 1000000L};
        for (int waited = 0; waited < GraceMs && kill(-group, 0) == 0; waited += IdleIntervalMs) {
            waitpid(group, nullptr, WNOHANG); // a zombie leader would count as still there
            nanosleep(&pause, nullptr);
        }
        kill(-group, SIGKILL);
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

sigset_t GuardedSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : GuardedSignals)
        sigaddset(&set, sig);
    return set;
}

bool IsExecutable(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string WithSeparator(std::string dir)
{
    if (dir.empty())
        dir = ".";
    if (dir.back() != '/')
        dir += '/';
    return dir;
}

// A program's helpers sit beside it, so the program's own folder comes before the search path.
std::string FindProgram(const std::string &name)
{
    if (name.find('/') != std::string::npos)
        return IsExecutable(name) ? name : std::string();
    std::vector<std::string> dirs = {ProgramDirectory(), WithSeparator(CurrentDirectory())};
    if (const char *path = std::getenv("PATH")) {
        const std::string list = path;
        std::size_t pos = 0;
        while (pos <= list.size()) {
            const std::size_t end = std::min(list.find(':', pos), list.size());
            dirs.push_back(WithSeparator(list.substr(pos, end - pos)));
            pos = end + 1;
        }
    }
    for (const std::string &dir : dirs)
        if (IsExecutable(dir + name))
            return dir + name;
    return {};
}

int Remaining(Clock::time_point until)
{
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    return int(std::clamp<long long>(ms, 0, IdleIntervalMs));
}

// glibc 2.36 declares pidfd_open without C linkage, hence the bare system call. Without a
// pidfd the wait still ends, only up to one idle interval late.

// Owns the child until it has been reaped, so a throwing hook can't leave it running.
class TChild
{
  public:
    TChild(pid_t pid, int output)
        : pid_(pid), output_(output), pidFd_(int(syscall(SYS_pidfd_open, pid, 0)))
    {
    }
    ~TChild()
    {
        RunningGroup.store(0);
        if (!reaped_) {
            kill(-pid_, SIGKILL);
            int status;
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
        close(output_);
        if (pidFd_ >= 0)
            close(pidFd_);
    }

    bool Reap(int &status)
    {
        reaped_ = waitpid(pid_, &status, WNOHANG) == pid_;
        return reaped_;
    }

    void Signal(int sig) { kill(-pid_, sig); }

    // Waits up to ms for output or the end of the child, passing on what it wrote.
    void Wait(int ms, const ExecuteHooks &hooks)
    {
        pollfd fds[2];
        nfds_t count = 0;
        if (outputOpen_)
            fds[count++] = {output_, POLLIN, 0};
        if (pidFd_ >= 0)
            fds[count++] = {pidFd_, POLLIN, 0};
        poll(fds, count, ms);
        Drain(hooks, 64 * 1024);
    }

    // Passes on up to limit bytes of what is waiting in the pipe; a chatty child (or one it
    // left behind, still writing) must not keep the caller from its idle work and the time-out.
    void Drain(const ExecuteHooks &hooks, std::size_t limit = 1024 * 1024)
    {
        char buffer[4096];
        std::size_t done = 0;
        while (outputOpen_ && done < limit) {
            const ssize_t n = read(output_, buffer, sizeof buffer);
            if (n > 0) {
                done += std::size_t(n);
                if (hooks.Output)
                    hooks.Output(std::string(buffer, std::size_t(n)));
            } else if (n == 0) {
                outputOpen_ = false;
            } else if (errno != EINTR) {
                break;
            }
        }
    }

  private:
    pid_t pid_;
    int output_;
    int pidFd_;
    bool outputOpen_ = true;
    bool reaped_ = false;
};

// The guard between this program and the child it runs: it leads the child's process group,
// lives exactly as long as the child and ends the way it did, so whoever waits for it sees the
// child's own result. When its starter dies, however it dies (even by SIGKILL, which no
// handler can see), it ends the whole group, the child's own children with it. Only
// async-signal-safe calls: the starter may run other threads.
[[noreturn]] void GuardChild(pid_t child, pid_t parent, const sigset_t &watched)
{
    int status = 0;
    for (;;) {
        siginfo_t info;
        const int sig = sigwaitinfo(&watched, &info);
        if (getppid() != parent)
            kill(0, SIGKILL);
        // Signals for the group reach the child by themselves; the guard waits for its end.
        if (sig == SIGCHLD && waitpid(child, &status, WNOHANG) == child)
            break;
    }
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        const rlimit noCore{0, 0}; // the child's core, if any, is already written
        setrlimit(RLIMIT_CORE, &noCore);
        signal(sig, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, sig);
        sigprocmask(SIG_UNBLOCK, &only, nullptr);
        raise(sig);
        _exit(128 + sig);
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

// Started with fork and exec rather than posix_spawn: only a forked child can ask to be told
// when the program that started it dies, so that no child, nor anything it started, outlives
// its starter. The forked child is the guard above and leads its own process group, so that
// stopping the group also stops whatever the child started. Stdin is empty, stdout and stderr
// share the pipe, nothing else is open. Returns the guard, or -1 with the reason in error.
pid_t StartChild(const std::string &program, char *const argv[], int outputFd, int &error)
{
    int report[2]; // carries errno when exec fails; closed by a successful exec
    if (pipe2(report, O_CLOEXEC) != 0) {
        error = errno;
        return -1;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here on: the parent may run other threads.
        setpgid(0, 0);
        struct sigaction standard {
        };
        standard.sa_handler = SIG_DFL;
        for (int signal = 1; signal < NSIG; ++signal)
            sigaction(signal, &standard, nullptr);
        sigset_t watched = GuardedSet();
        sigaddset(&watched, SIGCHLD);
        sigaddset(&watched, ParentGone);
        sigprocmask(SIG_SETMASK, &watched, nullptr);
        prctl(PR_SET_PDEATHSIG, ParentGone);
        const auto fail = [&report] {
            const int failure = errno;
            (void)!write(report[1], &failure, sizeof failure);
            _exit(127);
        };
        if (getppid() != parent)
            _exit(127); // the parent died before the request took effect
        const int input = open("/dev/null", O_RDONLY);
        if (input < 0 || dup2(input, 0) < 0 || dup2(outputFd, 1) < 0 || dup2(outputFd, 2) < 0)
            fail();
        // Everything above stderr goes but the report pipe, which exec closes itself.
        if (report[1] > 3)
            syscall(SYS_close_range, 3u, unsigned(report[1] - 1), 0u);
        syscall(SYS_close_range, unsigned(std::max(report[1] + 1, 3)), ~0u, 0u);
        const pid_t guard = getpid();
        const pid_t child = _Fork();
        if (child < 0)
            fail();
        if (child == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL); // a guard gone by SIGKILL takes the child along
            if (getppid() != guard)
                _exit(127);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            execve(program.c_str(), argv, environ);
            fail();
        }
        // The pipes stay the child's alone: their ends come with its end and its children's.
        close(report[1]);
        for (int fd = 0; fd <= 2; ++fd)
            close(fd);
        GuardChild(child, parent, watched);
    }
    close(report[1]);
    if (pid < 0) {
        error = errno;
        close(report[0]);
        return -1;
    }
    int failure = 0;
    ssize_t got;
    do
        got = read(report[0], &failure, sizeof failure);
    while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got > 0) {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        error = failure;
        return -1;
    }
    return pid;
}

} // namespace

std::vector<std::string> SplitCommandLine(const std::string &line)
{
    std::vector<std::string> words;
    std::size_t pos = 0;
    for (std::size_t space; (space = line.find(' ', pos)) != std::string::npos; pos = space + 1)
        words.push_back(line.substr(pos, space - pos));
    words.push_back(line.substr(pos));
    return words;
}

ExecuteResult ExecuteAndWait(const std::string &commandLine, const ExecuteHooks &hooks,
                             int timeoutMs)
{
    ExecuteResult result;
    const std::vector<std::string> words = SplitCommandLine(commandLine);
    if (words.front().empty()) {
        result.Error = "No program to run";
        return result;
    }
    const std::string program = FindProgram(words.front());
    if (program.empty()) {
        result.Error = words.front() + " was not found";
        return result;
    }

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        result.Error = words.front() + " could not be started: " + std::strerror(errno);
        return result;
    }

    std::vector<char *> argv;
    for (const std::string &word : words)
        argv.push_back(const_cast<char *>(word.c_str()));
    argv.push_back(nullptr);

    // A guarded signal can't slip in between the start and the record of the child's group.
    const sigset_t guarded = GuardedSet();
    sigset_t previousMask;
    pthread_sigmask(SIG_BLOCK, &guarded, &previousMask);
    int error = 0;
    const pid_t pid = StartChild(program, argv.data(), pipeFds[1], error);
    if (pid > 0)
        RunningGroup.store(pid);
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    close(pipeFds[1]);
    if (pid < 0) {
        close(pipeFds[0]);
        result.Error = words.front() + " could not be started: " + std::strerror(error);
        return result;
    }
    result.Started = true;
    fcntl(pipeFds[0], F_SETFL, fcntl(pipeFds[0], F_GETFL) | O_NONBLOCK);

    TChild child(pid, pipeFds[0]);
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    Clock::time_point next = deadline; // of the next step: SIGTERM, then SIGKILL
    bool stopping = false;
    bool killed = false;
    int status = 0;
    while (!child.Reap(status)) {
        const Clock::time_point now = Clock::now();
        if (!stopping && (now >= deadline || (hooks.StopRequested && hooks.StopRequested()))) {
            stopping = true;
            (now >= deadline ? result.TimedOut : result.Stopped) = true;
            child.Signal(SIGTERM);
            next = now + std::chrono::milliseconds(GraceMs);
        } else if (stopping && !killed && now >= next) {
            killed = true;
            child.Signal(SIGKILL);
        }
        child.Wait(killed ? IdleIntervalMs : Remaining(next), hooks);
        if (hooks.Idle)
            hooks.Idle();
    }
    child.Drain(hooks);
    if (stopping)
        child.Signal(SIGKILL);

    if (WIFEXITED(status))
        result.ExitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.ExitCode = 128 + WTERMSIG(status);
    return result;
}

void EndChildOnSignals()
{
    struct sigaction action = {};
    action.sa_handler = EndRunningGroup;
    action.sa_mask = GuardedSet();
    for (int sig : GuardedSignals) {
        // One ignored from the start (nohup, a background job) stays ignored.
        struct sigaction previous;
        if (sigaction(sig, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN)
            sigaction(sig, &action, nullptr);
    }
}

std::string DurationText(int milliseconds)
{
    if (milliseconds >= 60000 && milliseconds % 60000 == 0) {
        const int minutes = milliseconds / 60000;
        return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
    }
    if (milliseconds == 1000)
        return "1 second";
    // Whole numbers only: printf's decimal mark is the locale's, and the texts are English.
    std::string text = std::to_string(milliseconds / 1000);
    if (const int fraction = milliseconds % 1000) {
        std::string digits = std::to_string(1000 + fraction).substr(1);
        digits.erase(digits.find_last_not_of('0') + 1);
        text += "." + digits;
    }
    return text + " seconds";
}

TSignalStop::TSignalStop()
{
    KeptSignal.store(0);
    KeepingSignal.store(true);
}

TSignalStop::~TSignalStop()
{
    KeepingSignal.store(false);
}

bool TSignalStop::Asked() const
{
    return KeptSignal.load() != 0;
}

void TSignalStop::EndIfAsked() const
{
    const int sig = KeptSignal.load();
    if (sig == 0)
        return;
    signal(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
}

void RunProgramBeside(const std::string &name, char *argv[])
{
    const std::string program = ProgramDirectory() + name;
    execv(program.c_str(), argv);
    const int error = errno;
    throw std::runtime_error("Cannot start " + program + ". " + std::strerror(error));
}
