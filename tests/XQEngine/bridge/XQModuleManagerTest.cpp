/*
 * Checks how the manager turns the module list file of the bundle into descriptions, launch calls
 * and the framework script for pages. Small classes are registered with the runtime under selector
 * names, and each test writes a list naming them into a sandboxed bundle before it builds a
 * manager. The manager then combines the entries with the methods it finds on the classes. Launch
 * hooks are static and report through one shared log, which the fixture empties before each test.
 */
#include "XQEngine/bridge/XQModuleManager.h"

#include "XQEngine/bridge/XQModuleMethod.h"
#include "XQEngine/foundation/XQJSON.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/public/KIVConfiguration.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQEngine.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Log.h"
#include "tests/XQEngine/bridge/BridgeTestSupport.h"
#include "tests/support/HookScope.h"
#include "tests/support/PageScripts.h"
#include "tests/support/SandboxScope.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The hooks are static functions without access to the fixture, so they need a log that outlives a
// single test.
std::vector<std::string>& launchLog()
{
    static std::vector<std::string> log;
    return log;
}

// Holds a method that only the parent registers, so the tests can tell a class's own methods from
// inherited ones.
class ManagerTestParent : public XQObject {
public:
    void jsmethod_inherited(const base::Value&) { }
};

// Has one method for each case the description must sort: "open" in both forms, "read" only
// synchronous, a property without an argument, one with an argument, and a method without any
// prefix.
class ManagerTestModule : public ManagerTestParent {
public:
    void jsmethod_open(const base::Value&) { }
    base::Value jsmethod_sync_open(const base::Value&) { return 1; }
    base::Value jsmethod_sync_read(const base::Value&) { return 1; }
    base::Value jsproperty_version() { return "1"; }
    void jsproperty_broken(const base::Value&) { }
    void plain(const base::Value&) { }
    static void onAppLaunch(const base::Value& options) { launchLog().push_back("launch " + options.dump()); }
    static void setUp() { launchLog().push_back("setUp"); }
    void instanceSetUp() { launchLog().push_back("instanceSetUp"); }
};

class ManagerTestOther : public XQObject {
public:
    static void onAppLaunch(const base::Value&) { launchLog().push_back("other launch"); }
};

} // namespace

// A trailing colon in a registered name stands for the one argument, so the name and the C++
// signature have to change together.
XQ_REGISTER_CLASS(ManagerTestParent, XQObject)
{
    cls.instanceMethod("jsmethod_inherited:", &ManagerTestParent::jsmethod_inherited);
}

XQ_REGISTER_CLASS(ManagerTestModule, ManagerTestParent)
{
    cls.instanceMethod("jsmethod_open:", &ManagerTestModule::jsmethod_open);
    cls.instanceMethod("jsmethod_sync_open:", &ManagerTestModule::jsmethod_sync_open);
    cls.instanceMethod("jsmethod_sync_read:", &ManagerTestModule::jsmethod_sync_read);
    cls.instanceMethod("jsproperty_version", &ManagerTestModule::jsproperty_version);
    cls.instanceMethod("jsproperty_broken:", &ManagerTestModule::jsproperty_broken);
    cls.instanceMethod("plain:", &ManagerTestModule::plain);
    // Registered as an instance method on purpose: a list entry may name it as launch method, but
    // it must not be found among the class methods.
    cls.instanceMethod("instanceSetUp", &ManagerTestModule::instanceSetUp);
    cls.classMethod("onAppLaunch:", &ManagerTestModule::onAppLaunch);
    cls.classMethod("setUp", &ManagerTestModule::setUp);
}

XQ_REGISTER_CLASS(ManagerTestOther, XQObject)
{
    cls.classMethod("onAppLaunch:", &ManagerTestOther::onAppLaunch);
}

namespace {

class XQModuleManagerTest : public testing::Test {
protected:
    XQModuleManagerTest() { launchLog().clear(); }

