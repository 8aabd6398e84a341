// The bridge on real WebKit pages: page scripts call a test module through the page container,
// asynchronously through the script message "kiv" and synchronously through the prompt.

#include "XQEngine/bridge/KIVWebView.h"
#include "XQEngine/bridge/XQModule.h"
#include "XQEngine/bridge/XQModuleDispatcher.h"
#include "XQEngine/bridge/XQModuleManager.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/public/KIVConfiguration.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQEngine.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "XQEngine/widget/XQWgtManager.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Locale.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/View.h"
#include "platform/web/WebView.h"
#include "tests/support/HookScope.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/PageScripts.h"
#include "tests/support/SandboxScope.h"
#include "tests/support/TestPageWindow.h"
#include "tests/support/WidgetFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace {

// Runs page scripts that call PageTestModule through the bridge and checks both ends: evaluate
// reads what the page received, while record(), the captured log and the captured error messages
// show what happened natively. The fixture writes module.json and a main widget into a sandbox
// bundle, and openPage loads that widget's index.html. Module instances are made by the engine, so
// they report through the static record, which SetUp resets before each test. Several tests make
// one more synchronous call before they count answers, so that a surplus answer would already have
// arrived.
struct PageModuleRecord {
    int created = 0;
    int disposed = 0;
    std::vector<base::Value> legacyParams;
};

// A function-local static gives the module instances and the tests one common place without
// passing a pointer through the engine. It survives from test to test.
PageModuleRecord& record()
{
    static PageModuleRecord r;
    return r;
}

// The name of a method tells how it is called: `jsmethod_` answers through its context,
// `jsmethod_sync_` returns its value, `jsproperty_` is read as a property, and a bare name is the
// older form that takes the parameters themselves. The page uses the name without the prefix, so
// `test.failSync` reaches `jsmethod_sync_failSync`.
class PageTestModule : public XQModule {
public:
    bool initWithXQWebView(const std::shared_ptr<XQWebViewSupportLayer>& webView) override
    {
        // Counted before the base class runs, so the count stands for instances the engine tried
        // to set up, whatever the base returns.
        ++record().created;
        return XQModule::initWithXQWebView(webView);
    }
    void dispose() override { ++record().disposed; }

    // The third answer carries the final flag, which ends the call; the fourth is there to be
    // dropped, so the page must see 1, 2 and 3.
    void jsmethod_stream(const std::shared_ptr<XQModuleMethodContext>& context)
    {
        context->callbackWithRet(base::Value { { "n", 1 } }, std::nullopt, false);
        context->callbackWithRet(base::Value { { "n", 2 } }, std::nullopt, false);
        context->callbackWithRet(base::Value { { "n", 3 } }, std::nullopt, true);
        context->callbackWithRet(base::Value { { "n", 4 } }, std::nullopt, true);
    }
    base::Value jsmethod_sync_echo(const std::shared_ptr<XQModuleMethodContext>& context)
    {
        return { { "echo", context->param() } };
    }
    base::Value jsproperty_version() { return "2.5"; }
    // Answers from another thread, as modules that work off the main thread do.
    void jsmethod_fromThread(const std::shared_ptr<XQModuleMethodContext>& context)
    {
        // The lambda holds its own reference to the context. Because join keeps the calling thread
        // waiting, an answer that had to wait for that thread would hang here; it has to be queued
        // instead.
        std::thread worker([context] {
            context->callbackWithRet(base::Value { { "thread", true } }, std::nullopt, true);
        });
        worker.join();
    }
    // Methods that throw: before answering, after their final answer, synchronously, old-style.
    void jsmethod_fail(const std::shared_ptr<XQModuleMethodContext>&) { throw std::runtime_error("broken"); }
    // The call is already finished when the exception comes, so the page keeps its answer and the
    // exception shows up in the log alone.
    void jsmethod_answerThenFail(const std::shared_ptr<XQModuleMethodContext>& context)
    {
        context->callbackWithRet(base::Value { { "answered", true } }, std::nullopt, true);
        throw std::logic_error("after the answer");
    }
    base::Value jsmethod_sync_failSync(const std::shared_ptr<XQModuleMethodContext>& context)
    {
        return context->param().at("missing"); // nlohmann's out_of_range
    }
    // An int is no std::exception and has no message, which exercises the branch that reports "an
    // unknown exception".
    void legacyFail(const base::Value&) { throw 42; }
    void legacy(const base::Value& param)
    {
        // The parameters are recorded as received, including the `cbId` that arrives among them
        // when the page gave a callback. Without a `cbId` there is nobody to answer, and the
        // method stays silent.
        record().legacyParams.push_back(param);
        if (param.contains("cbId"))
            sendResultEventWithCallbackId(
                param["cbId"].get<int64_t>(), base::Value { { "legacy", param } }, std::nullopt, true);
    }
};

} // namespace

