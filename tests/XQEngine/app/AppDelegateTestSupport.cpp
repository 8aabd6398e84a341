#include "tests/XQEngine/app/AppDelegateTestSupport.h"

#include "XQEngine/app/XQAppDelegateSlot.h"
#include "XQEngine/bridge/XQModuleManager.h"
#include "XQEngine/elements/XQAlertController.h"
#include "XQEngine/runtime/XQDelegateProxy.h"
#include "platform/ui/Application.h"

namespace xqtest {

std::vector<std::string>& callLog()
{
    static std::vector<std::string> log;
    return log;
}

void AppDelegateTest::SetUp()
{
    callLog().clear();
    ui::Application::shared().resetForTesting();
    XQAppDelegate::resetForTesting();
    XQAppDelegateSlot::shared().resetForTesting();
    XQModuleManager::resetSharedManagerForTesting();
}

void AppDelegateTest::TearDown()
{
    m_delegate.reset();
    // A delegate made without a readable widget shows the configuration alert, as the program
    // does: it goes with the test.
    XQAlertController::resetForTesting();
    XQAppDelegate::resetForTesting();
    XQAppDelegateSlot::shared().resetForTesting();
    XQModuleManager::resetSharedManagerForTesting();
    ui::Application::shared().resetForTesting();
}

void AppDelegateTest::useHostDelegate(const std::shared_ptr<XQObject>& host)
{
    XQAppDelegateSlot::shared().setDelegate(host);
}

std::shared_ptr<XQAppDelegate> AppDelegateTest::makeDelegate()
{
    m_delegate = XQAppDelegate::create();
    if (!XQAppDelegateSlot::shared().delegate())
        XQAppDelegateSlot::shared().setDelegate(m_delegate);
    return m_delegate;
}

std::shared_ptr<XQInvocation> AppDelegateTest::sendToApplicationDelegate(
    std::string selector, std::vector<XQValue> arguments)
{
    return XQAppDelegateSlot::shared().send(std::move(selector), std::move(arguments));
}

} // namespace xqtest