    // Call this before building the manager that is to read the file. Another name, such as
    // "xq/module.json", needs its directory to exist first.
    void writeModuleJson(std::string_view text, std::string_view name = "module.json")
    {
        ASSERT_TRUE(
            base::FileUtils::writeAtomically(base::FileUtils::joinPath(m_sandbox.bundlePath(), name), text));
    }
    // The entries after the class-load ones.
    static std::vector<base::Value> fileEntries(const XQModuleManager& manager)
    {
        auto modules = manager.modules();
        modules.erase(std::remove_if(modules.begin(), modules.end(),
                          [](const base::Value& entry) { return entry.value("name", "") == "kiv"; }),
            modules.end());
        return modules;
    }

    xqtest::SandboxScope m_sandbox;
};

TEST_F(XQModuleManagerTest, TheModuleListFileIsReadLeniently)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> names;
    };
    // Lists may be nested one level, and elements that are no objects are skipped. The bytes E2 80
    // 9C are a left curly quote, which is read as a plain one; the right one, E2 80 9D, is not, so
    // that text fails to parse. The literal is split before "a" because the hex escape would
    // otherwise take that letter as another digit.
    const std::vector<Case> cases = {
        { "top-level object", R"({"name": "a", "class": "A"})", {} },
        { "nested one level", R"([{"name": "a", "class": "A"}, [{"name": "b", "class": "B"}, 5], "x"])",
            { "a", "b" } },
        { "nested two levels", R"([[[{"name": "c", "class": "C"}]]])", {} },
        { "curly quotes on both sides", "[{\xE2\x80\x9Cname\xE2\x80\x9D: \"a\"}]", {} },
        { "left curly quotes only",
            "[{\xE2\x80\x9Cname\": \xE2\x80\x9C"
            "a\", \"class\": \"A\"}]",
            { "a" } },
        { "empty file", "", {} },
        { "not JSON", "[{", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeModuleJson(c.text);
        XQModuleManager manager;
        std::vector<std::string> names;
        for (const auto& entry : fileEntries(manager))
            names.push_back(entry.value("name", ""));
        EXPECT_EQ(names, c.names);
    }
}

TEST_F(XQModuleManagerTest, OnlyAParseFailureIsLogged)
{
    std::vector<std::string> log;
    XQEngine::engine()->configuration()->setEnableLog(true);
    xqtest::SwapScope sink(base::Log::setSink, [&log](std::string_view line) { log.emplace_back(line); });
    // This is valid JSON of the wrong shape, an object and not a list. It yields no entries but
    // also no log line; only the text "nonsense" does.
    writeModuleJson(R"({"name": "a"})");
    {
        XQModuleManager manager;
    }
    EXPECT_TRUE(std::find(log.begin(), log.end(), "module.json parse error!") == log.end());
    writeModuleJson("nonsense");
    {
        XQModuleManager manager;
    }
    EXPECT_TRUE(std::find(log.begin(), log.end(), "module.json parse error!") != log.end());
    sink.restore();
    XQEngine::engine()->configuration()->setEnableLog(false);
}

TEST_F(XQModuleManagerTest, TheNestedListFileWinsOverTheBundleOne)
{
    // The two files are not merged: once the nested one exists, "outer" is unknown.
    writeModuleJson(R"([{"name": "outer", "class": "A"}])");
    ASSERT_TRUE(base::FileUtils::createDirectory(base::FileUtils::joinPath(m_sandbox.bundlePath(), "xq")));
    writeModuleJson(R"([{"name": "inner", "class": "A"}])", "xq/module.json");
    XQModuleManager manager;
    EXPECT_TRUE(manager.getModuleInfo("inner"));
    EXPECT_FALSE(manager.getModuleInfo("outer"));
}

