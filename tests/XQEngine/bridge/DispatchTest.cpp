// Bridge calls from the page-side scripts through dispatch to module instances and back, on a
// page container without a web engine (FakePage).

#include "XQEngine/bridge/XQModule.h"
#include "XQEngine/bridge/XQModuleManager.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/public/KIVConfiguration.h"
#include "XQEngine/public/KIVManager.h"
#include "XQEngine/public/KIVModuleMethod.h"
#include "XQEngine/public/KIVModuleMethodDelegate.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQEngine.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "XQEngine/widget/XQPreference.h"
#include "XQEngine/widget/XQWgtManager.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Locale.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "tests/XQEngine/bridge/BridgeTestSupport.h"
#include "tests/XQEngine/bridge/FakePage.h"
#include "tests/support/HookScope.h"
#include "tests/support/ManualClock.h"
#include "tests/support/PageScripts.h"
#include "tests/support/SandboxScope.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// What the module instances did, kept outside them because the dispatcher creates and drops the
// instances itself and a test holds no pointer to them.
struct ModuleRecord {
    int created = 0;
    int disposed = 0;
    std::vector<std::string> calls;
    std::vector<base::Value> legacyParams;
};

// One record for the whole process, shared by all BridgeTestModule instances on whatever page. The
// fixture's constructor empties it, so counts and call names never carry over from the test
// before.
ModuleRecord& record()
{
    static ModuleRecord r;
    return r;
}

class BridgeTestModule : public XQModule {
public:
    bool initWithXQWebView(const std::shared_ptr<XQWebViewSupportLayer>& webView) override
    {
        if (!XQModule::initWithXQWebView(webView))
            return false;
        // Counted only once the base initialiser has accepted the page, so `created` is the number
        // of usable instances and not the number of attempts.
        ++record().created;
        return true;
    }
    void dispose() override { ++record().disposed; }

    // Answers twice with the final flag off, then finally, then once more (dropped).
    void jsmethod_stream(const std::shared_ptr<XQModuleMethodContext>& context)
    {
        record().calls.push_back("stream");
        context->callbackWithRet(base::Value { { "n", 1 } }, std::nullopt, false);
        context->callbackWithRet(base::Value { { "n", 2 } }, std::nullopt, false);
        context->callbackWithRet(base::Value { { "n", 3 } }, std::nullopt, true);
        // The page's callback was released by the final answer above, so 4 must not show up: the
        // test expects [1,2,3].
        context->callbackWithRet(base::Value { { "n", 4 } }, std::nullopt, true);
    }
    base::Value jsmethod_sync_echo(const std::shared_ptr<XQModuleMethodContext>& context)
    {
        record().calls.push_back("echo");
        return context->param();
    }
    // Returns void although the call is synchronous. The prompt then answers {} without a "value"
    // key and the page sees undefined.
    void jsmethod_sync_nothing(const std::shared_ptr<XQModuleMethodContext>&)
    {
        record().calls.push_back("nothing");
    }
    // A property getter takes no context, which is why it is registered below without the trailing
    // colon the methods have.
    base::Value jsproperty_version() { return "1.0"; }
    // The older form gets the bare parameters instead of a context, so it has to find the callback
    // id among them and send its answer through the module itself.
    void legacy(const base::Value& param)
    {
        record().legacyParams.push_back(param);
        // The id is present only when the page passed a callback. Reading it without this check
        // would fail for the call that OlderFormMethodsReceiveTheCallbackId makes without one.
        if (param.contains("cbId"))
            sendResultEventWithCallbackId(
                param["cbId"].get<int64_t>(), base::Value { { "legacy", true } }, std::nullopt, true);
    }
    base::Value legacySync(const base::Value& param)
    {
        record().legacyParams.push_back(param);
        return "old";
    }
    // Records its full name, prefix included, so that a test can tell the newer form from the
    // older one that refreshHeaderLoadDone stands for.
    void jsmethod_refreshHeaderLoading(const std::shared_ptr<XQModuleMethodContext>&)
    {
        record().calls.push_back("jsmethod_refreshHeaderLoading");
    }
    void refreshHeaderLoadDone(const base::Value&) override
    {
        record().calls.push_back("refreshHeaderLoadDone");
    }
};

