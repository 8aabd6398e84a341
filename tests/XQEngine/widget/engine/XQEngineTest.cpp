/*
 * Checks how an XQEngine starts: which configuration it ends up with, whether it makes an
 * application delegate, and which launch options that delegate receives. The fixture maps the
 * class name XQAppDelegate to a test class, so a start goes through that mapping and the class's
 * factory to didFinishLaunchingWithOptions, which records the options. Tests with a local XQEngine
 * begin unstarted, while those using XQEngine::engine() or KIVManager touch state that outlives a
 * test. The test delegate's static members are shared by all tests, so SetUp clears them.
 */
#include "XQEngine/widget/XQEngine.h"
#include "XQEngine/public/KIVConfiguration.h"
#include "XQEngine/public/KIVManager.h"
#include "XQEngine/public/KIVModuleMethodDelegate.h"
#include "XQEngine/public/KIVScriptMessageDelegate.h"
#include "XQEngine/public/KIVWebViewDelegate.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQAppDelegateBase.h"
#include "XQEngine/widget/XQPrivacy.h"
#include "platform/base/Log.h"
#include "tests/support/HookScope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Stands in for the engine's application delegate: the engine makes it by the class name
// "XQAppDelegate", which the fixture points at this class.
class TestAppDelegate : public XQAppDelegateBase {
public:
    // Counts constructions over all instances. It is static because the engine makes the object,
    // so a test has no instance to ask beforehand.
    static inline int made = 0;
    // While true, the class is still found by name but its factory yields null, which is one of
    // the two ways a start can end without a delegate.
    static inline bool refuse = false;
    // One entry per launch call, so the size shows how often the delegate was started and the
    // entry shows what was delivered.
    std::vector<base::Value> launches;

    TestAppDelegate() { ++made; }
    bool didFinishLaunchingWithOptions(const base::Value& launchOptions) override
    {
        launches.push_back(launchOptions);
        return true;
    }
};

const XQClass* testAppDelegateClass()
{
    // The function-local static registers the class once per process, on the first call, although
    // SetUp calls this for every test.
    static const XQClass* cls = XQRuntime::registerClass<TestAppDelegate>(
        "EngineTestAppDelegate", "XQAppDelegateBase", [](XQClassBuilder<TestAppDelegate>& builder) {
            // The factory reads refuse at each creation and not at registration, so a test can
            // flip it between two starts.
            builder.factory([]() -> std::shared_ptr<XQObject> {
                return TestAppDelegate::refuse ? nullptr : std::make_shared<TestAppDelegate>();
            });
        });
    return cls;
}

std::shared_ptr<TestAppDelegate> delegateOf(XQEngine& engine)
{
    // The cast gives null both when the engine has no delegate and when the delegate is of another
    // class, so one null check in a test covers both.
    return std::dynamic_pointer_cast<TestAppDelegate>(engine.xqAppDelegate());
}

std::shared_ptr<KIVConfiguration> hostConfiguration(bool enableLog = false)
{
    auto configuration = std::make_shared<KIVConfiguration>();
    configuration->setEnableLog(enableLog);
    return configuration;
}

class XQEngineTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body. The optional then stays empty,
        // which the reset in TearDown accepts.
        ASSERT_NE(testAppDelegateClass(), nullptr);
        m_delegateClass.emplace(
            [](const XQClass* cls) { return XQRuntime::setClassForName("XQAppDelegate", cls); },
            testAppDelegateClass());
        // Left over from an earlier test, these would break the checks that expect exactly one
        // construction.
        TestAppDelegate::made = 0;
        TestAppDelegate::refuse = false;
    }
    void TearDown() override { m_delegateClass.reset(); }

    // Optional because the mapping may only be installed in SetUp, after the class is known to be
    // registered, and must be dropped again in TearDown.
    std::optional<xqtest::SwapScope<const XQClass*>> m_delegateClass;
};

TEST_F(XQEngineTest, VersionsAndModeBeforeAnyStart)
{
    XQEngine engine;
    EXPECT_EQ(engine.version(), "3.0.60");
    EXPECT_EQ(engine.developVersion(), "1");
    // Compared with XQPrivacy's answer and not with a constant, so the check does not depend on
    // the value found before a start.
    EXPECT_EQ(engine.isNativeSDK(), XQPrivacy::isNativeSDK());
    EXPECT_EQ(engine.xqAppDelegate(), nullptr);

    // The engine's own configuration: made once, delegate proxy on, everything else off.
    auto configuration = engine.configuration();
    ASSERT_NE(configuration, nullptr);
    EXPECT_EQ(engine.configuration(), configuration);
    EXPECT_TRUE(configuration->enableAppDelegateProxy());
    EXPECT_FALSE(configuration->enableLog());
    EXPECT_FALSE(configuration->enableWifiSync());
    EXPECT_FALSE(configuration->defaultWidgetPath());

    // A host-made configuration has everything off.
    KIVConfiguration hostMade;
    EXPECT_FALSE(hostMade.enableAppDelegateProxy());
    EXPECT_FALSE(hostMade.enableLog());
    EXPECT_FALSE(hostMade.enableWifiSync());
    EXPECT_FALSE(hostMade.defaultWidgetPath());
}

