#include "XQBuildSettings.h"
#include "XQEngine/widget/XQPrivacy.h"

#include <gtest/gtest.h>

#include <string>

// The suites' shared entry point. Each suite runs its tests on the process's main thread, which
// is the thread the run loop treats as the main one.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // No suite reaches outside the machine: the engine's own service calls (the start-up report,
    // the statistics) go to a closed port of the loopback interface unless a test points them at
    // its own server. The path keeps the maker's public domain name, so that the engine still
    // takes the service for the public one and starts no enterprise service.
    XQPrivacy::setDomain("http://127.0.0.1:9/" + std::string(XQBuildSettings::publicDomainNames[0]) + "/");
    return RUN_ALL_TESTS();
}