// A module class that no module list names.
class UnlistedModule : public XQModule {
public:
    base::Value jsmethod_sync_secret(const std::shared_ptr<XQModuleMethodContext>&) { return "leaked"; }
};

// A listed module whose initialiser refuses.
class RefusingModule : public XQModule {
public:
    bool initWithXQWebView(const std::shared_ptr<XQWebViewSupportLayer>&) override { return false; }
};

// A host delegate with a preset answer. It notes each method it is asked about, so a test can
// prove that it was not consulted at all, whatever the answer would have been.
class HostVeto : public KIVModuleMethodDelegate {
public:
    std::optional<bool> shouldInvokeModuleMethod(const std::shared_ptr<KIVModuleMethod>& method) override
    {
        asked.push_back(method ? method->module() + "." + method->method() : std::string("none"));
        return answer;
    }
    std::optional<bool> answer;
    std::vector<std::string> asked;
};

} // namespace

// Makes the methods callable by name. A trailing colon marks one argument. The names with a
// jsmethod_ or jsproperty_ prefix are the newer form, while legacy and legacySync have none and
// exercise the older one. A method added to the class is not found by dispatch until it is
// registered too.
XQ_REGISTER_CLASS(BridgeTestModule, XQModule)
{
    cls.instanceMethod("jsmethod_stream:", &BridgeTestModule::jsmethod_stream);
    cls.instanceMethod("jsmethod_sync_echo:", &BridgeTestModule::jsmethod_sync_echo);
    cls.instanceMethod("jsmethod_sync_nothing:", &BridgeTestModule::jsmethod_sync_nothing);
    cls.instanceMethod("jsproperty_version", &BridgeTestModule::jsproperty_version);
    cls.instanceMethod("legacy:", &BridgeTestModule::legacy);
    cls.instanceMethod("legacySync:", &BridgeTestModule::legacySync);
    cls.instanceMethod("jsmethod_refreshHeaderLoading:", &BridgeTestModule::jsmethod_refreshHeaderLoading);
}

// Known to the runtime on purpose: the class can be found by name, so a refused call shows that
// the module list decides and not the mere existence of the class.
XQ_REGISTER_CLASS(UnlistedModule, XQModule)
{
    cls.instanceMethod("jsmethod_sync_secret:", &UnlistedModule::jsmethod_sync_secret);
}

// Needs no methods, because its initialiser returns false and no call gets as far as a method
// lookup.
XQ_REGISTER_CLASS(RefusingModule, XQModule)
{
}

