// The page-side scripts in a real JavaScript context, with the native side replaced by a sink
// that records every message and answers prompts from a table.

#include "XQEngine/bridge/XQBootstrapScript.h"
#include "XQEngine/bridge/XQModuleManager.h"
#include "XQEngine/bridge/XQResultDelivery.h"
#include "XQEngine/foundation/XQJSON.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "platform/base/FileUtils.h"
#include "platform/js/Context.h"
#include "tests/XQEngine/bridge/BridgeTestSupport.h"
#include "tests/support/PageScripts.h"
#include "tests/support/SandboxScope.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The method "both" stands in the two lists, so a test can see which form a call takes; "getPrefs"
// and "windows" are listed only as synchronous, "openWin" only as asynchronous.
const base::Value kivDescription = {
    { "name", "kiv" },
    { "class", "XQKIV" },
    { "newModeMethods", { "openWin", "both" } },
    { "newModeSyncMethods", { "getPrefs", "windows", "both" } },
    { "properties", { "appId" } },
};

// Each test gets its own context, so callback ids start afresh and nothing a page script defines
// carries over. Calls leave the page by one of two recorded routes: postMessage fills m_posted,
// and prompt fills m_promptTexts and m_prompted. Answers come back as the return value of the
// prompt, or through deliver() for a callback id. The hooks capture this, which works because the
// constructor body runs after the members below have been constructed.
class PageScriptTest : public testing::Test {
protected:
    PageScriptTest()
    {
        // Exceptions are only collected here, so a failing script does not fail a test by itself;
        // a test that cares has to look at m_exceptions, as loadFramework() does.
        m_context.setExceptionHandler([this](js::Context&, const js::Exception& exception) {
            m_exceptions.push_back(exception.message);
        });
        m_context.evaluate("var webkit = { messageHandlers: { kiv: {} } };");
        m_context.global("webkit")
            .property("messageHandlers")
            .property("kiv")
            .setFunction("postMessage",
                [this](js::Context& context, const std::vector<js::ValueRef>& args, const js::ValueRef&) {
                    // Calls arrive as their JSON text, which the engine reads as the message.
                    base::Value posted = args.empty() ? base::Value() : args[0].toValue().value_or(base::Value());
                    // A text that does not parse is reported by the non-fatal EXPECT and then
                    // recorded as null, so the message count stays right. ASSERT would not compile
                    // here, since it returns without a value and this lambda has one to return.
                    if (posted.is_string()) {
                        base::Value message = base::parseJSON(posted.get<std::string>());
                        EXPECT_TRUE(message.is_object()) << posted.get<std::string>();
                        posted = message.is_discarded() ? base::Value() : std::move(message);
                    }
                    m_posted.push_back(std::move(posted));
                    return context.makeUndefined();
                });
        m_context.setGlobalFunction("prompt",
            [this](js::Context& context, const std::vector<js::ValueRef>& args, const js::ValueRef&) {
                std::string text = args.empty() ? std::string() : args[0].toString();
                m_promptTexts.push_back(text);
                // Any other prompt is answered with null and appears only in m_promptTexts, so the
                // indexes of m_promptTexts and m_prompted agree only while every prompt is a
                // bridge call.
                if (!text.starts_with("xq://?"))
                    return context.makeNull();
                auto message
                    = xq_JSONObject(std::string_view(text).substr(6)).value_or(base::Value::object());
                m_prompted.push_back(message);
                // With no m_answer set the reply is an empty object, which has no "value" member
                // and so stands for a call without a result.
                return context.makeString(m_answer ? m_answer(message) : "{}");
            });
    }

    // Tests call this before they use kiv. Its ASSERTs return from this helper alone, so after a
    // failure the calling test still goes on and will fail again further down.
    void loadFramework(const base::Value& description = kivDescription)
    {
        const auto& scripts = xqtest::engineScripts();
        ASSERT_FALSE(scripts.base.empty());
        // The order matters: base.js defines kiv$bridge, initKIV() uses it to build kiv, and
        // kiv.js follows. The description is encoded twice, first as JSON and then as a quoted
        // script string, so {"a":1} is written as "{\"a\":1}" and JSON.parse restores it.
        std::string core = scripts.base + "kiv$bridge.initKIV(JSON.parse("
            + escapedJsonString(description.dump()) + "));" + scripts.kiv;
        m_context.evaluate(core, "framework.js");
        m_context.evaluate(scripts.tapmode, "tapmode.js");
        ASSERT_TRUE(m_exceptions.empty()) << m_exceptions.front();
    }

