/*
 * Checks the listener that turns app notifications, reachability changes, custom events, scrolling
 * and the back button into answers to a page's callback ids. A recording page keeps each answer
 * with its id, payload and final flag, so a test registers an id, fires a source and reads what
 * arrived. Custom events take a longer path: one page's module sends them through the shared event
 * center to another page's listener. The tests that depend on time or on a later turn drive a
 * manual clock.
 */
#include "XQEngine/bridge/KIVEvent.h"
#include "XQEngine/bridge/KIVEventCenter.h"
#include "XQEngine/bridge/XQEventListener.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/network/XQReachabilitySource.h"
#include "XQEngine/operations/XQKIV.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/ScrollView.h"
#include "tests/support/ManualClock.h"
#include "tests/support/Notifications.h"
#include "tests/support/RecordingPage.h"

#include <gtest/gtest.h>

using xqtest::RecordingPage;

namespace {

// The page's "kiv" module, as the bridge makes it for the page.
std::shared_ptr<XQKIV> kivOf(const std::shared_ptr<RecordingPage>& page)
{
    auto module = std::make_shared<XQKIV>();
    EXPECT_TRUE(module->initWithXQWebView(page));
    return module;
}

std::shared_ptr<XQModuleMethodContext> call(
    const std::shared_ptr<XQKIV>& kiv, const std::string& method, base::Value param, int64_t cbId)
{
    return XQModuleMethodContext::initWithModule(kiv, method, std::move(param), cbId);
}

} // namespace

TEST(EventListener, SystemEventsAnswerTheirSourceInAnyLetterCase)
{
    struct Case {
        const char* registered;
        std::function<void()> trigger;
        base::Value payload;
        bool final;
    };
    // Sets a known state before the cases run, so "offline" is a real change and "online" after it
    // is a change back. Those two cases depend on their order.
    XQReachabilitySource::setReachable(true, "wifi");
    const std::vector<Case> cases = {
        { "Pause", [] { xqtest::postNotification(ui::ApplicationDidEnterBackgroundNotification); }, base::Value::object(),
            false },
        { "RESUME", [] { xqtest::postNotification(ui::ApplicationWillEnterForegroundNotification); }, base::Value::object(),
            false },
        { "active", [] { xqtest::postNotification(ui::ApplicationDidBecomeActiveNotification); }, base::Value::object(), false },
        { "inActive", [] { xqtest::postNotification(ui::ApplicationWillResignActiveNotification); }, base::Value::object(),
            false },
        { "offline", [] { XQReachabilitySource::setReachable(false); }, base::Value::object(), false },
        { "online", [] { XQReachabilitySource::setReachable(true, "4g"); }, { { "connectionType", "4g" } },
            false },
        { "Shake", [] { xqtest::postNotification("kEventsShakedNotification"); }, base::Value::object(), false },
        { "keyboardShow",
            [] {
                // The payload carries only the height, with its fraction dropped: 267.5 becomes
                // 267, where rounding would give 268.
                xqtest::postNotification(ui::KeyboardWillShowNotification,
                    { { ui::KeyboardFrameEndUserInfoKey,
                        { { "x", 0 }, { "y", 400 }, { "width", 375 }, { "height", 267.5 } } } });
            },
            { { "h", 267 } }, false },
        { "keyboardhide", [] { xqtest::postNotification(ui::KeyboardWillHideNotification, base::Value::object()); },
            base::Value::object(), false },
        { "smartUpdateFinish", [] { xqtest::postNotification("kEventsSmartUpdateFinishNotification", "v2"); },
            { { "value", "v2" } }, true },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.registered);
        auto page = RecordingPage::create();
        // Each case has its own page, so id 7 can be used again and the count below covers this
        // case alone.
        page->listener()->addEventListener(testCase.registered, base::Value::object(), 7);
        testCase.trigger();
        auto answers = page->answersFor(7);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].ret, testCase.payload);
        // Only smartUpdateFinish ends its callback; the other events can come again, so their
        // answers leave it open.
        EXPECT_EQ(answers[0].final, testCase.final);
    }
}