// Ties the method names to the members. The trailing colon stands for one argument, so the
// property, which takes none, has no colon. The class name must match the "class" entry that SetUp
// writes to module.json.
XQ_REGISTER_CLASS(PageTestModule, XQModule)
{
    cls.instanceMethod("jsmethod_stream:", &PageTestModule::jsmethod_stream);
    cls.instanceMethod("jsmethod_sync_echo:", &PageTestModule::jsmethod_sync_echo);
    cls.instanceMethod("jsproperty_version", &PageTestModule::jsproperty_version);
    cls.instanceMethod("jsmethod_fromThread:", &PageTestModule::jsmethod_fromThread);
    cls.instanceMethod("legacy:", &PageTestModule::legacy);
    cls.instanceMethod("jsmethod_fail:", &PageTestModule::jsmethod_fail);
    cls.instanceMethod("jsmethod_answerThenFail:", &PageTestModule::jsmethod_answerThenFail);
    cls.instanceMethod("jsmethod_sync_failSync:", &PageTestModule::jsmethod_sync_failSync);
    cls.instanceMethod("legacyFail:", &PageTestModule::legacyFail);
}

namespace {

using xqtest::evaluate;
using xqtest::TestPageWindow;
using xqtest::waitFor;
using xqtest::waitForScript;

// The engine's bootstrap calls `window.kivready`, so `ready` turning true shows that the bootstrap
// ran in this document. A reload starts again from false.
const char* pageHTML = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Bridge</title></head>
<body><p id="status">waiting</p>
<script>
var ready = false;
window.kivready = function () { ready = true; document.getElementById('status').textContent = 'ready'; };
</script></body></html>
)";

class BridgePageTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!web::WebView::isAvailable())
            GTEST_SKIP() << "web pages need a display (run under xvfb-run)";
        // Counts and parameters of the previous test would otherwise add up with this one's.
        record() = {};
        // The tests compare English message texts, so the language must not depend on the machine.
        base::Locale::setPreferredLanguages({ "en-US" });
        xqtest::installEngineScripts(m_sandbox);
        // Makes the class registered above available to pages as `kiv.require('test')`. The shared
        // manager is reset after the file is written, so that one left from an earlier test does
        // not serve this one.
        writeFile(inBundle("module.json"), R"([{"name": "test", "class": "PageTestModule"}])");
        XQModuleManager::resetSharedManagerForTesting();
        XQEngine::engine()->configuration()->setEnableLog(true);
        // From here on log lines land in m_log, and error messages meant for the screen land in
        // m_shown, where the tests can compare them.
        m_sink.emplace(base::Log::setSink, [this](std::string_view line) { m_log.emplace_back(line); });
        m_presenter.emplace(XQModule::errorMessagePresenter(),
            [this](const std::string& message, const std::string&) { m_shown.push_back(message); });
        m_alert.emplace(XQWgtManager::showConfigErrorAlert(), [](const auto&, const auto&, const auto&) {});
    }
    void TearDown() override
    {
        // Pages go first, while the log and message hooks are still in place to take whatever
        // their disposal reports.
        for (auto& page : m_pages)
            page->dispose();
        m_pages.clear();
        // After a skip SetUp has changed nothing below, so there is nothing to undo.
        if (!web::WebView::isAvailable())
            return;
        m_presenter.reset();
        m_sink.reset();
        XQEngine::engine()->configuration()->setEnableLog(false);
        // The widget folder is removed before the refresh, so the manager does not carry this
        // test's widget into the next. The alert hook is released after that, which keeps the
        // refresh of a bundle without a widget from putting up a real alert.
        base::FileUtils::removeRecursively(inBundle("widget"));
        XQWgtManager::manager().refreshMainWidget();
        m_alert.reset();
        XQModuleManager::resetSharedManagerForTesting();
        XQEngineResource::resetForTesting();
        base::Locale::setPreferredLanguages({});
    }

    std::string inBundle(const std::string& relative) const
    {
        return base::FileUtils::joinPath(m_sandbox.bundlePath(), relative);
    }
    // Returns void because ASSERT_TRUE needs it. A failed write ends this helper and marks the
    // test as failed, but the caller runs on.
    static void writeFile(const std::string& path, std::string_view text)
    {
        ASSERT_TRUE(base::FileUtils::writeAtomically(path, text));
    }
    // The main widget (bundle/widget) with the config.xml elements given.
    std::shared_ptr<XQWidget> mainWidget(const std::string& elements)
    {
        // `elements` goes into config.xml as it stands; the tests use it for the access list and
        // the debug preference. EXPECT is used since ASSERT cannot return from a function with a
        // result.
        EXPECT_TRUE(xqtest::writeFiles(inBundle("widget"),
            { { "config.xml", xqtest::widgetConfigXML("A0000000000042", "Bridge", elements) },
                { "index.html", pageHTML } }));
        // Has the manager take up the files just written instead of the widget it held before.
        XQWgtManager::manager().refreshMainWidget();
        return XQWgtManager::manager().mainWidget();
    }
    // A loaded page of the widget whose bootstrap has run.
    std::shared_ptr<KIVWebView> openPage(const std::shared_ptr<XQWidget>& widget)
    {
        // The fixture keeps window and page, so both live until the end of the test even if the
        // caller drops its pointer, and TearDown can dispose each page.
        auto window = std::make_shared<TestPageWindow>();
        m_windows.push_back(window);
        auto page = window->openMainPage(widget, "file://" + inBundle("widget/index.html"));
        m_pages.push_back(page);
        return page;
    }
    // Compares whole lines, so the text given must include the "ERROR: " prefix.
    bool logged(std::string_view line) const
    {
        return std::find(m_log.begin(), m_log.end(), line) != m_log.end();
    }

    // Members are destroyed in reverse order: the hooks, whose lambdas write to m_log and m_shown,
    // go before those vectors, and the sandbox goes last.
    xqtest::SandboxScope m_sandbox;
    std::vector<std::shared_ptr<TestPageWindow>> m_windows;
    std::vector<std::shared_ptr<KIVWebView>> m_pages;
    std::vector<std::string> m_log;
    std::vector<std::string> m_shown;
    std::optional<xqtest::SwapScope<base::Log::Sink>> m_sink;
    std::optional<xqtest::HookScope<void(const std::string&, const std::string&)>> m_presenter;
    std::optional<xqtest::HookScope<XQWgtManager::ConfigErrorAlert>> m_alert;
};

TEST_F(BridgePageTest, APageCallsModulesBothWays)
{
    auto page = openPage(mainWidget("<access origin=\"*\"/>\n"));
    EXPECT_EQ(evaluate(*page, "ready && kiv.platform"), "app");

    // Asynchronous: two answers with the final flag off, the final one, and a dropped fourth.
    evaluate(*page,
        "var got = []; var test = kiv.require('test');"
        "test.stream({}, function (ret) { got.push(ret.n); }); 0");
    ASSERT_TRUE(waitForScript(*page, "got.length === 3"));
    evaluate(*page, "test.echo({})"); // one more round trip: a fourth answer would be in by now
    EXPECT_EQ(evaluate(*page, "JSON.stringify(got)"), "[1,2,3]");
    // The final answer removes the callback from the page's table; the two answers before it had
    // to leave it there.
    EXPECT_EQ(evaluate(*page, "kiv$bridge.pendingCallbackCount()"), 0);

    // Synchronous through the prompt, and a property.
    EXPECT_EQ(evaluate(*page, "JSON.stringify(test.echo({ a: [1, 'x'] }))"), R"({"echo":{"a":[1,"x"]}})");
    EXPECT_EQ(evaluate(*page, "test.version"), "2.5");

    // The older form receives the callback id.
    evaluate(*page, "var legacy; test.legacy({ x: 1 }, function (ret) { legacy = ret.legacy; }); 0");
    ASSERT_TRUE(waitForScript(*page, "legacy !== undefined"));
    ASSERT_EQ(record().legacyParams.size(), 1u);
    EXPECT_EQ(record().legacyParams[0]["x"], 1);
    // The page got the parameters echoed back, so both sides must name the same callback id.
    EXPECT_EQ(evaluate(*page, "legacy.cbId"), record().legacyParams[0]["cbId"]);

    // An answer from another thread reaches the page through the main thread.
    evaluate(*page, "var fromThread; test.fromThread({}, function (ret) { fromThread = ret.thread; }); 0");
    EXPECT_TRUE(waitForScript(*page, "fromThread === true"));
}