    js::ValueRef run(const std::string& script) { return m_context.evaluate(script); }
    // Comparing the serialized text lets one line check whole arrays and objects. JSON.stringify
    // writes an undefined array element as null, so the two look alike in the expected strings.
    std::string json(const std::string& script) { return run("JSON.stringify(" + script + ")").toString(); }
    // The script is the one the engine's own XQResultDelivery produces, so these tests cover its
    // text together with the page code that receives it. With final set to false the callback
    // stays registered for further answers.
    void deliver(int64_t cbId, std::optional<base::Value> ret, std::optional<base::Value> err, bool final)
    {
        run(*XQResultDelivery::callbackScript(cbId, ret, err, final));
    }

    js::Context m_context;
    std::vector<std::string> m_exceptions;
    std::vector<base::Value> m_posted;
    std::vector<base::Value> m_prompted;
    std::vector<std::string> m_promptTexts;
    // Gets the parsed message of a bridge prompt and returns the JSON text of the reply, with the
    // result under "value". It is looked up at each prompt, so a test may replace it between
    // calls.
    std::function<std::string(const base::Value&)> m_answer;
};

TEST_F(PageScriptTest, TheBuildEnciphersThePlainScripts)
{
    // For each script two files matter: the plain source in the source tree and the built one in
    // the engine's script directory. What engineScripts() returns must equal the source, while the
    // bytes of the built file must not.
    for (auto [name, text] : { std::pair { "base.js", &xqtest::engineScripts().base },
             std::pair { "kiv.js", &xqtest::engineScripts().kiv },
             std::pair { "tapmode.js", &xqtest::engineScripts().tapmode } }) {
        SCOPED_TRACE(name);
        auto source = base::FileUtils::readText(std::string(XQ_SOURCE_DIR) + "/resources/scripts/" + name);
        ASSERT_TRUE(source);
        EXPECT_EQ(*text, *source);
        auto raw = base::FileUtils::readText(std::string(XQ_ENGINE_SCRIPTS_DIR) + "/" + name);
        EXPECT_FALSE(raw && *raw == *source);
    }
}

TEST_F(PageScriptTest, InitKIVBuildsTheMethodsOfTheDescription)
{
    loadFramework();
    EXPECT_EQ(json("['openWin', 'getPrefs', 'windows', 'both'].map(function (n) { return typeof kiv[n]; })"),
        R"(["function","function","function","function"])");
    EXPECT_EQ(run("typeof kiv.parseTapmode").toString(), "function");
    EXPECT_EQ(run("typeof kiv.require").toString(), "function");
    for (const char* name : { "callback", "getCallbackData", "deleteCallback", "initKIV", "kivready",
             "hookAlert", "handleJsError", "hookConsole", "setAllowEdit", "setViewport", "fixWKWebViewTouch",
             "getInitialScale", "getActiveElementFrame", "shouldDismissKeyboardOnTap", "blur" }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(run(std::string("typeof kiv$bridge.") + name).toString(), "function");
    }
    EXPECT_EQ(json("[kiv$bridge.isScrolling, kiv$bridge.didShowExitAction]"), "[false,false]");
}

TEST_F(PageScriptTest, AsynchronousCallsHonourTheFinalFlag)
{
    loadFramework();
    // The callback keeps each answer as a [ret, err] pair, so the order of deliveries and the side
    // left empty can both be checked at the end.
    run("var answers = []; kiv.openWin({ name: 'w' }, function (ret, err) { answers.push([ret, err]); });");
    ASSERT_EQ(m_posted.size(), 1u);
    EXPECT_EQ(m_posted[0],
        base::Value({ { "className", "XQKIV" }, { "moduleName", "kiv" }, { "moduleMethodName", "openWin" },
            { "param", { { "name", "w" } } }, { "cbId", 1 }, { "sync", false }, { "isProperty", false },
            { "newMode", true } }));
    // The first callback of a fresh context has id 1. Two answers that are not final keep it
    // alive, the third is final and removes it, and the fourth finds no callback: three pairs are
    // recorded and none stays pending.
    deliver(1, base::Value { { "n", 1 } }, std::nullopt, false);
    deliver(1, std::nullopt, base::Value { { "code", 2 } }, false);
    deliver(1, base::Value("done"), std::nullopt, true);
    deliver(1, base::Value("late"), std::nullopt, true);
    EXPECT_EQ(json("answers"), R"([[{"n":1},null],[null,{"code":2}],["done",null]])");
    EXPECT_EQ(run("kiv$bridge.pendingCallbackCount()").toNumber(), 0);

    // Without a callback there is no id; deleteCallback forgets one unanswered.
    run("kiv.openWin({});");
    EXPECT_EQ(m_posted[1]["cbId"], 0);
    // A function given as the first argument is taken as the callback, and the parameters then
    // become an empty object.
    run("kiv.openWin(function () { answers.push('x'); });");
    EXPECT_EQ(m_posted[2]["param"], base::Value::object());
    run(*XQResultDelivery::deleteCallbackScript(m_posted[2]["cbId"].get<int64_t>()));
    deliver(m_posted[2]["cbId"].get<int64_t>(), base::Value::object(), std::nullopt, true);
    EXPECT_EQ(run("answers.length").toNumber(), 3);
}

