#pragma once

#include <string>
#include <vector>

enum TLoaderExit { LoaderTransferred = 0, LoaderJobRefused = 1, LoaderBadCommandLine = 2 };

// The whole loader: checks the job that words describe, appends its report to out, transfers
// it to the programmer folder and ends the report with one line saying so or why not. Returns
// the exit code. devices.ini and the programmer folder are found through the working directory.
int RunLoader(const std::vector<std::string> &words, std::string &out);
