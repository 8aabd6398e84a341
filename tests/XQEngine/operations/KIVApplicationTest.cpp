// The kiv methods that reach beyond the page, called by the root page of a started engine: the
// console log, the script error overlay, the safe timer, the load time, the launch window, the
// restart in place, and the privacy consent.

#include "tests/XQEngine/operations/KIVPageTestSupport.h"
#include "tests/support/PageScripts.h"

#include "XQEngine/app/XQPrivacyPolicyManager.h"
#include "XQEngine/bridge/XQJSErrorView.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/operations/XQKIV.h"
#include "XQEngine/public/KIVConfiguration.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQEngine.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kivtest {
namespace {

    // The parameter dictionaries of the log notifications posted while it lives.
    class LogNotifications {
    public:
        LogNotifications()
        {
            base::NotificationCenter::defaultCenter().addObserver(
                this, XQKIV::receivedLogNotification, [this](const base::Notification& note) {
                    auto object = note.objectAs<base::Value>();
                    objects.push_back(object ? *object : base::Value());
                    userInfos.push_back(note.userInfo());
                });
        }
        ~LogNotifications() { base::NotificationCenter::defaultCenter().removeObservers(this); }

        std::vector<base::Value> objects;
        std::vector<base::Value> userInfos;
    };

    bool contains(const std::vector<std::string>& lines, const std::string& line)
    {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // A page's console.log reaches the log notification with the bridge's parameters and the
    // engine's log as "console.<level>" and the line; with the log switch off only the
    // notification is posted.
    TEST_F(KIVPageTest, ConsoleLinesReachTheLogNotificationAndTheLog)
    {
        auto page = startWithBridge();
        ASSERT_TRUE(page);
        LogNotifications notes;
        runCalls(*page, "console.log('hello', { a: 1 }, 2); console.warn('careful')");
        ASSERT_EQ(notes.objects.size(), 2u);
        EXPECT_EQ(notes.objects[0],
            (base::Value { { "methodName", "log" }, { "name", "log" }, { "content", "hello {\"a\":1} 2" } }));
        EXPECT_EQ(notes.userInfos[0], notes.objects[0]);
        EXPECT_EQ(notes.objects[1]["name"], "warn");
        EXPECT_TRUE(contains(logLines(), "console.log\nhello {\"a\":1} 2"));
        EXPECT_TRUE(contains(logLines(), "console.warn\ncareful"));

        XQEngine::engine()->configuration()->setEnableLog(false);
        size_t lines = logLines().size();
        runCalls(*page, "console.info('quiet')");
        EXPECT_EQ(notes.objects.size(), 3u);
        EXPECT_EQ(logLines().size(), lines);
    }

    // What printLog makes of parameters a page script may send.
    TEST_F(KIVPageTest, PrintLogFormatsNameAndContent)
    {
        struct Case {
            const char* param;
            const char* line;
        };
        const Case cases[] = {
            { R"({"name": "info", "content": "text"})", "console.info\ntext" },
            { R"({"content": "no name"})", "console.log\nno name" },
            { R"({"name": "debug", "content": {"a": [1, 2]}})", "console.debug\n{\"a\":[1,2]}" },
            { R"({"name": "log", "content": [true, null]})", "console.log\n[true,null]" },
            { R"({"name": "log", "content": 42})", "console.log\n42" },
            { R"({"name": "error"})", "console.error\n" },
            { R"({"name": 7, "content": false})", "console.7\n0" },
        };
        for (const auto& entry : cases) {
            SCOPED_TRACE(entry.param);
            LogNotifications notes;
            base::Value param = base::Value::parse(entry.param);
            XQKIV::printLog(param);
            ASSERT_FALSE(logLines().empty());
            EXPECT_EQ(logLines().back(), entry.line);
            ASSERT_EQ(notes.objects.size(), 1u);
            EXPECT_EQ(notes.objects[0], param);
        }
    }

    // showJSErrorView shows the script error overlay with the message, the file and the line;
    // without a message or an address nothing shows.
    TEST_F(KIVPageTest, ShowJSErrorViewShowsTheScriptErrorOverlay)
    {
        auto page = startWithBridge();
        ASSERT_TRUE(page);
        struct Case {
            const char* param;
            const char* shown; // null: no new overlay
        };
        const Case cases[] = {
            { "{ message: 'boom', url: 'file:///w/index.html', line: 12 }", "boom at index.html : 12" },
            { "{ message: 'bad', url: 'https://example.com/s/a.js' }",
                "bad at https://example.com/s/a.js : 1" },
            { "{ message: 'no address' }", nullptr },
            { "{ url: 'file:///w/index.html', line: 3 }", nullptr },
        };
        for (const auto& entry : cases) {
            SCOPED_TRACE(entry.param);
            auto before = XQJSErrorView::currentErrorView();
            runCalls(*page,
                std::string("kiv$bridge.callKiv(Object.assign({ methodName: 'showJSErrorView' }, ")
                    + entry.param + "))");
            auto overlay = XQJSErrorView::currentErrorView();
            if (!entry.shown) {
                EXPECT_EQ(overlay, before);
                continue;
            }
            ASSERT_TRUE(overlay);
            ASSERT_NE(overlay, before);
            EXPECT_EQ(overlay->title(), "JavaScript Error");
            EXPECT_EQ(overlay->message(), entry.shown);
            EXPECT_TRUE(overlay->window());
            overlay->close();
        }
    }

    // setTimeoutSafely answers at once with nothing (which the bridge delivers as an empty
    // result); pageLoadElapsed answers the page's load time; an unknown name answers nothing.
    TEST_F(KIVPageTest, TimerAndLoadTimeAnswers)
    {
        auto page = startWithBridge();
        ASSERT_TRUE(page);
        // A load that takes 0.25 s on the clock (WebKit's events wait for the real loop).
        ASSERT_TRUE(page->currentRequest());
        page->loadRequest(*page->currentRequest());
        ASSERT_FALSE(page->loadFinished());
        m_clock.advance(0.25);
        ASSERT_TRUE(xqtest::waitFor([&] { return page->loadFinished(); }));
        EXPECT_GE(page->pageLoadTime(), 249);
        EXPECT_LE(page->pageLoadTime(), 250);
        m_clock.advance(0.2);
        ASSERT_TRUE(waitForBridge(*page));

        runCalls(*page,
            "window.answers = [];"
            "kiv$bridge.callKiv({ methodName: 'setTimeoutSafely' }, function (ret, err) {"
            "  answers.push(['timer', JSON.stringify(ret), typeof err]); });"
            "kiv$bridge.callKiv({ methodName: 'noSuchMethod' }, function () { answers.push(['unknown']); });"
            "kiv$bridge.callKiv({ methodName: 'pageLoadElapsed' }, function (ret, err) {"
            "  answers.push(['elapsed', ret, typeof err]); })");
        base::Value answers
            = base::Value::parse(evaluate(*page, "JSON.stringify(answers)").get<std::string>());
        EXPECT_EQ(answers,
            base::Value::parse(R"([["timer", "{}", "undefined"],
                ["elapsed", {"duration": )"
                + std::to_string(page->pageLoadTime()) + R"(}, "undefined"]])"))
            << answers.dump();
    }

    // With "autoLaunch" false the launch window stays until the page removes it.
    TEST_F(KIVPageTest, RemoveLaunchViewTakesTheLaunchWindowAway)
    {
        auto page = startWithBridge({ { "autoLaunch", "false" } });
        ASSERT_TRUE(page);
        m_clock.advance(3.5);
        ASSERT_TRUE(m_delegate->launchWindows().isShowLaunchWindow());
        runCalls(*page, "kiv.removeLaunchView({ animation: { type: 'fade', duration: 300 } })");
        m_clock.advance(1);
        EXPECT_FALSE(m_delegate->launchWindows().isShowLaunchWindow());
    }

    // rebootApp restarts the engine in place: a new main window whose root page loads.
    TEST_F(KIVPageTest, RebootAppRebuildsTheMainWindow)
    {
        auto page = startWithBridge();
        ASSERT_TRUE(page);
        auto firstWindow = m_delegate->window();
        evaluate(*page, "kiv.rebootApp(); true");
        ASSERT_TRUE(xqtest::waitFor([&] { return m_delegate->window() != firstWindow; }));
        ASSERT_TRUE(waitForRootPage());
        EXPECT_NE(rootPage(), page);
    }

    // agreedPrivacy reports consent: it is stored and the held launch work runs, so the main
    // window is built and its first page loads.
    TEST_F(KIVPageTest, AgreedPrivacyReleasesTheConsentGate)
    {
        writeMainWidget({ { "privacyPromptMode", "custom" } });
        writeBundleFile(XQPrivacyPolicyManager::privacyPagePath, "// the consent page\n");
        ASSERT_TRUE(start());
        auto& privacy = XQPrivacyPolicyManager::sharedManager();
        ASSERT_TRUE(privacy.showingPrivacy());
        ASSERT_FALSE(m_delegate->window());

        // The consent page's call, by its name in the module's method table.
        auto kiv = std::make_shared<XQKIV>();
        auto context = XQModuleMethodContext::initWithModule(kiv, "agreedPrivacy", base::Value::object(), 0);
        XQRuntime::invokeNoReturnMethod(*kiv, "jsmethod_agreedPrivacy:", XQValue(context));
        EXPECT_TRUE(privacy.didAgreePrivacyPolicy());
        EXPECT_FALSE(privacy.showingPrivacy());
        ASSERT_TRUE(m_delegate->window());
        EXPECT_TRUE(waitForRootPage());
    }

} // namespace
} // namespace kivtest