// A call may reach the container as its JSON text: it is dispatched like the message object,
// its parameters intact, and answered exactly as often as the module answers it with the final
// flag honoured.
TEST_F(BridgePageTest, ACallPostedAsJSONTextIsDispatchedLikeTheObject)
{
    auto page = openPage(mainWidget("<access origin=\"*\"/>\n"));
    ASSERT_EQ(evaluate(*page, "ready"), true);
    // Replacing `kiv$bridge.callback` shows the raw answers, so the ids 77 and 78 need no
    // registered callbacks. The second column takes `ret.n` for stream and `ret.legacy.x` for the
    // older method.
    evaluate(*page,
        "var answers = [];"
        "kiv$bridge.callback = function (id, ret, err, final) { answers.push([id, ret.n || ret.legacy.x, "
        "final]); };"
        "function post(method, cbId, param) {"
        "  window.webkit.messageHandlers.kiv.postMessage(JSON.stringify({ className: 'PageTestModule',"
        "    moduleName: 'test', moduleMethodName: method, param: param, cbId: cbId, sync: false,"
        "    isProperty: false, newMode: method !== 'legacy' }));"
        "}"
        "post('stream', 77, {}); post('legacy', 78, { x: { y: [1, 'z'] } }); 0");
    ASSERT_TRUE(waitForScript(*page, "answers.length >= 4"));
    evaluate(*page, "kiv.require('test').echo({})"); // one more round trip: a further answer would be in
    // Id 77 is answered three times with the final flag 0, 0, 1 and its fourth answer is dropped;
    // id 78 is answered once, at once final.
    EXPECT_EQ(
        evaluate(*page, "JSON.stringify(answers)"), R"([[77,1,0],[77,2,0],[77,3,1],[78,{"y":[1,"z"]},1]])");
    ASSERT_EQ(record().legacyParams.size(), 1u);
    // The posted parameters had no `cbId`; the dispatcher adds the 78 from the message around them
    // for the older form.
    EXPECT_EQ(record().legacyParams[0].dump(), R"({"cbId":78,"x":{"y":[1,"z"]}})");
}

TEST_F(BridgePageTest, GetPrefsFollowsItsSyncParameter)
{
    // With `sync: true` the call returns the bare value "v1". Without it the call returns
    // undefined, and the callback gets the value wrapped as `{"value":"v1"}`.
    auto page = openPage(mainWidget("<access origin=\"*\"/>\n"));
    EXPECT_EQ(evaluate(*page, "kiv.setPrefs({ key: 'page.k', value: 'v1', sync: true })"), true);
    EXPECT_EQ(evaluate(*page, "kiv.getPrefs({ key: 'page.k', sync: true })"), "v1");
    evaluate(
        *page, "var pref; var direct = kiv.getPrefs({ key: 'page.k' }, function (ret) { pref = ret; }); 0");
    EXPECT_EQ(evaluate(*page, "direct === undefined"), true);
    ASSERT_TRUE(waitForScript(*page, "pref !== undefined"));
    EXPECT_EQ(evaluate(*page, "JSON.stringify(pref)"), R"({"value":"v1"})");
}