namespace {

// Gives each test its own bundle folder, module list, manual clock and captured log. Several of
// the things it changes are process-wide (languages, log switch, shared managers), so whatever the
// constructor sets, the destructor has to put back.
class DispatchTest : public testing::Test {
protected:
    DispatchTest()
    {
        record() = {};
        // The error texts are localised, so the language is fixed before a test compares them.
        base::Locale::setPreferredLanguages({ "en-US" });
        xqtest::installEngineScripts(m_sandbox);
        // "test", "alias" and "header" share one class, which lets tests tell apart what is kept
        // per module name and what per class. "widgetClass" names a class that is no module. The
        // file is written before the manager is reset below, so that a manager built afterwards
        // finds this list.
        writeBundleFile("module.json",
            R"([{"name": "test", "class": "BridgeTestModule"}, {"name": "alias", "class": "BridgeTestModule"},
                {"name": "widgetClass", "class": "XQWidget"}, {"name": "refusing", "class": "RefusingModule"},
                {"name": "header", "class": "BridgeTestModule"}])");
        XQModuleManager::resetSharedManagerForTesting();
        XQEngine::engine()->configuration()->setEnableLog(true);
        // Captures each log entry whole, line breaks included, which is why logged() can compare
        // complete multi-line entries.
        m_sink.emplace(base::Log::setSink, [this](std::string_view line) { m_log.emplace_back(line); });
        // Takes the place of the error overlay and keeps "title: message", for example "Error:
        // Class C corresponding to module m...".
        m_presenter.emplace(
            XQModule::errorMessagePresenter(), [this](const std::string& message, const std::string& title) {
                m_shown.push_back(title + ": " + message);
            });
    }
    ~DispatchTest() override
    {
        // Both hooks hold a pointer to this fixture, so they go first and nothing in the teardown
        // below can write into it.
        m_presenter.reset();
        m_sink.reset();
        XQEngine::engine()->configuration()->setEnableLog(false);
        XQModuleManager::resetSharedManagerForTesting();
        XQEngineResource::resetForTesting();
        base::Locale::setPreferredLanguages({});
        // Only tests that called makeMainWidget have anything to undo here. The folder is removed
        // before the refresh so that the shared widget manager does not keep this test's widget,
        // and the alert hook stays until the refresh is over, since that refresh runs without a
        // config file.
        if (m_mainWidget) {
            base::FileUtils::removeRecursively(base::FileUtils::joinPath(m_sandbox.bundlePath(), "widget"));
            XQWgtManager::manager().refreshMainWidget();
            m_alert.reset();
        }
    }

    // A failed ASSERT in here leaves only this helper: the failure is recorded, but the calling
    // test runs on.
    void writeBundleFile(const std::string& name, std::string_view text)
    {
        ASSERT_TRUE(
            base::FileUtils::writeAtomically(base::FileUtils::joinPath(m_sandbox.bundlePath(), name), text));
    }
    // A main widget with the given config.xml body (preferences, access).
    std::shared_ptr<XQWidget> makeMainWidget(const std::string& body)
    {
        base::FileUtils::createDirectory(base::FileUtils::joinPath(m_sandbox.bundlePath(), "widget"));
        writeBundleFile("widget/config.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<widget id=\"A0000000000042\" version=\"1.0\">\n"
            "<name>Bridge</name>\n<content src=\"index.html\"/>\n"
                + body + "</widget>\n");
        // Installed before the refresh, so a config error ends in this empty handler instead of an
        // alert.
        m_alert.emplace(XQWgtManager::showConfigErrorAlert(), [](const auto&, const auto&, const auto&) {});
        XQWgtManager::manager().refreshMainWidget();
        // Tells the destructor to remove the widget folder again.
        m_mainWidget = true;
        return XQWgtManager::manager().mainWidget();
    }
    // Matches a complete log entry, not a part of one. To look for a fragment, search m_log
    // directly, as the callMethod check does.
    bool logged(std::string_view line) const
    {
        return std::find(m_log.begin(), m_log.end(), line) != m_log.end();
    }

    xqtest::SandboxScope m_sandbox;
    xqtest::ManualClock m_clock;
    // The two lists are declared before the hooks that fill them. Members are destroyed in reverse
    // order, so the hooks are gone before the lists.
    std::vector<std::string> m_log;
    std::vector<std::string> m_shown;
    std::optional<xqtest::SwapScope<base::Log::Sink>> m_sink;
    std::optional<xqtest::HookScope<void(const std::string&, const std::string&)>> m_presenter;
    bool m_mainWidget = false;
    std::optional<xqtest::HookScope<XQWgtManager::ConfigErrorAlert>> m_alert;
};

