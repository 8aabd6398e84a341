#pragma once

#include "XQEngine/bridge/XQWebViewSupportLayer.h"
#include "XQEngine/foundation/XQAppDelegate.h"
#include "XQEngine/foundation/XQObject.h"
#include "tests/support/ManualClock.h"
#include "tests/support/SandboxScope.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class XQEventListener;
class XQInvocation;

namespace xqtest {

// What every receiver of a delegate message writes, in the order the messages arrive.
std::vector<std::string>& callLog();

// A page without an engine: it owns a real event listener and records every answer the page
// would receive.
class EventPage : public XQWebViewSupportLayer, public std::enable_shared_from_this<EventPage> {
public:
    struct Answer {
        int64_t cbId;
        std::optional<base::Value> ret;
        bool final;
    };

    static std::shared_ptr<EventPage> create();
    std::shared_ptr<XQEventListener> listener() const;
    // Registers the page for the event under the callback id.
    void listen(const std::string& event, int64_t cbId);
    std::vector<Answer> answersFor(int64_t cbId) const;

    void sendResultEventWithCallbackId(
        int64_t cbId, std::optional<base::Value> ret, std::optional<base::Value> err, bool doDelete) override;
    void sendResultEventWithCallbackId(int64_t cbId, const std::optional<base::Value>& dataString,
        int32_t stringType, const std::optional<base::Value>& err, bool doDelete) override;
    void deleteCallback(int64_t) override { }
    void evalJs(const std::string&) override { }
    void evaluateJavaScript(const std::string&, web::EvaluateCompletion = {}) override { }
    void setScrollViewDelegate(const std::shared_ptr<ui::ScrollViewDelegate>&) override { }
    std::shared_ptr<XQPageWidgetController> wgtCtrl() const override { return nullptr; }
    std::shared_ptr<XQPageWindow> viewController() const override { return nullptr; }
    std::shared_ptr<XQWidget> widget() const override { return nullptr; }
    const std::optional<std::string>& url() const override { return m_url; }
    const std::shared_ptr<XQObject>& eventListener() const override { return m_eventListener; }
    std::shared_ptr<ui::ScrollView> scrollView() const override { return nullptr; }

private:
    std::optional<std::string> m_url = std::string("file:///widget/index.html");
    std::shared_ptr<XQObject> m_eventListener;
    std::vector<Answer> m_answers;
};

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