TEST_F(XQModuleManagerTest, DescriptionsListTheClassesOwnNewFormMethods)
{
    writeModuleJson(R"([{"name": "test", "class": "ManagerTestModule", "extra": [1]},
                        {"name": "parent", "class": "ManagerTestParent"},
                        {"name": "ghost", "class": "NoSuchClass"},
                        {"class": "ManagerTestOther"}])");
    XQModuleManager manager;
    auto test = manager.getModuleInfo("test");
    ASSERT_TRUE(test);
    // The prefixes are removed and sorted into lists: jsmethod_sync_read: ends up as "read" among
    // the synchronous ones. "inherited" is absent because only the class's own methods count,
    // "plain" has no prefix, and "broken" is no property because it takes an argument.
    EXPECT_EQ((*test)["newModeMethods"], base::Value::array({ "open" }));
    EXPECT_EQ((*test)["newModeSyncMethods"], base::Value::array({ "open", "read" }));
    EXPECT_EQ((*test)["properties"], base::Value::array({ "version" }));
    EXPECT_EQ((*test)["extra"], base::Value::array({ 1 }));
    EXPECT_EQ((*test)["class"], "ManagerTestModule");

    auto parent = manager.getModuleInfo("parent");
    ASSERT_TRUE(parent);
    EXPECT_EQ((*parent)["newModeMethods"], base::Value::array({ "inherited" }));
    // A list that would be empty is left out entirely, so readers of a description must expect
    // missing keys.
    EXPECT_FALSE(parent->contains("properties"));

    auto ghost = manager.getModuleInfo("ghost");
    ASSERT_TRUE(ghost);
    // A class the runtime does not know adds no lists, but the entry stays with the keys it had in
    // the file.
    EXPECT_EQ(*ghost, base::Value({ { "name", "ghost" }, { "class", "NoSuchClass" } }));
    EXPECT_FALSE(manager.getModuleInfo("nothing"));

    // Classes of entries without a name are no module classes of pages.
    EXPECT_TRUE(manager.isModuleClass("ManagerTestModule"));
    // The answer depends on the named entries of the list and not on the runtime: NoSuchClass
    // counts although it is not registered, while the registered ManagerTestOther does not.
    EXPECT_TRUE(manager.isModuleClass("NoSuchClass"));
    EXPECT_TRUE(manager.isModuleClass("XQKIV"));
    EXPECT_FALSE(manager.isModuleClass("ManagerTestOther"));
    EXPECT_FALSE(manager.isModuleClass("XQWidget"));
    EXPECT_FALSE(manager.isModuleClass(""));
}

TEST_F(XQModuleManagerTest, ALaterEntryOfTheSameNameWinsAndBothClassesLaunch)
{
    // Lookup by name finds the second "m", but launching walks through all entries in file order.
    // The first logs launch and setUp, the second only its launch as it has no setUp, the third
    // launch again because instanceSetUp is no class method, and the unknown class nothing.
    writeModuleJson(R"([{"name": "m", "class": "ManagerTestModule", "launchClassMethod": "setUp"},
                        {"name": "m", "class": "ManagerTestOther", "launchClassMethod": "setUp"},
                        {"name": "i", "class": "ManagerTestModule", "launchClassMethod": "instanceSetUp"},
                        {"name": "g", "class": "NoSuchClass", "launchClassMethod": "setUp"}])");
    XQModuleManager manager;
    EXPECT_EQ((*manager.getModuleInfo("m"))["class"], "ManagerTestOther");
    manager.excuteLaunchClassMethod({ { "url", "x" } });
    EXPECT_EQ(launchLog(),
        (std::vector<std::string> {
            "launch {\"url\":\"x\"}", "setUp", "other launch", "launch {\"url\":\"x\"}" }));
}