// Follows one callback through its whole life: it survives answers whose final flag is off and is
// released by the first one that has it on.
TEST_F(DispatchTest, AnAsynchronousMethodAnswersUntilItsFinalAnswer)
{
    auto page = xqtest::FakePage::create();
    ASSERT_TRUE(page->exceptions().empty()) << page->exceptions().front();
    page->run("var test = kiv.require('test'); var got = [];"
              "test.stream({}, function (ret, err) { got.push(ret.n); });");
    // Queued behind the current work, also on the main thread.
    EXPECT_TRUE(record().calls.empty());
    // Runs the queued work. Until then the page has only handed over the message, which the empty
    // record above proves.
    m_clock.drain();
    EXPECT_EQ(record().calls, std::vector<std::string> { "stream" });
    EXPECT_EQ(page->json("got"), "[1,2,3]");
    // The final answer has to delete the page-side callback entry; otherwise each call would leave
    // one behind.
    EXPECT_EQ(page->run("kiv$bridge.pendingCallbackCount()").toNumber(), 0);
    // The entry holds the page address, the module and method, the parameters and the callback id.
    // The id is 1 because this is the first callback that the fresh page registers.
    EXPECT_TRUE(logged("file:///widget/index.html\nmethod:test.stream\nparam:{\n}\ncallback:1"))
        << testing::PrintToString(m_log);
}

// Checks both ends of the prompt: the JSON text that comes back from the bridge and the value that
// the page scripts make of it.
TEST_F(DispatchTest, SynchronousMethodsAndPropertiesAnswerThroughThePrompt)
{
    auto page = xqtest::FakePage::create();
    page->run("var test = kiv.require('test');");
    EXPECT_EQ(page->json("test.echo({ a: [1, 'x'] })"), R"({"a":[1,"x"]})");
    // The result is wrapped in "value", so that a method with no result can be told from one that
    // returned something. The page scripts unwrap it.
    EXPECT_EQ(page->promptAnswers().back(), R"({"value":{"a":[1,"x"]}})");
    EXPECT_EQ(page->run("typeof test.nothing()").toString(), "undefined");
    EXPECT_EQ(page->promptAnswers().back(), "{}");
    EXPECT_EQ(page->run("test.version").toString(), "1.0");
    // Reading `version` leaves no entry, as the getter does not record itself.
    EXPECT_EQ(record().calls, (std::vector<std::string> { "echo", "nothing" }));

    // An asynchronous call through the prompt answers {} before the method runs.
    auto answer = XQModuleDispatcher::answerPrompt(
        R"(xq://?{"className":"BridgeTestModule","moduleName":"test","moduleMethodName":"stream","cbId":9,"newMode":true})",
        false, [&page](XQModuleMethod method) { return page->executeMethod(std::move(method)); });
    EXPECT_EQ(answer, "{}");
    // Still the two synchronous calls from above; "stream" joins them only when the clock is
    // drained.
    EXPECT_EQ(record().calls.size(), 2u);
    m_clock.drain();
    EXPECT_EQ(record().calls.back(), "stream");

    // The page's own prompts are not the bridge's; a disposed page answers bridge prompts with {}.
    EXPECT_EQ(XQModuleDispatcher::answerPrompt("Your name?", false, {}), std::nullopt);
    // The second argument marks the page as disposed. No executor is passed, so the answer has to
    // be settled without running a method.
    EXPECT_EQ(XQModuleDispatcher::answerPrompt("xq://?{\"sync\":true}", true, {}), "{}");
}

// The older form has no context to carry the callback id, so the id travels inside the parameters
// under "cbId".
TEST_F(DispatchTest, OlderFormMethodsReceiveTheCallbackId)
{
    auto page = xqtest::FakePage::create();
    page->run("var test = kiv.require('test'); var got;"
              "test.legacy({ x: 1 }, function (ret) { got = ret; });");
    m_clock.drain();
    ASSERT_EQ(record().legacyParams.size(), 1u);
    EXPECT_EQ(record().legacyParams[0]["x"], 1);
    // Only the lower bound is checked: the id is assigned by the page scripts and its exact value
    // does not matter here.
    EXPECT_GE(record().legacyParams[0]["cbId"].get<int64_t>(), 1);
    EXPECT_EQ(page->json("got"), R"({"legacy":true})");

    EXPECT_EQ(page->run("test.legacySync({ y: 2 })").toString(), "old");
    // No callback was passed, so nothing is added: { y: 2 } arrives as exactly that.
    EXPECT_EQ(record().legacyParams[1], base::Value({ { "y", 2 } }));

    // Without a callback id the parameters arrive unchanged.
    XQModuleMethod method;
    method.setClassName("BridgeTestModule");
    method.setModuleName("test");
    method.setModuleMethodName("legacy");
    method.setParam({ { "z", 3 } });
    // Goes straight to the container, past the page scripts, so no callback id can be added on the
    // way. The call is still queued and needs the drain below.
    page->executeMethod(method);
    m_clock.drain();
    EXPECT_EQ(record().legacyParams[2], base::Value({ { "z", 3 } }));
}