TEST_F(BridgePageTest, APageTheAccessListRefusesReachesNoModule)
{
    auto page = openPage(mainWidget("<access origin=\"only.example\"/>\n"));
    // Opening the page may log lines of its own; clearing here leaves those caused by the refused
    // calls.
    m_log.clear();
    EXPECT_EQ(evaluate(*page, "kiv.require('test') === null"), true);
    // `require` already gives null, so the message is sent past it by hand, to show that the
    // native side refuses it as well.
    evaluate(*page,
        "kiv$bridge.sendAsync({ className: 'PageTestModule', moduleName: 'test',"
        " moduleMethodName: 'stream', newMode: true, cbId: 1 }); kiv.setPrefs({ key: 'x', value: 1 }); 0");
    // A refusal gives no answer to wait for. A further script run lets the two messages arrive,
    // and the drain runs what they may have queued, before the counts are checked.
    evaluate(*page, "1");
    base::RunLoop::main().drain();
    EXPECT_EQ(record().created, 0);
    EXPECT_TRUE(m_log.empty());
}

TEST_F(BridgePageTest, AnUnknownClassIsReportedWhenDebugging)
{
    // The debug preference is what brings the error to the presenter in addition to the log.
    auto page = openPage(mainWidget("<access origin=\"*\"/>\n<preference name=\"debug\" value=\"true\"/>\n"));
    evaluate(*page,
        "kiv$bridge.sendAsync({ className: 'NoSuchModule', moduleName: 'ghost', moduleMethodName: 'x' }); 0");
    ASSERT_TRUE(waitFor([&] { return !m_shown.empty(); }));
    EXPECT_TRUE(logged("ERROR: Class 'NoSuchModule' of module 'ghost' not found"));
    EXPECT_TRUE(
        m_shown[0].starts_with("Class NoSuchModule corresponding to module ghost could not be found."));
}

// A string cut inside a surrogate pair reaches the module with U+FFFD in place of the lone half,
// through the script message (asynchronous: its callback answers once) and through the prompt
// (synchronous: the value comes back), and nothing is reported.
TEST_F(BridgePageTest, LoneSurrogatesReachModulesAsReplacementCharacters)
{
    auto page = openPage(mainWidget("<access origin=\"*\"/>\n<preference name=\"debug\" value=\"true\"/>\n"));
    ASSERT_EQ(evaluate(*page, "ready"), true);
    // The doubled backslashes leave the escapes to JavaScript. slice counts UTF-16 units, so
    // `lone` is the first half of the pair and `low` the second.
    evaluate(*page, "var lone = '\\uD83D\\uDE00'.slice(0, 1), low = '\\uD83D\\uDE00'.slice(1); 0");
    EXPECT_EQ(evaluate(*page, "kiv.setPrefs({ key: 'cut', value: lone + 'x' + low, sync: true })"), true);
    EXPECT_EQ(evaluate(*page, "kiv.getPrefs({ key: 'cut', sync: true })"), "\uFFFDx\uFFFD");
    EXPECT_EQ(evaluate(*page, "JSON.stringify(kiv.require('test').echo({ s: lone }))"),
        "{\"echo\":{\"s\":\"\uFFFD\"}}");

    // `extra` plays no part in the lookup; it just puts a lone half into an asynchronous message,
    // whose callback must still be answered.
    evaluate(*page,
        "var answers = 0, pref; kiv.getPrefs({ key: 'cut', extra: lone }, function (ret) { ++answers; pref = "
        "ret; });"
        "var streamed = []; kiv.require('test').stream({ s: low }, function (ret) { streamed.push(ret.n); "
        "}); 0");
    ASSERT_TRUE(waitForScript(*page, "pref !== undefined && streamed.length === 3"));
    evaluate(*page, "kiv.require('test').echo({})"); // one more round trip: a second answer would be in
    EXPECT_EQ(evaluate(*page, "answers"), 1);
    EXPECT_EQ(evaluate(*page, "pref.value"), "\uFFFDx\uFFFD");

    // The lone half raw in the message's text (not escaped), both ways in.
    evaluate(*page,
        "var raw = "
        "'{\"className\":\"PageTestModule\",\"moduleName\":\"test\",\"newMode\":true,\"param\":{\"s\":\"' + "
        "lone + '\"},';"
        "window.webkit.messageHandlers.kiv.postMessage(raw + "
        "'\"moduleMethodName\":\"legacy\",\"newMode\":false}');"
        "var prompted = prompt('xq://?' + raw + '\"moduleMethodName\":\"echo\",\"sync\":true}'); 0");
    // The raw text sets `newMode` to true and the legacy call adds a later false, which has to win
    // for the older method to be found. No `cbId` is sent, so the module records the call without
    // answering, and the record is what can be waited for.
    ASSERT_TRUE(waitFor([] { return record().legacyParams.size() == 1; }));
    EXPECT_EQ(record().legacyParams[0], base::Value({ { "s", "\uFFFD" } }));
    // The prompt answers with JSON text that holds the result under `value`, unlike `echo`, which
    // the page script unwraps.
    EXPECT_EQ(evaluate(*page, "prompted"), "{\"value\":{\"echo\":{\"s\":\"\uFFFD\"}}}");
    // The streamed element is read on failure, when the list is known to hold one.
    EXPECT_TRUE(m_shown.empty()) << m_shown[0];
}

