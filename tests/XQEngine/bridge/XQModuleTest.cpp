// The module base class, call contexts and the bridge module's preference methods, without a page
// engine: the page is a FakePage (or none).

#include "XQEngine/bridge/XQModule.h"
#include "XQEngine/bridge/XQModuleManager.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/operations/XQKIV.h"
#include "XQEngine/public/KIVScriptMessage.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "XQEngine/widget/XQPreference.h"
#include "platform/js/Context.h"
#include "tests/XQEngine/bridge/BridgeTestSupport.h"
#include "tests/XQEngine/bridge/FakePage.h"
#include "tests/support/ManualClock.h"
#include "tests/support/PageScripts.h"
#include "tests/support/SandboxScope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

// Gives each test the engine scripts, a reset shared manager, a page and a module bound to that
// page. The page collects what its callbacks receive in the script array "answers", which the
// tests read back as JSON.
class ModuleFixture : public testing::Test {
protected:
    ModuleFixture()
    {
        xqtest::installEngineScripts(m_sandbox);
        // The manager is shared by the whole process, so scripts registered by an earlier test
        // would otherwise show up in this one. The destructor resets it again for whatever runs
        // next.
        XQModuleManager::resetSharedManagerForTesting();
        m_page = xqtest::FakePage::create();
        // An undefined error is recorded as 'u', because JSON writes undefined inside an array as
        // null and the two could not be told apart.
        m_page->run("var answers = []; var record = function (ret, err) { answers.push([ret, err === "
                    "undefined ? 'u' : err]); };");
        m_module = std::make_shared<XQModule>();
        m_module->initWithXQWebView(m_page);
    }
    ~ModuleFixture() override
    {
        // The page is disposed while the manager is still the one it worked with. The members go
        // after this body in reverse order of declaration, so clock and sandbox outlast module and
        // page.
        m_page->dispose();
        XQModuleManager::resetSharedManagerForTesting();
        XQEngineResource::resetForTesting();
    }
    xqtest::SandboxScope m_sandbox;
    xqtest::ManualClock m_clock;
    std::shared_ptr<xqtest::FakePage> m_page;
    std::shared_ptr<XQModule> m_module;
};

TEST_F(ModuleFixture, AContextAnswersUntilItsFinalAnswer)
{
    // Register a callback the way the page does: an asynchronous call of a method nobody has.
    m_page->run("kiv$bridge.oldModeMethod({ name: 'x', 'class': 'Nope' }, 'm')({}, record);");
    // The id 1 is the one the page gave to the callback registered just above, the first on this
    // page.
    auto context = XQModuleMethodContext::initWithModule(m_module, "m", base::Value::object(), 1);
    EXPECT_TRUE(context->callbackEnabled());
    for (int i = 0; i < 3; ++i)
        context->callbackWithRet(base::Value { { "i", i } }, std::nullopt, false);
    bool handled = false;
    // The completion handler gets no value here, since an answer delivered by callback id has no
    // return value to hand back. It has already run by the next check, before the clock is
    // drained.
    context->callbackWithRet(std::nullopt, base::Value { { "code", 1 } }, true,
        [&handled](const std::optional<base::Value>& returned) { handled = !returned; });
    EXPECT_TRUE(handled);
    // The final answer sets the id to 0, so the answer with i = 9 below has no callback to go to
    // and must not appear in the list.
    EXPECT_EQ(context->cbId(), 0);
    EXPECT_FALSE(context->callbackEnabled());
    context->callbackWithRet(base::Value { { "i", 9 } }, std::nullopt, true);
    m_clock.drain();
    // The result of the fourth answer is undefined in the page and turns into null only in this
    // JSON.
    EXPECT_EQ(m_page->json("answers"), R"([[{"i":0},"u"],[{"i":1},"u"],[{"i":2},"u"],[null,{"code":1}]])");
}

TEST_F(ModuleFixture, AnswersFromAnotherThreadReachThePageOnTheMainThread)
{
    m_page->run("kiv$bridge.oldModeMethod({ name: 'x', 'class': 'Nope' }, 'm')({}, record);");
    auto context = XQModuleMethodContext::initWithModule(m_module, "m", base::Value::object(), 1);
    // The lambda copies the shared pointer, so the context stays alive for as long as the worker
    // uses it.
    std::thread worker(
        [context] { context->callbackWithRet(base::Value("from worker"), std::nullopt, true); });
    worker.join();
    // The worker has finished, yet the page has seen nothing: the answer waits in the main
    // thread's queue until the clock is drained.
    EXPECT_EQ(m_page->json("answers"), "[]");
    m_clock.drain();
    EXPECT_EQ(m_page->json("answers"), R"([["from worker","u"]])");
}