TEST(EventListener, RegistrationReplacesRemovalDeletesAndBadInputIsIgnored)
{
    auto page = RecordingPage::create();
    auto& listener = *page->listener();
    listener.addEventListener("pause", base::Value::object(), 3);
    listener.addEventListener("PAUSE", base::Value::object(), 4);
    listener.addEventListener("", base::Value::object(), 5);
    listener.addEventListener("resume", base::Value::object(), 0);
    // One entry is left from four calls: "PAUSE" replaces "pause" under the same key, and an empty
    // name or a callback id of 0 is not stored.
    EXPECT_EQ(listener.evtDict().size(), 1u);
    xqtest::postNotification(ui::ApplicationDidEnterBackgroundNotification);
    EXPECT_TRUE(page->answersFor(3).empty());
    EXPECT_EQ(page->answersFor(4).size(), 1u);

    listener.removeEventListener("Pause");
    // The list holds 4 alone, so replacing id 3 earlier did not delete that callback on the page.
    EXPECT_EQ(page->deleted(), std::vector<int64_t> { 4 });
    EXPECT_FALSE(listener.eventFlags().haveAddPauseEvent);
    xqtest::postNotification(ui::ApplicationDidEnterBackgroundNotification);
    EXPECT_EQ(page->answers().size(), 1u);

    // Registered again, the source comes back once.
    listener.addEventListener("pause", base::Value::object(), 6);
    xqtest::postNotification(ui::ApplicationDidEnterBackgroundNotification);
    EXPECT_EQ(page->answersFor(6).size(), 1u);
}

TEST(EventListener, CustomEventsGoFromOnePageToAnotherThroughTheCentre)
{
    auto sender = RecordingPage::create();
    auto receiver = RecordingPage::create();
    auto senderKiv = kivOf(sender);
    auto receiverKiv = kivOf(receiver);
    // "Foo" is a custom name and "pause" a system one. The cases below show that the two are
    // matched by different rules.
    receiverKiv->jsmethod_addEventListener(call(receiverKiv, "addEventListener", { { "name", "Foo" } }, 11));
    receiverKiv->jsmethod_addEventListener(
        call(receiverKiv, "addEventListener", { { "name", "pause" } }, 12));

    struct Case {
        base::Value param;
        int64_t cbId; // 0: nobody receives it
        base::Value payload;
    };
    // Custom names match exactly, so "foo" misses "Foo", while "PAUSE" finds the system name
    // "pause". The `extra` value arrives wrapped under "value", a missing one as an empty text,
    // and a name that is not a text sends nothing.
    const std::vector<Case> cases = {
        { { { "name", "Foo" }, { "extra", { { "a", 1 } } } }, 11, { { "value", { { "a", 1 } } } } },
        { { { "name", "foo" }, { "extra", 2 } }, 0, {} },
        { { { "name", "Foo" } }, 11, { { "value", "" } } },
        { { { "name", "PAUSE" }, { "extra", "x" } }, 12, { { "value", "x" } } },
        { { { "name", 5 } }, 0, {} },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.param.dump());
        receiver->answers().clear();
        senderKiv->jsmethod_sendEvent(call(senderKiv, "sendEvent", testCase.param, 0));
        if (!testCase.cbId) {
            EXPECT_TRUE(receiver->answers().empty());
            continue;
        }
        ASSERT_EQ(receiver->answers().size(), 1u);
        EXPECT_EQ(receiver->answers()[0].cbId, testCase.cbId);
        EXPECT_EQ(receiver->answers()[0].ret, testCase.payload);
        EXPECT_FALSE(receiver->answers()[0].final);
    }
    // The sender itself is never answered for the send.
    EXPECT_TRUE(sender->answers().empty());

    // A released listener hears nothing more.
    receiver.reset();
    receiverKiv.reset();
    // No expectation follows: the step passes if the send returns normally after the page and its
    // module were let go.
    KIVEventCenter::defaultCenter()->sendEventWithName(std::string("Foo"), base::Value(1));
}