// A message that cannot be read (nested 5,000 deep, malformed) never reaches a module: the
// callback it names is answered once with the error, a synchronous call returns nothing, the
// debugging sheet says what went wrong, and the page goes on calling.
TEST_F(BridgePageTest, AnUnreadableMessageIsAnsweredOnceWithItsError)
{
    auto page = openPage(mainWidget("<access origin=\"*\"/>\n<preference name=\"debug\" value=\"true\"/>\n"));
    ASSERT_EQ(evaluate(*page, "ready"), true);
    // The loop nests 5,000 objects, far past the 512 levels named in the error. The same object is
    // sent once asynchronously and once through the prompt.
    evaluate(*page,
        "var deep = {}; for (var i = 0, at = deep; i < 5000; ++i) { at.d = {}; at = at.d; }"
        "var errors = []; kiv.require('test').stream({ deep: deep }, function (ret, err) { errors.push(err); "
        "});"
        "var direct = kiv.require('test').echo({ deep: deep }); 0");
    ASSERT_TRUE(waitForScript(*page, "errors.length >= 1"));
    evaluate(*page, "kiv.require('test').echo({})"); // one more round trip: a second answer would be in
    EXPECT_EQ(evaluate(*page, "errors.length"), 1);
    EXPECT_EQ(evaluate(*page, "direct === undefined"), true);
    EXPECT_EQ(evaluate(*page, "errors[0].code"), 1);
    std::string expected
        = "The message of the call test.stream could not be read: it nests deeper than 512 levels.";
    EXPECT_EQ(evaluate(*page, "errors[0].msg"), expected);
    // Instances are made on first use: the two unreadable calls made none, and the plain echo
    // above made this one.
    EXPECT_EQ(record().created, 1) << "only the last call reached the module";
    // Both calls report to the presenter. Their order is not part of the rule, so the messages are
    // searched for, not indexed.
    ASSERT_TRUE(waitFor([&] { return m_shown.size() >= 2; }));
    EXPECT_EQ(m_shown.size(), 2u);
    EXPECT_NE(std::find(m_shown.begin(), m_shown.end(), expected), m_shown.end());
    EXPECT_NE(std::find(m_shown.begin(), m_shown.end(),
                  "The message of the call test.echo could not be read: it nests deeper than 512 levels."),
        m_shown.end());
    EXPECT_TRUE(logged("ERROR: " + expected));
    // An unreadable message must not go on to the dispatcher as an empty one, which would log a
    // missing class with blank names.
    EXPECT_FALSE(logged("ERROR: Class '' of module '' not found"));

    // Malformed text through either way in: the callback id is read from the text's outer object.
    m_shown.clear();
    // The first text breaks off inside `param`, the second closes an array with a brace. Both
    // still name their `cbId` at the outer level, so 7 and 8 can be answered. The first also names
    // its module, hence "the call test" in its error, where the second can say no more than "a
    // call".
    evaluate(*page,
        "var calls = []; kiv$bridge.callback = function (id, ret, err, final) { calls.push([id, err, "
        "final]); };"
        "window.webkit.messageHandlers.kiv.postMessage('{\"moduleName\": \"test\", \"cbId\": 7, \"param\": "
        "{\"a\": ');"
        "var prompted = prompt('xq://?{\"cbId\": 8, \"sync\": true, \"param\": [}'); 0");
    ASSERT_TRUE(waitForScript(*page, "calls.length >= 2"));
    evaluate(*page, "kiv.require('test').echo({})");
    EXPECT_EQ(evaluate(*page, "prompted"), "{}");
    // The two ways in may answer in either order, so the calls are sorted by id before comparing.
    // Both carry the final flag 1.
    EXPECT_EQ(evaluate(*page, "JSON.stringify(calls.sort(function (a, b) { return a[0] - b[0]; }))"),
        R"([[7,{"code":1,"msg":"The message of the call test could not be read: it is not valid JSON."},1],)"
        R"([8,{"code":1,"msg":"The message of a call could not be read: it is not valid JSON."},1]])");
    ASSERT_TRUE(waitFor([&] { return m_shown.size() >= 2; }));
    EXPECT_EQ(m_shown.size(), 2u);
}