TEST_F(XQModuleManagerTest, LaunchHooksFindTheQualifiedClassName)
{
    m_sandbox.setInfo({ { "CFBundleIdentifier", "com.xq.tests" }, { "CFBundleName", "Manager" } });
    // The numbers are the lengths of the names that follow them: 7 for Manager, the bundle name
    // set above, and 9 for TestOther.
    EXPECT_EQ(XQModuleManager::qualifiedClassName("Manager", "TestOther"), "_TtC7Manager9TestOther");
    // Maps the qualified name to the registered class for this test only. The list below says just
    // "TestOther", so its hook is reached by way of the bundle name.
    xqtest::SwapScope<const XQClass*> qualified(
        [](const XQClass* cls) { return XQRuntime::setClassForName("_TtC7Manager9TestOther", cls); },
        XQRuntime::getClass("ManagerTestOther"));
    writeModuleJson(R"([{"name": "q", "class": "TestOther"}])");
    XQModuleManager manager;
    manager.excuteLaunchClassMethod(base::Value::object());
    qualified.restore();
    EXPECT_EQ(launchLog(), (std::vector<std::string> { "other launch" }));
}

TEST_F(XQModuleManagerTest, SyncOnRequestIsForTheKivModuleOnly)
{
    XQModuleManager manager;
    EXPECT_EQ(manager.kivSyncMethods().size(), 12u);
    struct Case {
        const char* module;
        const char* method;
        bool expected;
    };
    // Both the module and the method have to match: windows belongs to kiv but is not among the
    // methods whose mode the page chooses, and getPrefs of another module does not count.
    for (const Case& c : { Case { "kiv", "getPrefs", true }, Case { "kiv", "getPhoneNumber", true },
             Case { "kiv", "openApp", true }, Case { "kiv", "windows", false },
             Case { "fs", "getPrefs", false } }) {
        SCOPED_TRACE(std::string(c.module) + "." + c.method);
        XQModuleMethod method;
        method.setModuleName(c.module);
        method.setModuleMethodName(c.method);
        EXPECT_EQ(manager.syncMethodShouldBaseOnParam(method), c.expected);
    }
}

TEST_F(XQModuleManagerTest, InjectedScriptsAreCollectedByKind)
{
    XQModuleManager manager;
    EXPECT_EQ(manager.allInjectedScript(false), std::nullopt);
    EXPECT_EQ(manager.allInjectedScript(true), std::nullopt);
    // Passing false to allInjectedScript() returns everything in the order added, while true
    // returns only the scripts added with true. The empty script changes neither result.
    manager.addInjectedScript("a;", false);
    manager.addInjectedScript("b;", true);
    manager.addInjectedScript("", true);
    EXPECT_EQ(manager.allInjectedScript(false), "a;b;");
    EXPECT_EQ(manager.allInjectedScript(true), "b;");
}

TEST_F(XQModuleManagerTest, TheFrameworkJoinsTheEngineScriptsAroundTheKivDescription)
{
    {
        // With the engine scripts cleared, the core script shrinks to the initKIV() call and there
        // is no tapmode script, so a missing resource does not stop the description from reaching
        // the page.
        XQEngineResource::resetForTesting();
        XQModuleManager bare;
        auto description = xq_JSONString(*bare.getModuleInfo("kiv"));
        ASSERT_TRUE(description);
        EXPECT_EQ(bare.coreJs(), "kiv$bridge.initKIV(JSON.parse(" + escapedJsonString(*description) + "));");
        EXPECT_EQ(bare.tapmodeJs(), std::nullopt);
    }
    xqtest::installEngineScripts(m_sandbox);
    // A second manager is built once the scripts are installed; base.js must now come before the
    // initKIV() call and kiv.js after it.
    XQModuleManager manager;
    auto scripts = xqtest::engineScripts();
    auto description = xq_JSONString(*manager.getModuleInfo("kiv"));
    EXPECT_EQ(manager.coreJs(),
        scripts.base + "kiv$bridge.initKIV(JSON.parse(" + escapedJsonString(*description) + "));"
            + scripts.kiv);
    EXPECT_EQ(manager.tapmodeJs(), scripts.tapmode);
    XQEngineResource::resetForTesting();
}

} // namespace
