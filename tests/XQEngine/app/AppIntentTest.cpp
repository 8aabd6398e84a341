#include "tests/XQEngine/app/AppDelegateTestSupport.h"

#include "XQEngine/app/XQAppDelegate.h"
#include "XQEngine/runtime/XQDelegateProxy.h"

namespace xqtest {
namespace {

    using AppIntentTest = AppDelegateTest;

    // An opening URL reaches a page listening for "appintent" with the URL, its query as a
    // dictionary and the source application, through the platform's delegate (the proxy once the
    // launch work has installed it).
    TEST_F(AppIntentTest, OpeningURLReachesPageListener)
    {
        struct Case {
            const char* url;
            std::optional<std::string> source;
            base::Value payload;
        };
        const std::vector<Case> cases = {
            { "xqdemo://open?id=42&name=hello%20world", "com.example.mail",
                { { "iosUrl", "xqdemo://open?id=42&name=hello%20world" },
                    { "appParam", { { "id", "42" }, { "name", "hello world" } } },
                    { "sourceAppId", "com.example.mail" } } },
            // A document: its path, and no parameters.
            { "file:///tmp/My%20Doc.pdf", std::nullopt,
                { { "iosUrl", "/tmp/My Doc.pdf" }, { "appParam", base::Value::object() },
                    { "sourceAppId", "" } } },
            { "xqdemo://open", "com.example.mail",
                { { "iosUrl", "xqdemo://open" }, { "appParam", base::Value::object() },
                    { "sourceAppId", "com.example.mail" } } },
            // A pair without "=" is skipped; a value keeps every "=" after the first.
            { "xqdemo://open?flag&k=v=w", std::nullopt,
                { { "iosUrl", "xqdemo://open?flag&k=v=w" }, { "appParam", { { "k", "v=w" } } },
                    { "sourceAppId", "" } } },
        };

        auto delegate = makeDelegate();
        delegate->didFinishLaunchingWithOptions(base::Value::object());
        auto page = RecordingPage::create();
        page->listen("AppIntent", 7);

        size_t expected = 0;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.url);
            base::Value options = base::Value::object();
            if (c.source)
                options[XQOpenURLOptionsSourceApplicationKey] = *c.source;
            auto invocation = sendToApplicationDelegate(
                "application:openURL:options:", { XQValue(), base::Value(c.url), options });
            ASSERT_NE(invocation, nullptr);
            EXPECT_EQ(invocation->returnValue().value() ? *invocation->returnValue().value() : base::Value(),
                base::Value(true));
            m_clock.drain();

            auto answers = page->answersFor(7);
            ASSERT_EQ(answers.size(), ++expected);
            EXPECT_EQ(answers.back().ret, c.payload);
            EXPECT_FALSE(answers.back().final);
            EXPECT_EQ(delegate->urls().appIntentPayload(), c.payload);
        }
    }

    // A universal link opens like a URL; a launch URL is recorded before any page exists.
    TEST_F(AppIntentTest, UniversalLinkAndLaunchURL)
    {
        auto delegate = makeDelegate();
        delegate->didFinishLaunchingWithOptions(
            base::Value { { XQLaunchOptionsURLKey, "xqdemo://start?from=launch" },
                { XQLaunchOptionsSourceApplicationKey, "com.example.launcher" } });
        EXPECT_EQ(delegate->urls().openUrlString(), "xqdemo://start?from=launch");
        EXPECT_EQ(delegate->urls().appParam(), (base::Value { { "from", "launch" } }));
        EXPECT_EQ(delegate->urls().sourceAppId(), "com.example.launcher");

        auto page = RecordingPage::create();
        page->listen("appintent", 3);
        auto activity = std::make_shared<XQUserActivity>();
        activity->activityType = XQUserActivityTypeBrowsingWeb;
        activity->webpageURL = "https://example.com/item?sku=9";
        sendToApplicationDelegate("application:continueUserActivity:restorationHandler:",
            { XQValue(), XQValue(activity), XQValue() });
        m_clock.drain();
        auto answers = page->answersFor(3);
        ASSERT_FALSE(answers.empty());
        EXPECT_EQ(answers.back().ret,
            (base::Value { { "iosUrl", "https://example.com/item?sku=9" }, { "appParam", { { "sku", "9" } } },
                { "sourceAppId", "" } }));

        // Another activity type opens nothing.
        activity->activityType = "com.example.other";
        sendToApplicationDelegate("application:continueUserActivity:restorationHandler:",
            { XQValue(), XQValue(activity), XQValue() });
        m_clock.drain();
        EXPECT_EQ(page->answersFor(3).size(), answers.size());
    }

} // namespace
} // namespace xqtest