// A module method that throws answers its call once with the error, the log says so, and the
// program and the page go on.
TEST_F(BridgePageTest, AMethodThatThrowsAnswersItsCallWithAnErrorAndThePageGoesOn)
{
    auto page = openPage(mainWidget("<access origin=\"*\"/>\n"));
    ASSERT_EQ(evaluate(*page, "ready"), true);
    // `keep` collects each `[ret, err]` pair under the method's name, so a second answer would
    // show up as a second entry.
    evaluate(*page,
        "var got = {}; var test = kiv.require('test');"
        "function keep(name) { return function (ret, err) { (got[name] = got[name] || []).push([ret, err]); "
        "}; }"
        "test.fail({}, keep('fail'));"
        "test.answerThenFail({}, keep('answerThenFail'));"
        "test.legacyFail({}, keep('legacyFail'));"
        "var direct = test.failSync({}); 0");
    ASSERT_TRUE(waitForScript(*page, "!!(got.fail && got.answerThenFail && got.legacyFail)"))
        << evaluate(*page, "JSON.stringify([got, typeof direct])").dump();
    evaluate(*page, "kiv.require('test').echo({})"); // one more round trip: a second answer would be in
    EXPECT_EQ(evaluate(*page, "direct === undefined"), true) << "a synchronous call answers no value";
    // The dispatcher builds the expected text itself, so the test does not fix its wording. It is
    // pasted into the JSON below unescaped, which works as long as it holds no quotes or
    // backslashes.
    std::string failed = XQModuleDispatcher::failedMethodText("test", "fail", "broken");
    EXPECT_EQ(evaluate(*page, "JSON.stringify(got.fail)"),
        base::Value("[[null,{\"code\":2,\"msg\":\"" + failed + "\"}]]"));
    // The error slot is null: the exception thrown after the final answer does not reach the page
    // as a second one.
    EXPECT_EQ(evaluate(*page, "JSON.stringify(got.answerThenFail)"), R"([[{"answered":true},null]])");
    // Code 2 marks a method that threw, while an unreadable message gets code 1.
    EXPECT_EQ(evaluate(*page, "JSON.stringify(got.legacyFail)"),
        base::Value("[[null,{\"code\":2,\"msg\":\""
            + XQModuleDispatcher::failedMethodText("test", "legacyFail", "an unknown exception") + "\"}]]"));
    EXPECT_TRUE(logged("ERROR: " + failed));
    EXPECT_TRUE(logged(
        "ERROR: " + XQModuleDispatcher::failedMethodText("test", "answerThenFail", "after the answer")));
    // The page still calls modules both ways.
    EXPECT_EQ(evaluate(*page, "JSON.stringify(kiv.require('test').echo({ a: 1 }))"), R"({"echo":{"a":1}})");
    // The reason here is nlohmann's own wording, so an empty reason gives the fixed start of the
    // line, and the search compares just that.
    std::string syncPrefix = "ERROR: " + XQModuleDispatcher::failedMethodText("test", "failSync", "");
    EXPECT_NE(std::find_if(m_log.begin(), m_log.end(),
                  [&](const std::string& line) { return line.starts_with(syncPrefix); }),
        m_log.end());
}