// The same preference methods answer in two ways: at once as a return value when `sync` is true,
// otherwise later through the callback. The setter, getter and remover all work on the shared
// XQPreference.
TEST_F(DispatchTest, GetPrefsRunsSynchronouslyOnlyOnRequest)
{
    auto page = xqtest::FakePage::create();
    page->run("kiv.setPrefs({ key: 'bridge.k', value: { a: 1 }, sync: true });");
    // An object is stored as its JSON text, not as a structure, so the page gets a string back and
    // has to parse it itself.
    EXPECT_EQ(XQPreference::preference()->objectForKey("bridge.k"), R"({"a":1})");

    page->run("var got; var returned = kiv.getPrefs({ key: 'bridge.k' }, function (ret) { got = ret; });");
    // Without `sync` the call returns undefined and the callback has not run yet; both are checked
    // before the clock moves.
    EXPECT_EQ(page->run("returned === undefined && got === undefined").toBoolean(), true);
    m_clock.drain();
    // The callback receives an object with the text under "value", while the synchronous call
    // below returns the bare text. The backslashes come from JSON.stringify quoting a string that
    // itself holds JSON.
    EXPECT_EQ(page->json("got"), R"({"value":"{\"a\":1}"})");

    EXPECT_EQ(page->run("kiv.getPrefs({ key: 'bridge.k', sync: true })").toString(), R"({"a":1})");
    EXPECT_EQ(page->json("kiv.getPrefs({ key: 'bridge.never', sync: true })"), R"("")");

    page->run("var removed; kiv.removePrefs({ key: 'bridge.k' }, function (ret) { removed = ret; });");
    m_clock.drain();
    EXPECT_EQ(page->json("removed"), "{}");
    EXPECT_TRUE(XQPreference::preference()->objectForKey("bridge.k").is_null());

    // A value that is missing or null stores nothing and answers nothing.
    page->run("var answered = false; kiv.setPrefs({ key: 'bridge.n', value: null }, function () { answered = "
              "true; });"
              "kiv.setPrefs({ key: 'bridge.n' }, function () { answered = true; });");
    m_clock.drain();
    // One flag serves both calls, so it stays false only if neither callback ran. A caller waiting
    // for an answer to a null value would wait forever.
    EXPECT_EQ(page->run("answered").toBoolean(), false);
    EXPECT_TRUE(XQPreference::preference()->objectForKey("bridge.n").is_null());

    page->run("var stored; kiv.setPrefs({ key: 'bridge.num', value: 5 }, function (ret) { stored = ret; });");
    m_clock.drain();
    // A successful store answers with an empty object, in contrast to the null case above, which
    // does not answer.
    EXPECT_EQ(page->json("stored"), "{}");
    EXPECT_EQ(page->run("kiv.getPrefs({ key: 'bridge.num', sync: true })").toNumber(), 5);
}

