#pragma once

#include "platform/execute.h"

#include <functional>
#include <string>

// A turn at a folder, held through a lock file in it (flock), so that processes working in
// the same folder never overlap. The system drops it when its holder ends, however it ends.
class TFolderLock
{
  public:
    enum TOutcome { Held, Stopped, TimedOut };

    // Opens the lock file, creating it. Throws std::runtime_error naming it and the reason.
    explicit TFolderLock(std::string lockFile);
    ~TFolderLock();
    TFolderLock(const TFolderLock &) = delete;
    TFolderLock &operator=(const TFolderLock &) = delete;

    // Takes the turn, waiting for the holder when there is one: waiting is called once before
    // the wait, which asks hooks.Idle and hooks.StopRequested as ExecuteAndWait does and ends
    // after timeoutMs.
    TOutcome Take(const ExecuteHooks &hooks, const std::function<void()> &waiting, int timeoutMs);

  private:
    std::string lockFile_;
    int fd_;
};
