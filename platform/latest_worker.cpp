/*
 * Runs posted jobs on a detached thread that Post starts when none is running and that ends once
 * nothing waits. Owner and thread share the state through a shared_ptr, so it outlives whichever
 * goes first; its lock guards the slots, the turn and Running.
 */
#include "latest_worker.h"

#include <mutex>
#include <thread>
#include <utility>
#include <vector>

struct TLatestWorker::TState {
    std::mutex Lock;
    std::vector<std::function<void()>> Waiting;
    std::size_t Next = 0; // the slot served first next time, so that no slot starves
    bool Running = false;

    // Under Lock: the next waiting job, or an empty one.
    std::function<void()> Take()
    {
        // With 3 slots, serving slot 2 leaves Next at 3, and the modulo starts the next search at
        // slot 0.
        for (std::size_t i = 0; i < Waiting.size(); ++i) {
            const std::size_t slot = (Next + i) % Waiting.size();
            if (Waiting[slot]) {
                Next = slot + 1;
                return std::exchange(Waiting[slot], nullptr);
            }
        }
        return nullptr;
    }
};

TLatestWorker::TLatestWorker(std::size_t slots) : state_(std::make_shared<TState>())
{
    state_->Waiting.resize(slots);
}

TLatestWorker::~TLatestWorker()
{
    const std::lock_guard<std::mutex> lock(state_->Lock);
    for (std::function<void()> &job : state_->Waiting)
        job = nullptr;
}

void TLatestWorker::Post(std::size_t slot, std::function<void()> job)
{
    const std::lock_guard<std::mutex> lock(state_->Lock);
    state_->Waiting.at(slot) = std::move(job);
    if (state_->Running)
        return;
    state_->Running = true;
    std::thread([state = state_] {
        for (;;) {
            std::function<void()> job;
            {
                const std::lock_guard<std::mutex> lock(state->Lock);
                job = state->Take();
                // Running turns false under the lock that found no job, so a Post either has its
                // job seen here or starts a new thread.
                if (!job) {
                    state->Running = false;
                    return;
                }
            }
            job();
        }
    }).detach();
}
