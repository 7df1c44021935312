#include "zvsend.h"

#include <csignal>
#include <cstdio>

int main(int argc, char *argv[])
{
    // Past the file-size limit a write then fails with a message instead of killing the
    // loader half way through a transfer.
    std::signal(SIGXFSZ, SIG_IGN);
    // The report is written with stdio, not iostreams: a static program that uses a stream
    // first builds every facet of the C++ locale, a cost `make bench` sees in the loader's run.
    std::string report;
    const int code = RunLoader(std::vector<std::string>(argv + 1, argv + argc), report);
    std::fwrite(report.data(), 1, report.size(), stdout);
    return code;
}
