#pragma once

#include <cstddef>
#include <functional>
#include <memory>

// Runs jobs one at a time on a thread of its own; each slot keeps only its newest job, so one
// handed in while an older job of the same slot still waits replaces it. The thread runs only
// while there is work, and is detached: a job that never returns can't hold up quitting.
class TLatestWorker
{
  public:
    explicit TLatestWorker(std::size_t slots);
    // Drops the jobs still waiting; one running finishes on its own.
    ~TLatestWorker();
    TLatestWorker(const TLatestWorker &) = delete;
    TLatestWorker &operator=(const TLatestWorker &) = delete;

    void Post(std::size_t slot, std::function<void()> job);

  private:
    struct TState;
    std::shared_ptr<TState> state_;
};
