#include "zvsend.h"

#include <csignal>
#include <iostream>

int main(int argc, char *argv[])
{
    std::ios::sync_with_stdio(false);
    // Past the file-size limit a write then fails with a message instead of killing the
    // loader half way through a transfer.
    std::signal(SIGXFSZ, SIG_IGN);
    const int code = RunLoader(std::vector<std::string>(argv + 1, argv + argc), std::cout);
    std::cout.flush();
    return code;
}