TEST_F(PageScriptTest, SynchronousCallsGoThroughThePrompt)
{
    loadFramework();
    // Only windows gets a value. The call of both() further down receives {} and must therefore
    // return undefined, not an empty object.
    m_answer = [](const base::Value& message) {
        return message["moduleMethodName"] == "windows" ? std::string(R"({"value":[1,"a"]})")
                                                        : std::string("{}");
    };
    EXPECT_EQ(json("kiv.windows()"), R"([1,"a"])");
    ASSERT_EQ(m_promptTexts.size(), 1u);
    EXPECT_TRUE(m_promptTexts[0].starts_with("xq://?{"));
    EXPECT_EQ(m_prompted[0]["sync"], true);
    EXPECT_EQ(m_prompted[0]["cbId"], 0);
    EXPECT_TRUE(m_posted.empty());
    EXPECT_EQ(run("typeof kiv.both()").toString(), "undefined");

    // Properties are read on every access.
    m_answer = [](const base::Value&) { return std::string(R"({"value":"A600"})"); };
    EXPECT_EQ(run("kiv.appId").toString(), "A600");
    EXPECT_EQ(m_prompted.back()["isProperty"], true);
    EXPECT_EQ(m_prompted.back()["moduleMethodName"], "appId");
    // The prompt would still answer A600, so reading 'set' afterwards shows that the assigned
    // value has replaced the native lookup.
    run("kiv.appId = 'set';");
    EXPECT_EQ(run("kiv.appId").toString(), "set");

    // A method in both lists runs asynchronously when given a callback.
    run("kiv.both({}, function () {});");
    ASSERT_EQ(m_posted.size(), 1u);
    EXPECT_EQ(m_posted[0]["sync"], false);
}

TEST_F(PageScriptTest, TheKivMethodsWhoseModeThePageChoosesFollowTheSyncParameter)
{
    loadFramework();
    m_answer = [](const base::Value&) { return std::string(R"({"value":"v"})"); };
    // getPrefs is listed only as synchronous, yet without sync: true it is posted and answered
    // through its callback. The message still says sync is true, so that flag describes the native
    // method and not the route taken.
    run("var got; kiv.getPrefs({ key: 'k' }, function (ret) { got = ret; });");
    ASSERT_EQ(m_posted.size(), 1u);
    EXPECT_TRUE(m_prompted.empty());
    EXPECT_EQ(m_posted[0]["sync"], true);
    EXPECT_GE(m_posted[0]["cbId"].get<int64_t>(), 1);
    deliver(m_posted[0]["cbId"].get<int64_t>(), base::Value { { "value", "v" } }, std::nullopt, true);
    EXPECT_EQ(json("got"), R"({"value":"v"})");

    // With sync: true the same method goes through the prompt and returns the bare "v", whereas
    // the callback above received the whole object {"value":"v"}. The sync parameter itself is
    // passed on to the native side.
    EXPECT_EQ(run("kiv.getPrefs({ key: 'k', sync: true })").toString(), "v");
    ASSERT_EQ(m_prompted.size(), 1u);
    EXPECT_EQ(m_prompted[0]["param"], base::Value({ { "key", "k" }, { "sync", true } }));
}