TEST_F(ModuleFixture, AContextWithAScriptFunctionCallsIt)
{
    js::Context& context = m_page->context();
    // Records the arguments of each call as an array, so their number can be checked as well, and
    // returns a different text each time: "r1", "r2" and so on.
    m_page->run("var calls = []; var fn = function () { calls.push(Array.prototype.slice.call(arguments)); "
                "return 'r' + calls.length; };");
    // The context takes a script function in place of a callback id; answers then call the
    // function directly.
    auto call
        = XQModuleMethodContext::initWithModule(m_module, "m", base::Value::object(), context.global("fn"));
    EXPECT_TRUE(call->callbackEnabled());
    std::optional<base::Value> returned;
    // The handler receives what the function returned, which is "r1" as this is the first call.
    call->callbackWithRet(std::nullopt, base::Value { { "e", 1 } }, false,
        [&returned](const std::optional<base::Value>& value) { returned = value; });
    call->callbackWithRet(std::nullopt, std::nullopt, false);
    call->callbackWithRet(base::Value(1), base::Value(2), false);
    call->callbackWithRet(base::Value("last"), std::nullopt, true);
    call->callbackWithRet(base::Value("dropped"), std::nullopt, true);
    EXPECT_FALSE(call->callbackEnabled());
    EXPECT_EQ(returned, base::Value("r1"));
    // Shows how the arguments are chosen. An error alone leaves the first one undefined, null in
    // JSON; an answer with neither result nor error passes one empty dictionary; a result without
    // an error passes just the result. The answer after the final one made no call.
    EXPECT_EQ(m_page->json("calls"), R"([[null,{"e":1}],[{}],[1,2],["last"]])");

    // A null script value counts as no callback, so the context is disabled from the start and
    // even the completion handler is not run.
    auto none
        = XQModuleMethodContext::initWithModule(m_module, "m", base::Value::object(), context.makeNull());
    EXPECT_FALSE(none->callbackEnabled());
    bool called = false;
    none->callbackWithRet(base::Value(1), std::nullopt, true, [&called](const auto&) { called = true; });
    EXPECT_FALSE(called);
}

TEST_F(ModuleFixture, AModuleWhosePageIsGoneDoesNothing)
{
    auto orphan = std::make_shared<XQModule>();
    // Without a page the getters fall back to neutral values, and sending an answer or a script
    // does nothing.
    orphan->initWithXQWebView(nullptr);
    orphan->sendResultEventWithCallbackId(1, base::Value::object(), std::nullopt, true);
    orphan->evalJs("throw 1");
    EXPECT_EQ(orphan->widgetId(), "");
    EXPECT_EQ(orphan->features(), base::Value::array());
    EXPECT_TRUE(orphan->statusBarAppearance());
    EXPECT_FALSE(orphan->getViewByName(base::Value()));
    EXPECT_FALSE(orphan->scrollView());

    auto context = XQModuleMethodContext::initWithModule(orphan, "m", base::Value::array(), 3);
    // A parameter that is no dictionary, here an array, is replaced by an empty one.
    EXPECT_EQ(context->param(), base::Value::object());
    // Drops the last strong reference. The context must not keep its module alive, which the empty
    // module() below confirms.
    orphan.reset();
    context->callbackWithRet(base::Value::object(), std::nullopt, true); // the module is gone: nothing
    EXPECT_FALSE(context->module());
}

TEST_F(ModuleFixture, EvalJsTakesOnlyText)
{
    m_page->run("var count = 0;");
    m_module->evalJs(std::string("count++;"));
    // Empty text, a number and null run nothing. Only the two calls that carry "count++;", one as
    // a string and one as a text value, raise the count, hence 2.
    m_module->evalJs(std::string());
    m_module->evalJs(base::Value(5));
    m_module->evalJs(base::Value());
    m_module->evalJs(base::Value("count++;"));
    EXPECT_EQ(m_page->run("count").toNumber(), 2);
    base::Value result;
    // The handler has run by the time evalJs returns, so the result can be checked on the next
    // line: 2 * 10 = 20.
    m_module->evalJs("count * 10", [&result](const base::Value& value, const auto&) { result = value; });
    EXPECT_EQ(result, 20);
}

TEST_F(ModuleFixture, PathsResolveForThePage)
{
    // Starts as true so that the false expected below proves the call wrote to it.
    bool isAssets = true;
    auto path = m_module->getPathWithXQSchemeURL("cache://a.txt", isAssets);
    EXPECT_FALSE(isAssets);
    EXPECT_TRUE(path);
    auto asset = m_module->getPathWithXQSchemeURL("assets-library://asset/asset.JPG?id=1", isAssets);
    EXPECT_TRUE(isAssets);
    // An asset address comes back unchanged, its query included.
    EXPECT_EQ(asset, "assets-library://asset/asset.JPG?id=1");
}