// Walks through the ways in which a class name from the page can fail to become an instance. All
// of them give the same log line and the same message, and none leaves anything in the page's
// cache.
TEST_F(DispatchTest, OnlyListedModuleClassesBecomeInstances)
{
    // The debug preference turns the error overlay on, and the open access entry lets the page
    // through the gate, so that each case fails at the class lookup and not earlier.
    makeMainWidget("<preference name=\"debug\" value=\"true\"/>\n<access origin=\"*\"/>\n");
    auto page = xqtest::FakePage::create(XQWidget::mainWidget());
    // `name` only labels a failure; the other two are the names the page sends.
    struct Case {
        const char* name;
        const char* className;
        const char* moduleName;
    };
    for (const Case& c : { Case { "no such class", "NoSuchModule", "nope" },
             Case { "a module class no list names", "UnlistedModule", "secret" },
             Case { "a listed class that is no module", "XQWidget", "widgetClass" },
             Case { "an initialiser that refuses", "RefusingModule", "refusing" },
             Case { "no class at all", "", "empty" } }) {
        SCOPED_TRACE(c.name);
        // Emptied per case so that exactly one message can be expected. The log needs no emptying,
        // because each expected line names its own class and module.
        m_shown.clear();
        XQModuleMethod method;
        method.setClassName(c.className);
        method.setModuleName(c.moduleName);
        method.setModuleMethodName("secret");
        method.setSync(true);
        method.setNewMode(true);
        EXPECT_TRUE(page->executeMethod(method).isNone());
        // Lets queued work run, so a message shown on a later turn is counted as well.
        m_clock.drain();
        EXPECT_TRUE(logged(
            std::string("ERROR: Class '") + c.className + "' of module '" + c.moduleName + "' not found"));
        ASSERT_EQ(m_shown.size(), 1u);
        EXPECT_EQ(
            m_shown[0], "Error: " + XQModuleDispatcher::classNotFoundMessage(c.moduleName, c.className));
    }
    // RefusingModule was looked up successfully, yet its instance must not be kept once the
    // initialiser has refused.
    EXPECT_EQ(page->moduleCount(), 0u);
    EXPECT_TRUE(
        XQModuleDispatcher::classNotFoundMessage("m", "C").starts_with("Class C corresponding to module m"));
    // The language is read when the message is built, so the switch takes effect without a new
    // manager. The destructor resets it.
    base::Locale::setPreferredLanguages({ "zh-Hans-CN" });
    EXPECT_TRUE(XQModuleDispatcher::classNotFoundMessage("m", "C").starts_with("未找到模块m对应的类C。"));
}

// This page has no widget and so no debug preference: the same failure that
// OnlyListedModuleClassesBecomeInstances sees on screen is only logged here.
TEST_F(DispatchTest, TheErrorOverlayWaitsForTheDebugPreference)
{
    auto page = xqtest::FakePage::create();
    // Uses the raw bridge, because kiv.require is not needed to send a class name that no list
    // contains.
    page->run(
        "kiv$bridge.sendAsync({ className: 'NoSuchModule', moduleName: 'nope', moduleMethodName: 'x' });");
    m_clock.drain();
    EXPECT_TRUE(logged("ERROR: Class 'NoSuchModule' of module 'nope' not found"));
    EXPECT_TRUE(m_shown.empty());

    // A missing method is only logged; the kiv method "callMethod" (which carries the page's own
    // console lines) runs but is never logged as a bridge call.
    m_log.clear();
    page->run("kiv$bridge.sendAsync({ className: 'BridgeTestModule', moduleName: 'test', moduleMethodName: "
              "'absent',"
              " newMode: true });"
              "kiv$bridge.sendAsync({ className: 'XQKIV', moduleName: 'kiv', moduleMethodName: 'callMethod',"
              " newMode: true });");
    m_clock.drain();
    EXPECT_TRUE(logged("ERROR: Method 'absent' not found in class 'BridgeTestModule' of module 'test'"));
    EXPECT_FALSE(logged("ERROR: Method 'callMethod' not found in class 'XQKIV' of module 'kiv'"));
    // Searches for a fragment, since a call's log entry starts with the page address and has
    // several lines.
    EXPECT_FALSE(std::any_of(m_log.begin(), m_log.end(),
        [](const std::string& line) { return line.find("method:kiv.callMethod") != std::string::npos; }));
    EXPECT_TRUE(m_shown.empty());
}