TEST_F(XQEngineTest, SetupStartsTheDelegateWithTheLaunchOptionsAndTheConfiguration)
{
    struct Case {
        const char* name;
        base::Value options;
        bool hostGivesConfiguration;
        base::Value delivered;
        bool delegateProxy;
    };
    // The first and last rows show that a null value and the array [1] both arrive as an empty
    // dictionary. The proxy column is false only where the host gives a configuration, since the
    // engine's own has that switch on.
    const Case cases[] = {
        { "no options, no configuration", base::Value(), false, base::Value::object(), true },
        { "host configuration keeps its proxy switch off", base::Value(), true, base::Value::object(),
            false },
        { "options reach the delegate", base::Value { { "url", "x://y" } }, false,
            base::Value { { "url", "x://y" } }, true },
        { "options that are no dictionary count as none", base::Value::array({ 1 }), false,
            base::Value::object(), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new engine for each row makes every start a first one, so exactly one launch is
        // expected each time.
        XQEngine engine;
        (void)engine.configuration(); // read before the start: the host's replaces it
        auto host = c.hostGivesConfiguration ? hostConfiguration() : nullptr;
        engine.setupNativeSDKWithLaunchOptions(c.options, host);

        EXPECT_TRUE(engine.isNativeSDK());
        auto delegate = delegateOf(engine);
        ASSERT_NE(delegate, nullptr);
        ASSERT_EQ(delegate->launches.size(), 1u);
        EXPECT_EQ(delegate->launches[0], c.delivered);
        if (host) {
            EXPECT_EQ(engine.configuration(), host);
        }
        EXPECT_EQ(engine.configuration()->enableAppDelegateProxy(), c.delegateProxy);
    }
}

TEST_F(XQEngineTest, ASecondStartMakesNoSecondDelegateAndKeepsTheConfiguration)
{
    XQEngine engine;
    auto first = hostConfiguration();
    engine.setupNativeSDKWithLaunchOptions(base::Value::object(), first);
    auto delegate = delegateOf(engine);
    ASSERT_NE(delegate, nullptr);

    // Both arguments differ from the first start: other options and a configuration with logging
    // on. A second launch or a replaced configuration would therefore show up below.
    engine.setupNativeSDKWithLaunchOptions(base::Value { { "again", true } }, hostConfiguration(true));
    EXPECT_EQ(TestAppDelegate::made, 1);
    EXPECT_EQ(delegateOf(engine), delegate);
    EXPECT_EQ(delegate->launches.size(), 1u);
    EXPECT_EQ(engine.configuration(), first);
    EXPECT_TRUE(engine.isNativeSDK());
}

TEST_F(XQEngineTest, WithoutADelegateClassTheStartLogsAndSkipsAndALaterStartRuns)
{
    // Log lines follow the process engine's switch.
    auto processConfiguration = XQEngine::engine()->configuration();
    // The process engine's configuration outlives this test, so its switch is remembered here and
    // put back at the end.
    bool wasLogging = processConfiguration->enableLog();
    processConfiguration->setEnableLog(true);
    std::vector<std::string> lines;
    // The sink captures lines by reference. Since lines is declared first it is destroyed last,
    // after the sink has been swapped out.
    xqtest::SwapScope sink(base::Log::setSink, [&](std::string_view line) { lines.emplace_back(line); });

    XQEngine engine;
    auto host = hostConfiguration();
    TestAppDelegate::refuse = true;
    engine.setupNativeSDKWithLaunchOptions(base::Value(), host);
    // Only the delegate is missing after this start: the native flag is set, the host's
    // configuration is taken and one line is logged.
    EXPECT_EQ(engine.xqAppDelegate(), nullptr);
    EXPECT_TRUE(engine.isNativeSDK());
    EXPECT_EQ(engine.configuration(), host);
    EXPECT_EQ(lines.size(), 1u);

    // The second way to get no delegate: the name now maps to no class at all, so the factory is
    // not what decides.
    xqtest::SwapScope<const XQClass*> noDelegateClass(
        [](const XQClass* cls) { return XQRuntime::setClassForName("XQAppDelegate", cls); }, nullptr);
    engine.setupNativeSDKWithLaunchOptions(base::Value(), nullptr);
    EXPECT_EQ(engine.xqAppDelegate(), nullptr);
    // The count is cumulative: one line from the refused factory and one from the missing class.
    EXPECT_EQ(lines.size(), 2u);

    // Restored before the scope ends, because the next start needs both the class mapping and a
    // willing factory.
    noDelegateClass.restore();
    TestAppDelegate::refuse = false;
    engine.setupNativeSDKWithLaunchOptions(base::Value(), nullptr);
    ASSERT_NE(delegateOf(engine), nullptr);
    // The null configuration passed to the later starts leaves the one from the first start in
    // place.
    EXPECT_EQ(engine.configuration(), host);

    processConfiguration->setEnableLog(wasLogging);
}

// The process engine, started once through KIVManager: the log switch follows whichever
// configuration is current, and initSDK hands the delegate an empty dictionary.
TEST_F(XQEngineTest, ProcessEngineThroughKIVManager)
{
    auto* engine = XQEngine::engine();
    // Once a delegate exists, further starts launch nothing, so the checks below only work on a
    // process engine that has none yet.
    if (engine->xqAppDelegate())
        GTEST_SKIP() << "the process engine was started by another test";
    EXPECT_EQ(XQEngine::engine(), engine);
    EXPECT_EQ(KIVManager::manager(), KIVManager::sharedManager());

    std::vector<std::string> lines;
    xqtest::SwapScope sink(base::Log::setSink, [&](std::string_view line) { lines.emplace_back(line); });
    auto defaults = engine->configuration();
    defaults->setEnableLog(false);
    EXPECT_FALSE(base::Log::enabled());
    base::Log::line("not written");
    EXPECT_TRUE(lines.empty());
    defaults->setEnableLog(true);
    EXPECT_TRUE(base::Log::enabled());
    defaults->setEnableLog(false);

    // A start that makes no delegate still takes the host's configuration.
    auto host = hostConfiguration(true);
    TestAppDelegate::refuse = true;
    KIVManager::sharedManager()->initSDKWithLaunchOptions(base::Value { { "first", 1 } }, host);
    EXPECT_TRUE(engine->isNativeSDK());
    EXPECT_EQ(engine->configuration(), host);
    EXPECT_TRUE(base::Log::enabled());
    // The log follows a change made on the host's object after the start, without another start.
    host->setEnableLog(false);
    EXPECT_FALSE(base::Log::enabled());

    TestAppDelegate::refuse = false;
    // This start succeeds where the last one was refused. The delegate gets an empty dictionary,
    // so the options of the refused start were not kept for it.
    KIVManager::sharedManager()->initSDK();
    auto delegate = std::dynamic_pointer_cast<TestAppDelegate>(engine->xqAppDelegate());
    ASSERT_NE(delegate, nullptr);
    ASSERT_EQ(delegate->launches.size(), 1u);
    EXPECT_EQ(delegate->launches[0], base::Value::object());
    EXPECT_EQ(engine->configuration(), host);

    // With a delegate in place these options go nowhere: still one launch and one construction.
    KIVManager::sharedManager()->initSDKWithLaunchOptions(base::Value { { "later", 1 } });
    EXPECT_EQ(delegate->launches.size(), 1u);
    EXPECT_EQ(TestAppDelegate::made, 1);
}

struct HostModuleDelegate : KIVModuleMethodDelegate {
    std::optional<bool> shouldInvokeModuleMethod(const std::shared_ptr<KIVModuleMethod>&) override
    {
        return false;
    }
};
// Overrides nothing, so its calls show the default answers of the base class.
struct SilentModuleDelegate : KIVModuleMethodDelegate { };
struct HostWebViewDelegate : KIVWebViewDelegate { };
struct HostScriptDelegate : KIVScriptMessageDelegate { };

TEST_F(XQEngineTest, ManagerHoldsItsDelegatesWeakly)
{
    auto* manager = KIVManager::sharedManager();
    auto moduleDelegate = std::make_shared<HostModuleDelegate>();
    auto webViewDelegate = std::make_shared<HostWebViewDelegate>();
    auto scriptDelegate = std::make_shared<HostScriptDelegate>();
    manager->setModuleMethodDelegate(moduleDelegate);
    manager->setWebViewDelegate(webViewDelegate);
    manager->setScriptMessageDelegate(scriptDelegate);
    EXPECT_EQ(manager->moduleMethodDelegate(), moduleDelegate);
    EXPECT_EQ(manager->webViewDelegate(), webViewDelegate);
    EXPECT_EQ(manager->scriptMessageDelegate(), scriptDelegate);
    // An empty optional does not equal false, so this passes only if the host's own answer came
    // through. The null argument is fine because the override ignores it.
    EXPECT_EQ(manager->moduleMethodDelegate()->shouldInvokeModuleMethod(nullptr), false);

    // An optional method the host does not implement answers none.
    SilentModuleDelegate silent;
    EXPECT_EQ(silent.shouldInvokeModuleMethod(nullptr), std::nullopt);

    // These locals hold the strong references made here. Once they are gone the manager must
    // answer null, which also leaves the shared manager without delegates for later tests.
    moduleDelegate.reset();
    webViewDelegate.reset();
    scriptDelegate.reset();
    EXPECT_EQ(manager->moduleMethodDelegate(), nullptr);
    EXPECT_EQ(manager->webViewDelegate(), nullptr);
    EXPECT_EQ(manager->scriptMessageDelegate(), nullptr);
}

} // namespace
