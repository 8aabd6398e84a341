// The custom refresh-header redirect of dispatch when the page names the bridge object's own
// module "kiv" as its header module: the rewritten call is again a "kiv" header call, and it must
// be dispatched once, not redirected again.

#include "XQEngine/bridge/XQModule.h"
#include "XQEngine/bridge/XQModuleManager.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "platform/base/FileUtils.h"
#include "tests/XQEngine/bridge/FakePage.h"
#include "tests/support/ManualClock.h"
#include "tests/support/PageScripts.h"
#include "tests/support/SandboxScope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string>& headerCalls()
{
    static std::vector<std::string> calls;
    return calls;
}

// Stands for the module "kiv": a header module in the new form for one method and the old
// form for another.
class SelfHeaderModule : public XQModule {
public:
    void jsmethod_refreshHeaderLoading(const std::shared_ptr<XQModuleMethodContext>&)
    {
        headerCalls().push_back("jsmethod_refreshHeaderLoading");
    }
    void refreshHeaderLoadDone(const base::Value&) override
    {
        headerCalls().push_back("refreshHeaderLoadDone");
    }
};

} // namespace

XQ_REGISTER_CLASS(SelfHeaderModule, XQModule)
{
    cls.instanceMethod("jsmethod_refreshHeaderLoading:", &SelfHeaderModule::jsmethod_refreshHeaderLoading);
}

namespace {

class CustomHeaderRedirectTest : public testing::Test {
protected:
    CustomHeaderRedirectTest()
    {
        headerCalls().clear();
        xqtest::installEngineScripts(m_sandbox);
        base::FileUtils::writeAtomically(base::FileUtils::joinPath(m_sandbox.bundlePath(), "module.json"),
            std::string_view(R"([{"name": "kiv", "class": "SelfHeaderModule"}])"));
        XQModuleManager::resetSharedManagerForTesting();
    }
    ~CustomHeaderRedirectTest() override
    {
        XQModuleManager::resetSharedManagerForTesting();
        XQEngineResource::resetForTesting();
    }

    xqtest::SandboxScope m_sandbox;
    xqtest::ManualClock m_clock;
};

TEST_F(CustomHeaderRedirectTest, AHeaderModuleNamedKivTakesEachCallOnce)
{
    auto page = xqtest::FakePage::create();
    page->setCustomRefreshHeader("kiv");
    for (const char* method : { "refreshHeaderLoading", "refreshHeaderLoadDone" }) {
        SCOPED_TRACE(method);
        headerCalls().clear();
        XQModuleMethod call;
        call.setModuleName("kiv");
        call.setClassName("SelfHeaderModule");
        call.setModuleMethodName(method);
        call.setNewMode(true);
        call.setSync(true);
        page->executeMethod(call);
        m_clock.drain();
        EXPECT_EQ(headerCalls(),
            std::vector<std::string> { std::string(method) == "refreshHeaderLoading"
                    ? "jsmethod_refreshHeaderLoading"
                    : "refreshHeaderLoadDone" });
    }
}

} // namespace
