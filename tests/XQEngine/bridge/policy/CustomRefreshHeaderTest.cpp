// A page container whose "customRefreshHeader" attribute (or the widget preference of that name)
// names a module: the bridge's four refresh-header calls of the module "kiv" go to that module.

#include "XQEngine/bridge/KIVWebView.h"
#include "XQEngine/bridge/XQModule.h"
#include "XQEngine/bridge/XQModuleManager.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "platform/base/FileUtils.h"
#include "platform/web/WebView.h"
#include "tests/XQEngine/bridge/policy/PolicyTestSupport.h"
#include "tests/support/ManualClock.h"
#include "tests/support/SandboxScope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace policytest;

namespace {

// Checks which module receives refresh-header calls sent to "kiv" by running them on real page
// containers over a sandboxed bundle whose module.json registers DrawnHeaderModule. The module
// appends one entry per call to a static list, so the test can read what arrived without holding
// the module instance. The fixture writes the registration first and then resets the shared module
// manager. Each case clears the list, builds a widget and page, executes two calls and drains the
// clock before it looks.
std::vector<std::string>& drawnHeaderCalls()
{
    static std::vector<std::string> calls;
    return calls;
}

class DrawnHeaderModule : public XQModule {
public:
    void jsmethod_refreshHeaderLoading(const std::shared_ptr<XQModuleMethodContext>&)
    {
        drawnHeaderCalls().push_back("refreshHeaderLoading");
    }
    void jsmethod_setRefreshHeaderInfo(const std::shared_ptr<XQModuleMethodContext>& context)
    {
        drawnHeaderCalls().push_back("setRefreshHeaderInfo " + context->param().value("bgColor", ""));
    }
};

} // namespace

XQ_REGISTER_CLASS(DrawnHeaderModule, XQModule)
{
    // The registered names carry the "jsmethod_" prefix and a trailing colon, while a call names
    // only the bare method, such as "refreshHeaderLoading".
    cls.instanceMethod("jsmethod_refreshHeaderLoading:", &DrawnHeaderModule::jsmethod_refreshHeaderLoading);
    cls.instanceMethod("jsmethod_setRefreshHeaderInfo:", &DrawnHeaderModule::jsmethod_setRefreshHeaderInfo);
}

namespace {

class CustomRefreshHeaderTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!web::WebView::isAvailable())
            GTEST_SKIP() << "page containers need a display (run under xvfb-run)";
        drawnHeaderCalls().clear();
        base::FileUtils::writeAtomically(base::FileUtils::joinPath(sandbox.bundlePath(), "module.json"),
            std::string_view(R"([{"name": "drawnHeader", "class": "DrawnHeaderModule"}])"));
        // Must follow the write above: a manager built from here on finds the new module.json, not
        // the state of an earlier test.
        XQModuleManager::resetSharedManagerForTesting();
    }
    void TearDown() override
    {
        XQModuleManager::resetSharedManagerForTesting();
        XQEngineResource::resetForTesting();
    }

    // The call is addressed to "kiv" and its class XQKIV, not to the drawn module, so an entry in
    // the list can only come from redirection.
    static XQModuleMethod kivCall(const std::string& method, base::Value param = base::Value::object())
    {
        XQModuleMethod call;
        call.setModuleName("kiv");
        call.setClassName("XQKIV");
        call.setModuleMethodName(method);
        call.setParam(std::move(param));
        call.setNewMode(true);
        return call;
    }

    xqtest::SandboxScope sandbox;
    xqtest::ManualClock clock;
};

TEST_F(CustomRefreshHeaderTest, TheNamedModuleTakesTheKivHeaderCalls)
{
    struct Case {
        const char* name;
        Strings preferences;
        base::Value attributes;
        bool redirected;
    };
    // The third case sets both sources and the attribute decides: nothing reaches the module
    // although the preference names it.
    const Case cases[] = {
        { "attribute", {}, { { "customRefreshHeader", "drawnHeader" } }, true },
        { "widget preference", { { "customRefreshHeader", "drawnHeader" } }, base::Value::object(), true },
        { "attribute over the preference", { { "customRefreshHeader", "drawnHeader" } },
            { { "customRefreshHeader", "" } }, false },
        { "none", {}, base::Value::object(), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drawnHeaderCalls().clear();
        TestWidget widget(c.preferences, { { "index.html", "<p>x</p>" } });
        base::Value attributes = c.attributes;
        attributes["url"] = "index.html";
        auto page = makePage(widget.widget, attributes, 0);
        page->executeMethod(kivCall("setRefreshHeaderInfo", { { "bgColor", "#123" } }));
        page->executeMethod(kivCall("refreshHeaderLoading"));
        // Work the calls left on the manual clock runs here. Without it an empty list could mean a
        // late delivery instead of none.
        clock.drain();
        if (c.redirected)
            EXPECT_EQ(drawnHeaderCalls(),
                (std::vector<std::string> { "setRefreshHeaderInfo #123", "refreshHeaderLoading" }));
        else
            EXPECT_TRUE(drawnHeaderCalls().empty()) << testing::PrintToString(drawnHeaderCalls());
        page->dispose();
    }
}

} // namespace
