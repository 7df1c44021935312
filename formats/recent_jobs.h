#pragma once

#include <cstddef>
#include <string>
#include <vector>

// How many profiles the list keeps: the ones opened or saved last.
constexpr std::size_t RecentJobsKept = 6;

// The recent jobs, newest first, with path put in front: named once, the oldest dropped past
// RecentJobsKept.
std::vector<std::string> WithRecentJob(const std::vector<std::string> &jobs,
                                       const std::string &path);
