#pragma once

// What the kiv suites share: the engine started stand-alone (the start-up suite's fixture) on a
// main widget whose pages forward their console ("debug"), its root page's bridge ready, the
// engine's log captured, and a way to let a page's kiv calls run.

#include "platform/base/Log.h"
#include "platform/base/Value.h"
#include "tests/XQEngine/app/startup/StartupTestSupport.h"
#include "tests/support/HookScope.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class XQWebView;

namespace kivtest {

class KIVPageTest : public startuptest::StartupTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the main widget (preferences besides "debug", the access origins, an index.html
    // titled "start" and a second.html titled "Second"), starts the engine and answers the root
    // page once its bridge is ready; null (and a failure) when it does not get there.
    std::shared_ptr<XQWebView> startWithBridge(const std::map<std::string, std::string>& preferences = {},
        const std::vector<std::string>& accessOrigins = { "*" });
    // Waits until the page's kiv object exists.
    bool waitForBridge(XQWebView& page);
    // Runs the script in the page and waits until the kiv calls it made have run: a further
    // asynchronous kiv call, queued behind them, has answered.
    void runCalls(XQWebView& page, const std::string& script);
    // The engine's log lines written so far.
    const std::vector<std::string>& logLines() const { return m_log; }

    // Installs the page's call helper: call(id, method, param) runs kiv[method](param, callback)
    // and keeps every answer of the call in answers[id] ({ret, err}, in order), and the ids in
    // the order of their last answer in order[]. False when the page did not take it.
    static bool installCallHelper(XQWebView& page);
    static void callKiv(
        XQWebView& page, const std::string& id, const std::string& method, const base::Value& param);
    // Waits until `count` calls have answered; the answers by id.
    static base::Value waitForAnswers(XQWebView& page, size_t count);

private:
    std::vector<std::string> m_log;
    std::optional<xqtest::SwapScope<base::Log::Sink>> m_sink;
    int m_flushes = 0;
};

} // namespace kivtest
