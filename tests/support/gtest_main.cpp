#include "OwnEnvironment.h"

#include <gtest/gtest.h>

// Plain tests keep numbers and records in the user's data folder by default: each program gets
// a scratch home, so a run never reads or changes the stores of the person running it.
int main(int argc, char *argv[])
{
    OwnTestEnvironment(argc, argv, TBus::None);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