// Instances belong to a page and are kept by class name, so two module names with the same class
// share one instance.
TEST_F(DispatchTest, EachPageHasItsOwnInstancesUntilItsModulesAreDisposed)
{
    auto first = xqtest::FakePage::create();
    auto second = xqtest::FakePage::create();
    for (auto* page : { first.get(), second.get() })
        page->run("kiv.require('test').echo({}); kiv.require('alias').echo({});");
    // Four calls through two names on two pages, but one instance per page: 2.
    EXPECT_EQ(record().created, 2);
    EXPECT_EQ(first->moduleCount(), 2u); // and the bridge module itself
    EXPECT_TRUE(first->module("XQKIV"));
    EXPECT_NE(first->module("BridgeTestModule"), second->module("BridgeTestModule"));

    first->disposeModules(); // a new document
    // Only the first page's instance; the second page is untouched.
    EXPECT_EQ(record().disposed, 1);
    // The emptied cache makes the next call build a new instance, the third in all.
    first->run("kiv.require('test').echo({});");
    EXPECT_EQ(record().created, 3);
    first->dispose();
    second->dispose();
    second->dispose();
    // One from disposeModules, one from disposing the first page and one from the second. The
    // repeated dispose of the second page adds nothing.
    EXPECT_EQ(record().disposed, 3);
}

// A refused page must get no module, no instance and not even a log entry, whether it goes through
// kiv.require or straight to the bridge.
TEST_F(DispatchTest, TheAccessListAndTheHostGateEveryCall)
{
    auto widget = makeMainWidget("<access origin=\"allowed.example\"/>\n");
    ASSERT_TRUE(widget);
    auto refused = xqtest::FakePage::create(widget, "https://evil.example/page.html");
    // Drops what loading the page may have logged, so that the check for an empty log covers only
    // the refused calls.
    m_log.clear();
    refused->run("var r = kiv.require('test');");
    EXPECT_EQ(refused->run("r").isNull(), true);
    // Skips kiv.require, which had already returned null, to show that the container checks each
    // call itself and does not rely on the page scripts.
    refused->run("kiv$bridge.sendAsync({ className: 'BridgeTestModule', moduleName: 'test', "
                 "moduleMethodName: 'stream',"
                 " newMode: true, cbId: 1 });");
    m_clock.drain();
    EXPECT_EQ(record().created, 0);
    EXPECT_TRUE(m_log.empty());

    auto allowed = xqtest::FakePage::create(widget, "https://www.allowed.example/page.html");
    EXPECT_EQ(allowed->run("kiv.require('test').version").toString(), "1.0");

    // Pages without a widget or an address pass; the host is asked only in the embedded mode.
    EXPECT_TRUE(XQModuleDispatcher::gateAllows(nullptr, "https://evil.example/", {}));
    EXPECT_TRUE(XQModuleDispatcher::gateAllows(widget, "", {}));
    auto veto = std::make_shared<HostVeto>();
    // The delegate would refuse. The call passes all the same and `asked` stays empty, so the
    // delegate was never consulted.
    veto->answer = false;
    KIVManager::sharedManager()->setModuleMethodDelegate(veto);
    EXPECT_TRUE(XQModuleDispatcher::gateAllows(widget, "https://allowed.example/", {}));
    EXPECT_TRUE(veto->asked.empty());
    // The manager is shared by the process, so the delegate is taken out again before the next
    // test.
    KIVManager::sharedManager()->setModuleMethodDelegate(nullptr);
}

