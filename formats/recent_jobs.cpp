/*
 * Builds a new list from path, then copies older entries that are neither path nor empty until it
 * is full.
 */
#include "recent_jobs.h"

std::vector<std::string> WithRecentJob(const std::vector<std::string> &jobs,
                                       const std::string &path)
{
    std::vector<std::string> recent{path};
    for (const std::string &job : jobs)
        if (job != path && !job.empty() && recent.size() < RecentJobsKept)
            recent.push_back(job);
    return recent;
}
