#include "zvsend.h"

#include <iostream>

int main(int argc, char *argv[])
{
    std::ios::sync_with_stdio(false);
    const int code = RunLoader(std::vector<std::string>(argv + 1, argv + argc), std::cout);
    std::cout.flush();
    return code;
}
