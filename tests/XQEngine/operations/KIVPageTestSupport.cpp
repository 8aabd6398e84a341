/*
 * Runs a widget written for the test in the engine and lets a test make kiv calls from its root
 * page and learn their outcome. startWithBridge comes first, since the other helpers need the page
 * it returns. From there, runCalls only waits for calls to have run, while callKiv and
 * waitForAnswers also bring back what they answered. That second path keeps its state in globals
 * of the page, so installCallHelper must have run there before either is used.
 */
#include "tests/XQEngine/operations/KIVPageTestSupport.h"

#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/public/KIVConfiguration.h"
#include "XQEngine/widget/XQEngine.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "XQEngine/windows/XQWindowOperationManager.h"
#include "platform/base/Log.h"
#include "tests/support/PageScripts.h"

namespace kivtest {

void KIVPageTest::SetUp()
{
    StartupTest::SetUp();
    // A skip in the base SetUp only returns from that function, so it has to be checked again
    // here.
    if (IsSkipped())
        return;
    XQEngine::engine()->configuration()->setEnableLog(true);
    // Each line is copied into m_log because the view need not outlive the logging call.
    m_sink.emplace(base::Log::setSink, [this](std::string_view line) { m_log.emplace_back(line); });
    ASSERT_FALSE(XQWindowOperationManager::defaultManager()->locked());
}

void KIVPageTest::TearDown()
{
    StartupTest::TearDown();
    XQEngineResource::resetForTesting();
    // Dropped only after the base teardown, so lines logged during it still reach m_log.
    m_sink.reset();
    XQEngine::engine()->configuration()->setEnableLog(false);
    // A transition cut short by the end of the test leaves no lock behind for the next one.
    auto& manager = XQWindowOperationManager::defaultManager();
    if (manager->locked())
        manager->unlock();
}

std::shared_ptr<XQWebView> KIVPageTest::startWithBridge(
    const std::map<std::string, std::string>& preferences, const std::vector<std::string>& accessOrigins)
{
    std::map<std::string, std::string> all = preferences;
    // Set after the copy, so it overrides a "debug" passed by the caller.
    all["debug"] = "true";
    writeMainWidget(all, accessOrigins);
    writeBundleFile("widget/second.html",
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Second</title></head>"
        "<body style=\"background:#fc8\"><h1>Second</h1></body></html>");
    // The page-side bridge: the engine scripts of the build and the "kiv" module.
    EXPECT_TRUE(xqtest::installEngineScripts(m_scope));
    writeBundleFile("module.json", R"([{"name": "kiv", "class": "XQKIV"}])");
    if (!start())
        return nullptr;
    EXPECT_TRUE(waitForRootPage());
    auto page = rootPage();
    if (!page)
        return nullptr;
    // The main widget's first page runs its bootstrap 0.1 s after loading.
    m_clock.advance(0.2);
    EXPECT_TRUE(waitForBridge(*page));
    return page;
}

bool KIVPageTest::installCallHelper(XQWebView& page)
{
    // An undefined ret or err is stored as null, because JSON.stringify would leave the key out.
    return xqtest::evaluate(page,
               "window.answers = {}; window.order = [];"
               "window.call = function (id, method, param) {"
               "  kiv[method](param, function (ret, err) {"
               "    (answers[id] = answers[id] || []).push({ ret: ret === undefined ? null : ret,"
               "      err: err === undefined ? null : err });"
               "    order.push(id); }); }; true")
        == base::Value(true);
}

void KIVPageTest::callKiv(
    XQWebView& page, const std::string& id, const std::string& method, const base::Value& param)
{
    // dump() turns the texts into quoted, escaped script literals.
    xqtest::evaluate(page,
        "call(" + base::Value(id).dump() + ", " + base::Value(method).dump() + ", " + param.dump()
            + "); true");
}

base::Value KIVPageTest::waitForAnswers(XQWebView& page, size_t count)
{
    // Counts ids, not answers: an id that answered twice counts once. The match is exact, so count
    // must include every id answered since the helper was installed.
    EXPECT_TRUE(xqtest::waitFor([&] {
        return xqtest::evaluate(page, "Object.keys(answers).length") == base::Value(count);
    })) << xqtest::evaluate(page, "JSON.stringify(answers)").dump();
    base::Value text = xqtest::evaluate(page, "JSON.stringify(answers)");
    return text.is_string() ? base::Value::parse(text.get<std::string>()) : base::Value();
}

bool KIVPageTest::waitForBridge(XQWebView& page)
{
    return xqtest::waitFor([&] {
        return evaluate(page, "typeof kiv === 'object' && kiv.isReady === true") == base::Value(true);
    });
}

void KIVPageTest::runCalls(XQWebView& page, const std::string& script)
{
    // A fresh number per call keeps an older flush from passing for this one: the second call
    // waits for 2 while kivFlushed still holds 1.
    int flush = ++m_flushes;
    std::string marker = std::to_string(flush);
    evaluate(page,
        script
            + ";\nkiv$bridge.callKiv({ methodName: 'setTimeoutSafely' }, function () { window.kivFlushed = "
            + marker + "; }); true");
    EXPECT_TRUE(xqtest::waitFor([&] { return evaluate(page, "window.kivFlushed") == base::Value(flush); }))
        << script;
}

} // namespace kivtest
