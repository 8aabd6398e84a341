#include <gtest/gtest.h>

// The suites' shared entry point. Each suite runs its tests on the process's main thread, which
// is the thread the run loop treats as the main one.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
