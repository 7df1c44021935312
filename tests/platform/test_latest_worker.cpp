#include "platform/latest_worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace
{

// Quick typing in an image field: while one read runs, twenty more requests come for the same
// field and one for the other. Only one job runs at a time; of the waiting ones only each
// field's newest runs.
TEST(LatestWorker, RunsOneJobAtATimeAndOnlyTheNewestWaitingOfEachSlot)
{
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
    std::vector<int> ran;
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    const auto job = [&](int id) {
        return [&, id] {
            std::unique_lock<std::mutex> hold(lock);
            const int now = ++running;
            mostAtOnce = std::max(mostAtOnce.load(), now);
            changed.notify_all();
            changed.wait(hold, [&] { return released || id != 0; });
            ran.push_back(id);
            --running;
            changed.notify_all();
        };
    };

    TLatestWorker worker(2);
    worker.Post(0, job(0));
    {
        std::unique_lock<std::mutex> hold(lock);
        ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(20), [&] { return running == 1; }));
    }
    for (int id = 1; id <= 20; ++id)
        worker.Post(0, job(id));
    worker.Post(1, job(100));
    {
        const std::lock_guard<std::mutex> hold(lock);
        released = true;
    }
    changed.notify_all();
    std::unique_lock<std::mutex> hold(lock);
    ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(20), [&] { return ran.size() == 3; }));
    EXPECT_EQ(ran.front(), 0);
    EXPECT_NE(std::find(ran.begin(), ran.end(), 20), ran.end());
    EXPECT_NE(std::find(ran.begin(), ran.end(), 100), ran.end());
    EXPECT_EQ(mostAtOnce.load(), 1);
}

} // namespace