// With a custom header set, refresh calls addressed to the kiv module are redirected to the
// header's module.
TEST_F(DispatchTest, TheCustomRefreshHeaderTakesTheFourRefreshCalls)
{
    auto page = xqtest::FakePage::create();
    // "header" is a module name from the list that the fixture writes, and it leads to
    // BridgeTestModule.
    page->setCustomRefreshHeader("header");
    page->run("kiv$bridge.sendAsync({ className: 'XQKIV', moduleName: 'kiv', moduleMethodName: "
              "'refreshHeaderLoading',"
              " newMode: true, sync: true });"
              "kiv$bridge.sendAsync({ className: 'XQKIV', moduleName: 'kiv', moduleMethodName: "
              "'refreshHeaderLoadDone',"
              " newMode: true });");
    // Nothing has run yet, not even the first call with its `sync: true`: redirected calls are
    // queued regardless of that flag.
    EXPECT_TRUE(record().calls.empty());
    m_clock.drain();
    // The first call finds a method with the jsmethod_ prefix. The second has no such method in
    // the class and reaches the older refreshHeaderLoadDone, although both were sent with newMode.
    EXPECT_EQ(record().calls,
        (std::vector<std::string> { "jsmethod_refreshHeaderLoading", "refreshHeaderLoadDone" }));
    // The log names the module that the call was redirected to. The callback is 0 because the page
    // passed none.
    EXPECT_TRUE(
        logged("file:///widget/index.html\nmethod:header.refreshHeaderLoading\nparam:{\n}\ncallback:0"));
}

// When the plain class name finds nothing, the lookup tries the Swift runtime name built from the
// app's executable name and the class name.
TEST_F(DispatchTest, TheQualifiedClassNameIsTheSecondKey)
{
    m_sandbox.setInfo({ { "CFBundleIdentifier", "com.xq.tests" }, { "CFBundleExecutable", "App" } });
    writeBundleFile("module.json", R"([{"name": "swift", "class": "Swifty"}])");
    XQModuleManager::resetSharedManagerForTesting();
    // "_TtC3App6Swifty" is the prefix _TtC, then each name after its length: 3 for App, 6 for
    // Swifty. App matches the CFBundleExecutable set above. The name is bound to BridgeTestModule,
    // so an answer from its getter proves which key was used.
    xqtest::SwapScope<const XQClass*> qualified(
        [](const XQClass* cls) { return XQRuntime::setClassForName("_TtC3App6Swifty", cls); },
        XQRuntime::getClass("BridgeTestModule"));
    auto page = xqtest::FakePage::create();
    XQModuleMethod method;
    method.setClassName("Swifty");
    method.setModuleName("swift");
    method.setModuleMethodName("version");
    method.setSync(true);
    method.setIsProperty(true);
    method.setNewMode(true);
    XQValue value = page->executeMethod(method);
    qualified.restore();
    // Stops here if no value came back, because the next line dereferences it.
    ASSERT_TRUE(value.value());
    EXPECT_EQ(*value.value(), "1.0");
}

// With _executeModuleMethod installed in the context, the page scripts call it directly and no
// longer need the prompt.
TEST_F(DispatchTest, TheContextFunctionAnswersSynchronousCallsDirectly)
{
    auto page = xqtest::FakePage::create();
    std::weak_ptr<xqtest::FakePage> weak = page;
    // The function lives in the page's own context, so it holds the page weakly; a strong pointer
    // would make the page keep itself alive.
    XQModuleDispatcher::installContextFunction(page->context(), [weak](XQModuleMethod method) -> XQValue {
        auto strong = weak.lock();
        return strong ? strong->executeMethod(std::move(method)) : XQValue();
    });
    size_t prompts = page->promptAnswers().size();
    EXPECT_EQ(page->json("kiv$bridge.sendSync({ className: 'BridgeTestModule', moduleName: 'test',"
                         " moduleMethodName: 'echo', param: { q: 1 }, sync: true, newMode: true })"),
        R"({"q":1})");
    EXPECT_EQ(page->run("typeof _executeModuleMethod({ className: 'BridgeTestModule', moduleName: 'test',"
                        " moduleMethodName: 'stream', newMode: true })")
                  .toString(),
        "undefined");
    // The count has not moved since it was taken, so neither call went through the prompt.
    EXPECT_EQ(page->promptAnswers().size(), prompts);
    m_clock.drain();
    // The synchronous echo ran during the call, and stream only in the drain.
    EXPECT_EQ(record().calls, (std::vector<std::string> { "echo", "stream" }));
}

} // namespace
