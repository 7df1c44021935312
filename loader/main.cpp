#include "zvsend.h"

#include <csignal>
#include <iostream>

int main(int argc, char *argv[])
{
    // Past the file-size limit a write then fails with a message instead of killing the
    // loader half way through a transfer.
    std::signal(SIGXFSZ, SIG_IGN);
    // std::cout stays in step with stdio: out of step, each of the six standard streams gets a
    // buffer of its own, fresh pages that a short run pays for.
    const int code = RunLoader(std::vector<std::string>(argv + 1, argv + argc), std::cout);
    std::cout.flush();
    return code;
}