TEST_F(PageScriptTest, RequireBuildsModulesFromTheirDescriptions)
{
    loadFramework();
    // Plays two roles: callMethodSync is the kiv call by which require() asks for a description,
    // and any other method is a call on the built module, answered with 42. A name other than
    // "test" gets a reply without a value.
    m_answer = [](const base::Value& message) -> std::string {
        if (message["moduleMethodName"] == "callMethodSync") {
            if (message["param"]["name"] == "test")
                return R"({"value":{"name":"test","class":"TestModule","newModeMethods":["go"],)"
                       R"("newModeSyncMethods":["now"]}})";
            return "{}";
        }
        return R"({"value":42})";
    };
    run("var test = kiv.require('test');");
    ASSERT_EQ(m_prompted.size(), 1u);
    EXPECT_EQ(m_prompted[0]["className"], "XQKIV");
    EXPECT_EQ(m_prompted[0]["param"], base::Value({ { "methodName", "getModuleInfo" }, { "name", "test" } }));
    // The second require() hands back the same object and sends no new prompt, which is why the
    // count below is still 1.
    EXPECT_EQ(run("kiv.require('test') === test").toBoolean(), true);
    EXPECT_EQ(m_prompted.size(), 1u);
    // A reply without a value means an unknown module and gives null. Requiring 'kiv' gives the
    // existing object.
    EXPECT_EQ(run("kiv.require('missing')").isNull(), true);
    EXPECT_EQ(run("kiv.require('kiv') === kiv").toBoolean(), true);

    run("test.go({ a: 1 }, function () {});");
    EXPECT_EQ(m_posted.back()["className"], "TestModule");
    EXPECT_EQ(m_posted.back()["moduleName"], "test");
    EXPECT_EQ(m_posted.back()["newMode"], true);
    EXPECT_EQ(run("test.now()").toNumber(), 42);

    // Names the description does not list are methods of the older form.
    run("test.legacy({ b: 2 }, function () {});");
    EXPECT_EQ(m_posted.back()["moduleMethodName"], "legacy");
    EXPECT_EQ(m_posted.back()["newMode"], false);
    EXPECT_EQ(m_posted.back()["sync"], false);
    EXPECT_GE(m_posted.back()["cbId"].get<int64_t>(), 1);
    EXPECT_EQ(run("test.legacySync({})").toNumber(), 42);
    EXPECT_EQ(m_prompted.back()["newMode"], false);
    EXPECT_EQ(m_prompted.back()["sync"], true);
    // Names missing from the description normally turn into methods, but "then" must not: a
    // promise resolved with an object that has a callable then would call it and wait for it.
    EXPECT_EQ(run("typeof test.then").toString(), "undefined");
}

TEST_F(PageScriptTest, TheContextFunctionCarriesBothKindsOfCalls)
{
    std::vector<base::Value> calls;
    // When the page has this global function, it takes over from both postMessage and prompt. The
    // message arrives as an object and not as JSON text, and a synchronous result is returned as
    // it is, without the "value" wrapper: {"direct":true} comes back whole.
    m_context.setGlobalFunction("_executeModuleMethod",
        [&calls](js::Context& context, const std::vector<js::ValueRef>& args, const js::ValueRef&) {
            auto message = args.empty() ? base::Value() : args[0].toValue().value_or(base::Value());
            calls.push_back(message);
            return message["sync"] == true ? context.makeValue(base::Value { { "direct", true } })
                                           : context.makeUndefined();
        });
    loadFramework();
    EXPECT_EQ(json("kiv.windows()"), R"({"direct":true})");
    run("kiv.openWin({}, function () {});");
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_TRUE(m_posted.empty());
    EXPECT_TRUE(m_prompted.empty());
}

TEST_F(PageScriptTest, KivreadyTellsThePage)
{
    loadFramework();
    // The page's own kivready function runs before the listeners given to kiv.ready(). A listener
    // added after that point is still called, because kiv is already marked as ready.
    run("var order = []; kiv.ready(function () { order.push('listener'); });"
        "var kivready = function () { order.push('page'); };"
        "kiv$bridge.kivready(); kiv.ready(function () { order.push('late'); });");
    EXPECT_EQ(json("order"), R"(["page","listener","late"])");
    EXPECT_EQ(run("kiv.isReady").toBoolean(), true);
}

TEST_F(PageScriptTest, TheWholeBootstrapRunsInAPlainContext)
{
    xqtest::SandboxScope sandbox;
    xqtest::installEngineScripts(sandbox);
    XQModuleManager manager;
    XQBootstrapScript::Page page;
    page.coreJs = manager.coreJs();
    page.tapmodeJs = manager.tapmodeJs();
    page.moduleScripts = "var moduleScriptRan = true;";
    page.pageParam = base::Value { { "from", "opener" } };
    page.metrics = XQBootstrapScript::Metrics { false, 375, 667, 375, 667, { { "top", 20 } } };
    page.shouldHandleJSError = true;
    page.isDebugMode = true;
    // This must be defined before the bootstrap runs, since the bootstrap itself calls
    // kiv$bridge.kivready(). The count of 1 at the end shows that the page is told exactly once.
    run("var readyCount = 0; var kivready = function () { readyCount++; };");
    run(XQBootstrapScript::build(page));
    // Resets the shared engine resources before the first ASSERT, which would otherwise leave the
    // test early and let the installed scripts reach later tests.
    XQEngineResource::resetForTesting();
    ASSERT_TRUE(m_exceptions.empty()) << m_exceptions.front();
    EXPECT_EQ(json("[kiv.platform, kiv.isRecoveryMode, kiv.pageParam, kiv.winWidth, kiv.safeArea, "
                   "kiv$bridge.useWKWebView, moduleScriptRan, readyCount]"),
        R"(["app",false,{"from":"opener"},375,{"top":20},true,true,1])");
    EXPECT_EQ(run("kiv$bridge.getInitialScale()").toNumber(), 0);
}

} // namespace
