/*
 * Checks how an answer travels back to a page. The first tests look only at the script text built
 * from a callback id, a result, an error and the final flag. The fixture then sends answers
 * through a page whose script hook collects them, with logging on, to check refused ids and the
 * hand-over from a worker to the main thread. The last test swaps the script hook for a script
 * context, where the values are passed directly and no script is built.
 */
#include "XQEngine/bridge/XQResultDelivery.h"

#include "XQEngine/public/KIVConfiguration.h"
#include "XQEngine/widget/XQEngine.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/js/Context.h"
#include "tests/support/HookScope.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using Opt = std::optional<base::Value>;

TEST(XQResultDeliveryTest, CallbackScriptsOfWebPages)
{
    struct Case {
        const char* name;
        int64_t cbId;
        Opt ret, err;
        bool final;
        std::optional<std::string> script;
    };
    // Dictionaries and arrays travel as JSON text inside a script string that the page parses,
    // which is why their quotes are escaped. Scalars become plain strings: 5 turns into "5" and
    // true into "1". A missing result becomes {} only when there is no error either, and an error
    // that is no dictionary is passed as undefined. Ids of 0 and below give no script at all.
    const std::vector<Case> cases = {
        { "dictionary result, final", 7, base::Value { { "status", true } }, std::nullopt, true,
            "kiv$bridge.callback(7, JSON.parse(\"{\\\"status\\\":true}\"), undefined, 1);" },
        { "nothing at all", 3, std::nullopt, std::nullopt, false,
            "kiv$bridge.callback(3, JSON.parse(\"{}\"), undefined, 0);" },
        { "text result is a string", 4, base::Value("abc"), std::nullopt, true,
            "kiv$bridge.callback(4, \"abc\", undefined, 1);" },
        { "number result is its text", 5, base::Value(5), std::nullopt, true,
            "kiv$bridge.callback(5, \"5\", undefined, 1);" },
        { "boolean result is 1", 5, base::Value(true), std::nullopt, true,
            "kiv$bridge.callback(5, \"1\", undefined, 1);" },
        { "array result", 6, base::Value::array({ 1, "a" }), std::nullopt, false,
            "kiv$bridge.callback(6, JSON.parse(\"[1,\\\"a\\\"]\"), undefined, 0);" },
        { "error only", 8, std::nullopt, base::Value { { "code", 1 }, { "msg", "x" } }, true,
            "kiv$bridge.callback(8, undefined, JSON.parse(\"{\\\"code\\\":1,\\\"msg\\\":\\\"x\\\"}\"), 1);" },
        { "an error that is no dictionary", 9, base::Value::object(), base::Value("bad"), true,
            "kiv$bridge.callback(9, JSON.parse(\"{}\"), undefined, 1);" },
        { "line separators stay escaped", 10, base::Value("a\u2028b"), std::nullopt, true,
            "kiv$bridge.callback(10, \"a\\\\u2028b\", undefined, 1);" },
        { "id 0", 0, base::Value::object(), std::nullopt, true, std::nullopt },
        { "id -1", -1, base::Value::object(), std::nullopt, true, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(XQResultDelivery::callbackScript(c.cbId, c.ret, c.err, c.final), c.script);
    }
}

TEST(XQResultDeliveryTest, StringResultsAreParsedOnlyWithStringTypeZero)
{
    // The same text is handed to JSON.parse with type 0 and passed as a string with type 1.
    EXPECT_EQ(XQResultDelivery::stringCallbackScript(2, base::Value("{\"a\":1}"), 0, std::nullopt, false),
        "kiv$bridge.callback(2, JSON.parse(\"{\\\"a\\\":1}\"), undefined, 0);");
    EXPECT_EQ(XQResultDelivery::stringCallbackScript(2, base::Value("{\"a\":1}"), 1, std::nullopt, false),
        "kiv$bridge.callback(2, \"{\\\"a\\\":1}\", undefined, 0);");
    // A missing string result stays undefined, unlike in callbackScript, where it becomes an empty
    // dictionary.
    EXPECT_EQ(XQResultDelivery::stringCallbackScript(2, std::nullopt, 0, std::nullopt, true),
        "kiv$bridge.callback(2, undefined, undefined, 1);");
    EXPECT_EQ(XQResultDelivery::deleteCallbackScript(12), "kiv$bridge.deleteCallback(12)");
    EXPECT_EQ(XQResultDelivery::deleteCallbackScript(0), std::nullopt);
}

// Holds a web page whose scripts are collected instead of run, and collects the log lines as well.
// The log switch belongs to the shared engine, so the destructor turns it off again for later
// tests.
class DeliveryFixture : public testing::Test {
protected:
    DeliveryFixture()
    {
        m_page.engine = XQResultDelivery::Page::Engine::WebKit;
        m_page.evalJs = [this](const std::string& script) { m_scripts.push_back(script); };
        XQEngine::engine()->configuration()->setEnableLog(true);
    }
    ~DeliveryFixture() override { XQEngine::engine()->configuration()->setEnableLog(false); }

    xqtest::ManualClock m_clock;
    XQResultDelivery::Page m_page;
    std::vector<std::string> m_scripts;
    std::vector<std::string> m_log;
    // Declared last and so destroyed first, before the m_log its callback writes to.
    xqtest::SwapScope<base::Log::Sink> m_sink { base::Log::setSink,
        [this](std::string_view line) { m_log.emplace_back(line); } };
};

TEST_F(DeliveryFixture, RefusedIdsOnlyLog)
{
    XQResultDelivery::sendResultEvent(m_page, 0, base::Value::object(), std::nullopt, true);
    XQResultDelivery::sendResultEventString(m_page, -1, base::Value("x"), 1, std::nullopt, true);
    XQResultDelivery::deleteCallback(m_page, 0);
    EXPECT_TRUE(m_scripts.empty());
    // Three calls but two lines: deleting a callback with a refused id is silent.
    EXPECT_EQ(m_log, (std::vector<std::string> { "cbId is error!", "cbId is error!" }));
}

TEST_F(DeliveryFixture, AnswersFromOtherThreadsArriveOnTheMainThreadInOrder)
{
    // Captures the fixture by reference, which is sound because the thread is joined within this
    // test.
    std::thread worker([this] {
        for (int i = 1; i <= 3; ++i)
            XQResultDelivery::sendResultEvent(m_page, 4, base::Value { { "n", i } }, std::nullopt, i == 3);
    });
    worker.join();
    // The worker is done, but the scripts wait for the main thread, which runs them only when the
    // clock is drained.
    EXPECT_TRUE(m_scripts.empty());
    m_clock.drain();
    ASSERT_EQ(m_scripts.size(), 3u);
    EXPECT_EQ(m_scripts[0], "kiv$bridge.callback(4, JSON.parse(\"{\\\"n\\\":1}\"), undefined, 0);");
    // The third answer was sent with i == 3 as its final flag, hence the closing 1 where the first
    // one has 0.
    EXPECT_EQ(m_scripts[2], "kiv$bridge.callback(4, JSON.parse(\"{\\\"n\\\":3}\"), undefined, 1);");
    EXPECT_EQ(m_log.front(), "cb:4\nret:{\n    n = 1;\n}\nerr:(null)");
}

TEST_F(DeliveryFixture, NativePagesReceiveTheValuesThemselves)
{
    js::Context context;
    // Stands in for the page's bridge. It notes the type of each result next to its JSON, so a
    // real object can be told from its text.
    context.evaluate("var calls = []; var kiv$bridge = { callback: function (id, ret, err, final) {"
                     "  calls.push([id, typeof ret, ret === undefined ? 'undefined' : JSON.stringify(ret),"
                     "              err === undefined ? 'undefined' : JSON.stringify(err), final]); } };");
    m_page.engine = XQResultDelivery::Page::Engine::NativePage;
    // Called when an answer is sent, so the context must outlive the sends below; it is a local of
    // this test and does.
    m_page.jsContext = [&context] { return &context; };

    XQResultDelivery::sendResultEvent(m_page, 3, std::nullopt, base::Value { { "code", 2 } }, false);
    XQResultDelivery::sendResultEvent(m_page, 4, std::nullopt, std::nullopt, true);
    XQResultDelivery::sendResultEvent(m_page, 5, base::Value("t"), std::nullopt, true);
    EXPECT_TRUE(m_scripts.empty());
    auto calls = context.evaluate("JSON.stringify(calls)").toString();
    // The final flag arrives as a boolean here, not as the 0 or 1 of the scripts. An error alone
    // leaves the result undefined, and an answer with nothing in it still brings an empty object.
    EXPECT_EQ(calls,
        "[[3,\"undefined\",\"undefined\",\"{\\\"code\\\":2}\",false],"
        "[4,\"object\",\"{}\",\"undefined\",true],"
        "[5,\"string\",\"\\\"t\\\"\",\"undefined\",true]]");
}

} // namespace
