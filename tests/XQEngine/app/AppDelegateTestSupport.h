#pragma once

#include "XQEngine/app/XQAppDelegate.h"
#include "XQEngine/runtime/XQObject.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingPage.h"
#include "tests/support/SandboxScope.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class XQInvocation;

namespace xqtest {

// What every receiver of a delegate message writes, in the order the messages arrive.
std::vector<std::string>& callLog();

// A fresh sandbox, the manual clock, a fresh application and a fresh engine delegate that is
// not yet launched. In stand-alone mode the platform's delegate is the engine delegate; a test
// of an embedding host sets the host delegate first (useHostDelegate).
class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The platform application's delegate before the engine delegate is made (embedded mode).
    void useHostDelegate(const std::shared_ptr<XQObject>& host);
    std::shared_ptr<XQAppDelegate> makeDelegate();
    // Sends a platform message to the platform application's delegate, as the platform does.
    std::shared_ptr<XQInvocation> sendToApplicationDelegate(
        std::string selector, std::vector<XQValue> arguments);

    SandboxScope m_sandbox;
    ManualClock m_clock;
    std::shared_ptr<XQAppDelegate> m_delegate;
};

} // namespace xqtest
