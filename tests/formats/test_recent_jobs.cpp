/*
 * Checks that WithRecentJob puts a job in front, keeps it there once, and holds the list to
 * RecentJobsKept entries.
 */
#include "formats/recent_jobs.h"

#include <gtest/gtest.h>

TEST(RecentJobs, NewestFirstNamedOnceAndTheOldestDropped)
{
    using TList = std::vector<std::string>;
    EXPECT_EQ(WithRecentJob({}, "/jobs/a.zvp"), TList{"/jobs/a.zvp"});
    EXPECT_EQ(WithRecentJob({"/jobs/a.zvp", "/jobs/b.zvp", "/jobs/c.zvp"}, "/jobs/b.zvp"),
              (TList{"/jobs/b.zvp", "/jobs/a.zvp", "/jobs/c.zvp"}));

    TList full;
    for (std::size_t i = 0; i < RecentJobsKept; ++i)
        full.push_back("/jobs/" + std::to_string(i) + ".zvp");
    const TList after = WithRecentJob(full, "/jobs/new.zvp");
    ASSERT_EQ(after.size(), RecentJobsKept);
    EXPECT_EQ(after.front(), "/jobs/new.zvp");
    // The new job takes one place, so the last old entry falls out: with three kept, 0, 1, 2
    // becomes new, 0, 1.
    EXPECT_EQ(after.back(), full[RecentJobsKept - 2]);
    // An empty entry, as a hand-edited configuration may hold, is dropped.
    EXPECT_EQ(WithRecentJob({"", "/jobs/a.zvp"}, "/jobs/b.zvp"),
              (TList{"/jobs/b.zvp", "/jobs/a.zvp"}));
}
