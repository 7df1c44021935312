/*
 * Makes processes take turns through an exclusive flock on one descriptor, opened by the
 * constructor, locked by Take and closed by the destructor.
 */
#include "folder_lock.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace
{
constexpr int PollIntervalMs = 50;
} // namespace

TFolderLock::TFolderLock(std::string lockFile) : lockFile_(std::move(lockFile))
{
    // O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor, which would hold
    // the lock after this object is gone.
    do
        fd_ = open(lockFile_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0)
        throw std::runtime_error("Cannot create file \"" + lockFile_ + "\". " +
                                 std::strerror(errno));
}

TFolderLock::~TFolderLock()
{
    // Releases the lock but leaves the file: were it removed, a newcomer could lock a fresh one
    // while others wait on the old.
    close(fd_);
}

// Polled rather than blocking, so that Stop, the idle work and the time limit go on meanwhile.
TFolderLock::TOutcome TFolderLock::Take(const ExecuteHooks &hooks,
                                        const std::function<void()> &waiting, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool told = false;
    for (;;) {
        // Tried before the checks below, so a free lock gives Held even with timeoutMs 0 or a stop
        // already requested.
        if (flock(fd_, LOCK_EX | LOCK_NB) == 0)
            return Held;
        if (errno != EWOULDBLOCK && errno != EINTR)
            throw std::runtime_error("Cannot lock file \"" + lockFile_ + "\". " +
                                     std::strerror(errno));
        if (!told) {
            told = true;
            if (waiting)
                waiting();
        }
        if (hooks.StopRequested && hooks.StopRequested())
            return Stopped;
        if (Clock::now() >= deadline)
            return TimedOut;
        std::this_thread::sleep_for(std::chrono::milliseconds(PollIntervalMs));
        if (hooks.Idle)
            hooks.Idle();
    }
}
