/*
 * Support for application delegate tests: it resets process-wide state around each test, fills the
 * platform's delegate slot and plays the part of a web page. Call order picks the mode: a host set
 * with useHostDelegate before makeDelegate keeps the slot, otherwise the engine delegate takes it.
 * Messages from sendToApplicationDelegate go through that slot, while answers to a page are stored
 * in the page itself.
 */
#include "tests/appdelegate/AppDelegateTestSupport.h"

#include "XQEngine/bridge/XQEventListener.h"
#include "XQEngine/bridge/XQModuleManager.h"
#include "XQEngine/foundation/XQAppDelegateSlot.h"
#include "XQEngine/foundation/XQDelegateProxy.h"
#include "platform/ui/Application.h"

namespace xqtest {

std::vector<std::string>& callLog()
{
    static std::vector<std::string> log;
    return log;
}

std::shared_ptr<EventPage> EventPage::create()
{
    auto page = std::make_shared<EventPage>();
    // The listener needs a shared_ptr to the page, which the constructor cannot supply yet. A page
    // made without create() has a null listener, and listen() must not be called on it.
    page->m_eventListener = XQEventListener::initWithWebView(page);
    return page;
}

std::shared_ptr<XQEventListener> EventPage::listener() const
{
    return std::dynamic_pointer_cast<XQEventListener>(m_eventListener);
}

void EventPage::listen(const std::string& event, int64_t cbId)
{
    listener()->addEventListener(event, base::Value::object(), cbId);
}

std::vector<EventPage::Answer> EventPage::answersFor(int64_t cbId) const
{
    // Copies in arrival order: answers for ids 7, 8, 7 give two entries for 7, and an unknown id
    // gives an empty vector.
    std::vector<Answer> found;
    for (const auto& answer : m_answers) {
        if (answer.cbId == cbId)
            found.push_back(answer);
    }
    return found;
}

void EventPage::sendResultEventWithCallbackId(
    int64_t cbId, std::optional<base::Value> ret, std::optional<base::Value>, bool doDelete)
{
    // The error argument is dropped, so a test sees only the result and the delete flag.
    m_answers.push_back({ cbId, std::move(ret), doDelete });
}

void EventPage::sendResultEventWithCallbackId(int64_t cbId, const std::optional<base::Value>& dataString,
    int32_t, const std::optional<base::Value>&, bool doDelete)
{
    // Shares the list with the other overload, so arrival order holds across both.
    m_answers.push_back({ cbId, dataString, doDelete });
}

void AppDelegateTest::SetUp()
{
    // The log is a function-local static that outlives each test, so old entries would otherwise
    // show up in the next one.
    callLog().clear();
    ui::Application::shared().resetForTesting();
    XQAppDelegate::resetForTesting();
    XQAppDelegateSlot::shared().resetForTesting();
    XQModuleManager::resetSharedManagerForTesting();
}

void AppDelegateTest::TearDown()
{
    // Releases the fixture's own reference first, so it does not keep the delegate alive through
    // the resets below.
    m_delegate.reset();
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
    // The fixture keeps a reference until TearDown, so a test may ignore the returned pointer.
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