TEST(EventListener, ScrollToBottomKeepsThresholdAndInterval)
{
    xqtest::ManualClock clock;
    clock.advance(5);
    auto page = RecordingPage::create();
    page->listener()->addEventListener("scrolltobottom", { { "threshold", 50 } }, 9);
    auto delegate = page->scrollDelegate();
    ASSERT_TRUE(delegate);
    // The distance left is content height minus view height minus offset. With 2000 and 600 the
    // end lies at offset 1400, so 1349 leaves 51 points and 1350 leaves 50; the threshold itself
    // counts as reached.
    auto scroll = ui::ScrollView::create({ 0, 0, 375, 600 });
    scroll->setContentSize({ 375, 2000 });
    // The delegate is called by hand after each move. Direction follows from the offset before, so
    // the order of these calls matters.
    auto scrollTo = [&](double y) {
        scroll->setContentOffset({ 0, y });
        delegate->scrollViewDidScroll(*scroll);
    };
    auto fired = [&] { return page->answersFor(9).size(); };

    scrollTo(1349); // 51 points left
    EXPECT_EQ(fired(), 0u);
    scrollTo(1350); // 50 points left: fires
    EXPECT_EQ(fired(), 1u);
    clock.advance(0.5);
    scrollTo(1380); // within the second, same content
    EXPECT_EQ(fired(), 1u);
    scrollTo(1360); // upwards never fires
    clock.advance(1.0);
    // 45 points are left and 1.5 seconds have passed since the report, so only the upward
    // direction holds this one back.
    scrollTo(1355);
    EXPECT_EQ(fired(), 1u);
    scrollTo(1390); // a second later: fires again
    EXPECT_EQ(fired(), 2u);

    scroll->setContentSize({ 375, 2400 });
    // The end moves to offset 1800, which leaves 405 points here and 40 at 1760. The clock has not
    // moved since the last report, so it is the changed height that lets 1760 fire.
    scrollTo(1395);
    EXPECT_EQ(fired(), 2u); // far from the new end
    scrollTo(1760);
    EXPECT_EQ(fired(), 3u); // longer content: at once
    // Same height and same time as the last report, so the interval applies again although only 30
    // points are left.
    scrollTo(1770);
    EXPECT_EQ(fired(), 3u);
    delegate->scrollViewDidEndDecelerating(*scroll); // direction still down, report time reset after
    EXPECT_EQ(fired(), 3u);
    scrollTo(1780); // a scroll that came to rest: at once
    EXPECT_EQ(fired(), 4u);
    for (const auto& answer : page->answersFor(9))
        EXPECT_FALSE(answer.final);

    page->listener()->removeEventListener("scrollToBottom");
    // Moves past the interval, so the silence that follows comes from the removal and not from the
    // one-second limit.
    clock.advance(2);
    scrollTo(1790);
    EXPECT_EQ(fired(), 4u);
    EXPECT_EQ(page->listener()->eventFlags().scrollToBottomThreshold, 0u);
}

TEST(EventListener, BackButtonAnswersOnTheNextTurn)
{
    xqtest::ManualClock clock;
    auto page = RecordingPage::create();
    auto& listener = *page->listener();
    // With nothing registered both handlers return false, which tells the caller that the page did
    // not take the event.
    EXPECT_FALSE(listener.handleBackButtonEventIfNeed());
    EXPECT_FALSE(listener.handleSlidBackEventIfNeed());
    listener.addEventListener("keyback", { { "slidBackIntercept", true } }, 2);
    EXPECT_TRUE(listener.handleBackButtonEventIfNeed());
    // The handler has already returned true, but the answer is only queued; it reaches the page
    // when the clock is drained.
    EXPECT_TRUE(page->answers().empty());
    clock.drain();
    ASSERT_EQ(page->answersFor(2).size(), 1u);
    // The slide is taken because of slidBackIntercept, and it answers the same callback as the
    // button, so id 2 ends with two answers.
    EXPECT_TRUE(listener.handleSlidBackEventIfNeed());
    clock.drain();
    EXPECT_EQ(page->answersFor(2).size(), 2u);
}