// A file named by a number is refused like a path outside the widget's areas: "./4242" in the
// program's working folder is never sent.
TEST_F(BridgePageTest, AnUploadNamedByANumberSendsNoFile)
{
    xqtest::HttpTestServer server;
    ASSERT_TRUE(server.isListening());
    server.route("/upload", [](const xqtest::HttpTestServer::Request&) {
        return xqtest::HttpTestServer::Response::text(200, "{\"ok\":1}", "application/json");
    });
    // The file really exists in the working folder, so an upload that turned 4242 into a path
    // would find it and send these words.
    ASSERT_TRUE(base::FileUtils::writeAtomically("4242", "words of the working folder"));
    auto page = openPage(mainWidget("<access origin=\"*\"/>\n"));
    // The number is given both directly and inside an array, since `files` takes either form.
    evaluate(*page,
        "var upload; kiv.ajax({ url: '" + server.url("/upload")
            + "', method: 'post', data: { values: { v: 'sent' }, files: { f: 4242, g: [4242] } } },"
              " function (ret, err) { upload = [ret, err]; }); 0");
    // The result is kept so that the file is removed before ASSERT_TRUE can leave the test.
    bool answered = waitForScript(*page, "upload !== undefined");
    base::FileUtils::removeRecursively("4242");
    ASSERT_TRUE(answered);
    EXPECT_EQ(evaluate(*page, "JSON.stringify(upload[0])"), R"({"ok":1})");
    ASSERT_EQ(server.requestCount("/upload"), 1u);
    std::string body = server.requestsFor("/upload")[0].bodyText();
    // The request still goes out with its ordinary value; neither the file's words nor a part with
    // a file name may be in the body.
    EXPECT_NE(body.find("sent"), std::string::npos);
    EXPECT_EQ(body.find("working folder"), std::string::npos);
    EXPECT_EQ(body.find("filename"), std::string::npos);
}

TEST_F(BridgePageTest, TwoPagesHaveTwoInstancesAndAReloadDisposesThem)
{
    auto widget = mainWidget("<access origin=\"*\"/>\n");
    auto first = openPage(widget);
    auto second = openPage(widget);
    EXPECT_EQ(evaluate(*first, "kiv.require('test').version"), "2.5");
    EXPECT_EQ(evaluate(*second, "kiv.require('test').version"), "2.5");
    // Two pages of one widget share the class but not the instance; each makes its own on first
    // use.
    EXPECT_EQ(record().created, 2);

    first->reload();
    // The reload disposes the first page's instance and leaves the second page's alone, hence
    // exactly 1.
    ASSERT_TRUE(waitFor([&] { return record().disposed == 1; }));
    // didLoadScript alone might still describe the old document, so the wait also asks the page
    // for `ready`.
    ASSERT_TRUE(waitFor([&] { return first->didLoadScript() && evaluate(*first, "ready") == true; }));
    EXPECT_EQ(evaluate(*first, "kiv.require('test').version"), "2.5");
    // The reloaded page needs a new instance, the third in all. Disposing the second page then
    // brings the disposed count to 2. TearDown disposes that page again, so KIVWebView::dispose
    // has to bear a repeated call.
    EXPECT_EQ(record().created, 3);
    second->dispose();
    EXPECT_EQ(record().disposed, 2);
}

TEST_F(BridgePageTest, TheSampleWidgetShowsAModuleAnswer)
{
    // With an error_code the copy reports a failure as a value instead of throwing, and the
    // assertion can print its message.
    std::error_code error;
    std::filesystem::copy(XQ_SOURCE_DIR "/examples/widget-sample", inBundle("widget"),
        std::filesystem::copy_options::recursive, error);
    ASSERT_FALSE(error) << error.message();
    // The sample was copied without mainWidget(), so the manager has to be refreshed here before
    // its widget is asked for.
    XQWgtManager::manager().refreshMainWidget();
    auto page = openPage(XQWgtManager::manager().mainWidget());
    // If the text never comes, the failure prints what the status line shows instead.
    EXPECT_TRUE(waitForScript(
        *page, "document.getElementById('status').textContent === 'kiv.getPrefs answered: 你好, widget'"))
        << evaluate(*page, "document.getElementById('status').textContent").dump();
}

} // namespace