TEST_F(ModuleFixture, InjectedScriptsJoinTheRegistry)
{
    XQModule::addInjectedScript("both;");
    // With false the script is left out of the list requested with true. Scripts are joined in the
    // order they were added with nothing between them, so each has to end its own last statement.
    XQModule::addInjectedScript("web;", false);
    EXPECT_EQ(XQModuleManager::sharedManager()->allInjectedScript(false), "both;web;");
    EXPECT_EQ(XQModuleManager::sharedManager()->allInjectedScript(true), "both;");
}

TEST_F(ModuleFixture, AScriptMessageCarriesTheCall)
{
    m_page->run("kiv$bridge.oldModeMethod({ name: 'x', 'class': 'Nope' }, 'm')({}, record);");
    auto context = XQModuleMethodContext::initWithModule(
        m_module, "accessNative", { { "name", "hello" }, { "extra", { { "a", 1 } } } }, 1);
    // The message takes its name from the "name" parameter, its user info from "extra" and its
    // callback from the context's id.
    auto message = KIVScriptMessage::initWithModuleMethodContext(context);
    EXPECT_EQ(message->name(), "hello");
    EXPECT_EQ(message->userInfo(), base::Value({ { "a", 1 } }));
    EXPECT_EQ(message->callback(), 1);
    message->callbackWithRet(base::Value { { "ok", true } }, std::nullopt, true);
    // The clock is not drained here: an answer given on the main thread reaches the page at once.
    EXPECT_EQ(m_page->json("answers"), R"([[{"ok":true},"u"]])");
}

TEST_F(ModuleFixture, TheKivModuleIsDescribedForPages)
{
    auto description = XQModuleManager::sharedManager()->getModuleInfo("kiv");
    ASSERT_TRUE(description);
    EXPECT_EQ((*description)["class"], "XQKIV");
    // Pages rely on this list to know which methods answer synchronously, so a name missing from
    // it fails here.
    auto sync = (*description)["newModeSyncMethods"];
    for (const char* name : { "setPrefs", "getPrefs", "removePrefs", "callMethodSync" }) {
        SCOPED_TRACE(name);
        EXPECT_NE(std::find(sync.begin(), sync.end(), base::Value(name)), sync.end());
    }
    EXPECT_EQ(m_page->json("kiv.callMethodSync({ methodName: 'getModuleInfo', name: 'kiv' })['class']"),
        R"("XQKIV")");
    // A request without a module name, or for callback data under a key this test stored nothing
    // for, gives the page undefined and no exception.
    EXPECT_EQ(m_page->run("kiv.callMethodSync({ methodName: 'getModuleInfo' })").isUndefined(), true);
    EXPECT_EQ(
        m_page->run("kiv.callMethodSync({ methodName: 'getCallbackData', key: 1 })").isUndefined(), true);
}

TEST_F(ModuleFixture, PreferenceMethodsWithTheirParameterEdges)
{
    auto kiv = std::make_shared<XQKIV>();
    kiv->initWithXQWebView(m_page);
    // Builds a context around the parameters alone. The id is 0 because these methods hand their
    // answer back as the return value.
    auto call = [&kiv](base::Value param) {
        return XQModuleMethodContext::initWithModule(kiv, "m", std::move(param), 0);
    };
    EXPECT_EQ(
        kiv->jsmethod_sync_setPrefs(call({ { "key", "kiv.a" }, { "value", base::Value::array({ 1 }) } })),
        true);
    // A value that is an array is stored as its JSON text.
    EXPECT_EQ(XQPreference::preference()->objectForKey("kiv.a"), "[1]");
    // A number is accepted as a key, and the same number finds the value again.
    EXPECT_EQ(kiv->jsmethod_sync_setPrefs(call({ { "key", 7 }, { "value", true } })), true);
    EXPECT_EQ(kiv->jsmethod_sync_getPrefs(call({ { "key", 7 }, { "sync", true } })), true);
    // Reading without a key gives empty text, while writing without one and removing a key that
    // was not set still report true.
    EXPECT_EQ(kiv->jsmethod_sync_getPrefs(call({ { "sync", true } })), "");
    EXPECT_EQ(kiv->jsmethod_sync_setPrefs(call({ { "value", 1 } })), true);
    EXPECT_EQ(kiv->jsmethod_sync_removePrefs(call({ { "key", "kiv.a" } })), true);
    EXPECT_EQ(kiv->jsmethod_sync_removePrefs(call({ { "key", "kiv.never" } })), true);
    EXPECT_EQ(kiv->jsmethod_sync_getPrefs(call({ { "key", "kiv.a" }, { "sync", "true" } })), "");
    // A null context is tolerated and treated like a missing key.
    EXPECT_EQ(kiv->jsmethod_sync_getPrefs(nullptr), "");
}

} // namespace
