// Frames and frame groups of a window, as the bridge's frame calls drive them.

#include "XQEngine/bridge/KIVWebView.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/foundation/XQViewLayout.h"
#include "XQEngine/windows/XQFrameGroupView.h"
#include "XQEngine/windows/XQWebViewController.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "tests/XQEngine/windows/controller/WindowTestSupport.h"
#include "tests/support/RecordingPage.h"

#include <gtest/gtest.h>

#include <algorithm>

using windowtest::callFrom;
using xqtest::RecordingPage;

namespace {

// Shows a window controller, root, whose frame calls the tests make directly. A call needs a
// caller: the main page, a frame, or the recorder, which collects the answers for the tests to
// read.
class FramesTest : public windowtest::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // A skip in the base class ends only the base SetUp, so this one has to return by itself
        // before it uses what the base would have prepared.
        if (IsSkipped())
            return;
        root = makeWindow("root", { { "url", pageURL("index.html") } }, 0);
        // The result is ignored and nothing waits here, so a test may start before the main page
        // has loaded.
        root->startLoadWithCompletion([](bool, const auto&) {});
        showRoot(root);
        window->layoutIfNeeded();
    }

    // Opens a frame as the main page would and returns what root then finds under its name, so a
    // null result means that no frame was kept.
    std::shared_ptr<XQWebView> open(base::Value attributes)
    {
        // Taken before the next statement moves the attributes away.
        std::string name = attributes.value("name", "");
        root->openFrame(callFrom(root->webView(), std::move(attributes)));
        return root->getFrame(base::Value(name));
    }
    std::shared_ptr<XQWebView> frame(const std::string& name) { return root->getFrame(base::Value(name)); }

    std::shared_ptr<XQWebViewController> root;
    // Shared by all calls of one test, so its answers pile up; tests clear it before they count
    // from zero or index into it.
    std::shared_ptr<RecordingPage> recorder = std::make_shared<RecordingPage>(nullptr);
};

} // namespace

TEST_F(FramesTest, OpeningPlacesLoadsAndReopeningReapplies)
{
    // Without a name nothing opens.
    root->openFrame(callFrom(root->webView(), { { "url", pageURL("frame.html") } }));
    EXPECT_TRUE(root->frameDict().empty());

    root->openFrame(callFrom(root->webView(),
        { { "name", "f" }, { "url", "frame.html" }, { "fixedOn", "ui_layout" },
            { "rect", { { "x", 10 }, { "y", 20 }, { "w", 100 }, { "h", 50 } } } }));
    auto f = frame("f");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->viewType(), XQPageKind::Frame);
    EXPECT_EQ(f->fixedOn(), "ui_layout");
    // "ui_layout" in a plain window is the main page.
    EXPECT_EQ(f->superview(), root->webView());
    ASSERT_TRUE(loaded(*f));

    // Opened again: the same container, brought to the front and shown.
    auto other = ui::View::create();
    // This sibling now lies above f, so f can be last among the subviews only if the second
    // opening moves it there.
    root->webView()->addSubview(other);
    f->setHidden(true);
    root->openFrame(callFrom(root->webView(), { { "name", "f" }, { "url", "frame.html" } }));
    EXPECT_EQ(frame("f"), f);
    EXPECT_FALSE(f->isHidden());
    EXPECT_EQ(root->webView()->subviews().back(), f);

    // A frame whose view name resolves nowhere is still kept.
    root->openFrame(callFrom(root->webView(), { { "name", "lost" }, { "fixedOn", "nowhere" } }));
    ASSERT_NE(frame("lost"), nullptr);
    EXPECT_EQ(frame("lost")->superview(), nullptr);
}

// A name resolves to the view that other views are attached to. The flag chooses between the view
// itself, when true, and its scroll view, when false. "ui_app" gives the window even with false,
// and an unknown name gives null instead of falling back to the main page.
TEST_F(FramesTest, ViewNames)
{
    auto f = open({ { "name", "f" }, { "url", "frame.html" } });
    ASSERT_NE(f, nullptr);
    auto page = root->webView();
    struct Case {
        const char* name;
        base::Value lookup;
        bool fixed;
        std::shared_ptr<ui::View> expected;
    };
    // A lookup that is missing, not a text or empty counts as the main page, so only a text that
    // matches nothing fails.
    const std::vector<Case> cases = {
        { "nothing", base::Value(), true, page },
        { "a number", base::Value(3), true, page },
        { "an empty text", base::Value(""), false, page->scrollView() },
        { "ui_window", base::Value("ui_window"), true, page },
        { "ui_window scrolling", base::Value("ui_window"), false, page->scrollView() },
        { "ui_layout", base::Value("ui_layout"), true, page },
        { "ui_layout scrolling", base::Value("ui_layout"), false, page->scrollView() },
        { "ui_widget", base::Value("ui_widget"), true, widgetController->view() },
        { "ui_app", base::Value("ui_app"), false, window },
        { "a frame", base::Value("f"), true, f },
        { "a frame scrolling", base::Value("f"), false, f->scrollView() },
        { "no such frame", base::Value("g"), true, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(root->getViewByName(c.lookup, c.fixed), c.expected);
    }
    auto module = ui::View::create();
    // The two ways to be refused: there is no view to add, or the name leads to no view.
    EXPECT_FALSE(root->addSubview(nullptr, base::Value("f"), true));
    EXPECT_FALSE(root->addSubview(module, base::Value("g"), true));
    EXPECT_TRUE(root->addSubview(module, base::Value("f"), true));
    EXPECT_EQ(module->superview(), f);
}

// The order of the main page's subviews is the stacking order, with the last one on top, so each
// step is checked by comparing positions.
TEST_F(FramesTest, ClosingStacking)
{
    auto a = open({ { "name", "a" }, { "url", "frame.html" } });
    auto b = open({ { "name", "b" }, { "url", "frame.html" } });
    ASSERT_TRUE(a && b);
    // Held by reference so that index() sees the order after each call; a copy would keep the
    // order of this moment.
    auto& subviews = root->webView()->subviews();
    // A view that is not among the subviews gets the size of the list, one past the last position.
    auto index = [&](const std::shared_ptr<XQWebView>& view) {
        return std::find(subviews.begin(), subviews.end(), view) - subviews.begin();
    };
    ASSERT_LT(index(a), index(b));

    // Sending b back puts it directly below a; bringing it to the front puts it on top.
    root->sendFrameToBack(callFrom(recorder, { { "from", "b" } }));
    EXPECT_EQ(index(b) + 1, index(a));
    root->bringFrameToFront(callFrom(recorder, { { "from", "b" } }));
    EXPECT_EQ(subviews.back(), b);
    // With "to", the frame lands right beside the named one: just below it here, just above it in
    // the next call. The call before has put b on top, so b really has to move.
    root->sendFrameToBack(callFrom(recorder, { { "from", "b" }, { "to", "a" } }));
    EXPECT_EQ(index(b) + 1, index(a));
    root->bringFrameToFront(callFrom(recorder, { { "from", "b" }, { "to", "a" } }));
    EXPECT_EQ(index(a) + 1, index(b));
    // Nothing is asserted afterwards: the call only has to come through with a name that no frame
    // bears.
    root->bringFrameToFront(callFrom(recorder, { { "from", "nobody" } }));

    // Closing from the main page without a name does nothing; by name or from the frame itself
    // it ends the frame.
    root->closeFrame(callFrom(root->webView(), base::Value::object()));
    EXPECT_EQ(root->frameDict().size(), 2u);
    root->closeFrame(callFrom(b, base::Value::object()));
    EXPECT_EQ(frame("b"), nullptr);
    EXPECT_TRUE(b->haveDispose());
    EXPECT_EQ(b->superview(), nullptr);
    // An animated close takes the frame out of the lookup at once, but its view is checked only
    // after 0.4 seconds, when the fade has had time to end and remove it.
    root->closeFrame(callFrom(recorder, { { "name", "a" }, { "animation", { { "type", "fade" } } } }));
    EXPECT_EQ(frame("a"), nullptr);
    clock.advance(0.4);
    EXPECT_EQ(a->superview(), nullptr);

    // The only frame sent back has nobody to go below.
    auto c = open({ { "name", "c" }, { "url", "frame.html" } });
    // Compared with its earlier position and not with 0, because the main page may hold subviews
    // that are not frames.
    auto before = index(c);
    root->sendFrameToBack(callFrom(recorder, { { "from", "c" } }));
    EXPECT_EQ(index(c), before);
}

TEST_F(FramesTest, FrameAnimationAnswersOnceWhenItEnds)
{
    auto f = open({ { "name", "f" }, { "url", "frame.html" } });
    ASSERT_NE(f, nullptr);
    struct Case {
        const char* name;
        const char* param;
        // Counted from the call, as delay plus duration. The parameters are in milliseconds, so a
        // delay of 300 and a duration of 100 give 0.4.
        double answeredBy; // seconds
    };
    // Negative values do not add up: a delay of -100 counts as 0, so with a duration of 100 the
    // answer comes at 0.1 and not at 0, while a duration of -5 gives way to the default of 200
    // milliseconds.
    const std::vector<Case> cases = {
        { "defaults", R"({"name": "f"})", 0.2 },
        { "negative duration: the default", R"({"name": "f", "duration": -5})", 0.2 },
        { "negative delay: at once", R"({"name": "f", "delay": -100, "duration": 100})", 0.1 },
        { "a delay", R"({"name": "f", "delay": 300, "duration": 100})", 0.4 },
        { "repeat count -2 plays once", R"({"name": "f", "duration": 100, "repeatCount": -2})", 0.1 },
    };
    // The alpha last asked for. It flips in each round, so the five cases animate to 0.8, 1, 0.8,
    // 1 and 0.8.
    double alpha = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->answers().clear();
        // Something must change for the animation to take time.
        alpha = alpha == 1 ? 0.8 : 1;
        base::Value param = base::Value::parse(c.param);
        param["alpha"] = alpha;
        root->animation(callFrom(recorder, param));
        // The expected moment is enclosed by 0.05 seconds on either side: for 0.4 there is no
        // answer at 0.35 and exactly one at 0.45.
        clock.advance(c.answeredBy - 0.05);
        EXPECT_TRUE(recorder->answers().empty());
        clock.advance(0.1);
        ASSERT_EQ(recorder->answers().size(), 1u);
        EXPECT_EQ(recorder->returns()[0], base::Value::object());
        EXPECT_TRUE(recorder->answers()[0].final);
    }

    // Translation, scale and rotation end on the layer; a zero translation adds none.
    recorder->answers().clear();
    // The animation builds on the transform the layer already has, so the expected result starts
    // from it. The scale names only x, and the parts left out count as 1, which gives (2, 1, 1).
    ui::Transform3D start = f->layer()->transform();
    root->animation(callFrom(recorder,
        base::Value::parse(
            R"({"name": "f", "alpha": 0.5, "translation": {"x": 0, "y": 0}, "scale": {"x": 2}})")));
    // Past the default duration of 0.2, as the call gives none.
    clock.advance(0.3);
    EXPECT_EQ(f->alpha(), 0.5);
    EXPECT_EQ(f->layer()->transform(), start.concatenated(ui::Transform3D::scale(2, 1, 1)));
    EXPECT_EQ(recorder->answers().size(), 1u);

    // Endless: no answer however long it runs; frames of no name get nothing at all.
    recorder->answers().clear();
    root->animation(callFrom(
        recorder, base::Value::parse(R"({"name": "f", "duration": 100, "repeatCount": -1, "alpha": 0.9})")));
    root->animation(callFrom(recorder, base::Value::parse(R"({"name": "nobody"})")));
    // At 100 milliseconds a run this is time for about fifty runs. The one check below covers both
    // calls, the endless one and the one for an unknown frame.
    clock.advance(5);
    EXPECT_TRUE(recorder->answers().empty());
}

// A listener registered with setFrameClient is answered again and again through the same call, so
// none of its answers is final. The states are first set by hand, to check the keys of each, and
// then a real reload is watched.
TEST_F(FramesTest, LoadStateListeners)
{
    auto f = open({ { "name", "f" }, { "url", "frame.html" } });
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(root->haveAddWebViewClient(*f));
    root->setFrameClient(callFrom(recorder, { { "frameName", "f" } }));
    EXPECT_TRUE(root->haveAddWebViewClient(*f));
    EXPECT_FALSE(root->haveAddWebViewClient(*root->webView()));
    // The frame's own load has to be over before the answers are cleared, or its late reports
    // would mix with the states set by hand and upset the counts.
    ASSERT_TRUE(loaded(*f));

    recorder->answers().clear();
    struct Case {
        unsigned state;
        std::vector<std::string> keys;
    };
    // The lists are compared in the order in which items() yields the keys, so "progress" stands
    // before "state" and "state" before "url". State 3 carries a title only if the page has one,
    // hence the choice made from the frame itself.
    const std::vector<Case> cases = {
        { 0, { "state", "url" } },
        { 1, { "progress", "state" } },
        { 2, { "state", "url" } },
        { 3,
            f->title().empty() ? std::vector<std::string> { "state" }
                               : std::vector<std::string> { "state", "title" } },
        { 4, { "state", "url" } },
        { 7, { "state" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        size_t before = recorder->answers().size();
        f->setLoadState(static_cast<XQLoadState>(c.state));
        ASSERT_EQ(recorder->answers().size(), before + 1);
        base::Value answer = recorder->returns().back();
        std::vector<std::string> keys;
        for (const auto& [key, value] : answer.items())
            keys.push_back(key);
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(answer["state"], c.state);
        EXPECT_FALSE(recorder->answers().back().final);
    }
    // Each case added exactly one answer to an empty recorder, so an answer's index is the
    // position of its case: 1 is state 1, 2 is state 2 and 3 is state 3.
    EXPECT_EQ(recorder->returns()[1]["progress"], 100);
    EXPECT_EQ(recorder->returns()[2]["url"], *f->url());
    if (!f->title().empty()) {
        EXPECT_EQ(recorder->returns()[3]["title"], f->title());
    }
    // The main page has no listener.
    root->webViewDidLoadStateChanged(*root->webView());
    EXPECT_EQ(recorder->answers().size(), cases.size());

    // A real load of the frame reports its committed and finished states as WebKit goes.
    recorder->answers().clear();
    f->reload();
    // Looks through all answers so far, because a real load may report other states before or
    // after the wanted one.
    auto reported = [&](unsigned state) {
        auto returns = recorder->returns();
        return std::any_of(returns.begin(), returns.end(),
            [&](const base::Value& answer) { return answer["state"] == state; });
    };
    ASSERT_TRUE(windowtest::waitFor([&] { return reported(2); }));
    // Needs no wait of its own: once state 2 has been reported, state 0 has to be among the
    // earlier answers.
    EXPECT_TRUE(reported(0));
}

// Follows one group through its life: opening, moving to another page, changing attributes,
// opening again and closing. The steps build on each other, so the answer counts run on from the
// opening.
TEST_F(FramesTest, FrameGroupOfThreePagesPreloadsAndReports)
{
    base::Value frames = base::Value::array();
    for (int i = 0; i < 3; ++i)
        frames.push_back(
            { { "name", "p" + std::to_string(i) }, { "url", "page" + std::to_string(i) + ".html" } });
    auto call = callFrom(recorder,
        { { "name", "group" }, { "frames", frames }, { "preload", 1 }, { "background", "#336699" },
            { "rect", { { "x", 0 }, { "y", 100 }, { "h", 300 } } } });
    root->openFrameGroup(call);
    ASSERT_EQ(root->frameGroupDict().size(), 1u);
    auto group = root->frameGroupDict().at("group");
    EXPECT_EQ(group->superview(), root->webView());
    EXPECT_EQ(group->preloadMode(), XQFrameGroupView::PreloadMode::Next);
    EXPECT_EQ(group->rect()["y"], 100);
    window->layoutIfNeeded();
    // The rect names no "w", and the group then spans the full 375 points of the page.
    EXPECT_EQ(group->frame(), ui::Rect(0, 100, 375, 300));

    // Page 0 and its next neighbour load; the opening call hears {0, "p0"}, not final.
    ASSERT_EQ(recorder->answers().size(), 1u);
    EXPECT_EQ(recorder->returns()[0], base::Value({ { "index", 0 }, { "name", "p0" } }));
    EXPECT_FALSE(recorder->answers()[0].final);
    EXPECT_NE(group->getFrameAtIndex(0), nullptr);
    EXPECT_NE(group->getFrameAtIndex(1), nullptr);
    EXPECT_EQ(group->getFrameAtIndex(2), nullptr);
    // A page of a group is found by its name like any other frame, but passing true as the second
    // argument leaves group pages out.
    EXPECT_EQ(root->getFrame(base::Value("p1")), group->getFrameAtIndex(1));
    EXPECT_EQ(root->getFrame(base::Value("p1"), true), nullptr);
    // Only p0 and p1 exist so far; p2 is made when it is needed.
    EXPECT_EQ(root->allFrames().size(), 2u);

    // Without an index nothing moves; page 2 reports and wraps its preload to page 0.
    root->setFrameGroupIndex(callFrom(recorder, { { "name", "group" } }));
    EXPECT_EQ(recorder->answers().size(), 1u);
    root->setFrameGroupIndex(callFrom(recorder, { { "name", "group" }, { "index", 2 } }));
    ASSERT_EQ(recorder->answers().size(), 2u);
    EXPECT_EQ(recorder->returns()[1], base::Value({ { "index", 2 }, { "name", "p2" } }));

    // A frame of the group is left alone by closeFrame; setFrameGroupAttr from it reaches its group.
    auto member = group->getFrameAtIndex(2);
    root->closeFrame(callFrom(member, base::Value::object()));
    EXPECT_FALSE(member->haveDispose());
    // The call names no group, so the calling frame decides which one is meant. Its rect holds
    // only "h", which is enough to change the height from 300 to 200.
    root->setFrameGroupAttr(callFrom(member, { { "hidden", true }, { "rect", { { "h", 200 } } } }));
    EXPECT_TRUE(group->isHidden());
    window->layoutIfNeeded();
    EXPECT_EQ(group->frame().height(), 200);
    // Still the colour from the opening call, split into 0x33, 0x66 and 0x99 over 255, since the
    // attribute call did not mention it.
    EXPECT_EQ(group->backgroundColor(), ui::Color(0x33 / 255.0, 0x66 / 255.0, 0x99 / 255.0));

    // Opening it again only shows it.
    root->openFrameGroup(callFrom(recorder, { { "name", "group" }, { "frames", base::Value::array() } }));
    EXPECT_FALSE(group->isHidden());
    // The second opening passed an empty list of frames, yet the three pages remain: an existing
    // group is not rebuilt.
    EXPECT_EQ(group->pageCount(), 3u);

    root->closeFrameGroup(callFrom(recorder, { { "name", "group" } }));
    EXPECT_TRUE(root->frameGroupDict().empty());
    EXPECT_EQ(group->superview(), nullptr);
    // Closing the group ends its pages too, even the one that closeFrame had left alone.
    EXPECT_TRUE(member->haveDispose());
}

// Offsets are set by hand and passed to handleScroll, so the choice of page is tested without a
// gesture. With a width of 375, an offset of 183.75 stays on page 0 and 187.5 moves on to page 1.
TEST_F(FramesTest, DragJustUnderHalfStaysHalfMovesOn)
{
    base::Value frames = base::Value::array();
    for (int i = 0; i < 3; ++i)
        frames.push_back(
            { { "name", "p" + std::to_string(i) }, { "url", "page" + std::to_string(i) + ".html" } });
    root->openFrameGroup(callFrom(recorder, { { "name", "g" }, { "frames", frames } }));
    auto group = root->frameGroupDict().at("g");
    // The group gets its size from layout. With a width of 0 both offsets below would be 0 and the
    // test would prove nothing.
    window->layoutIfNeeded();
    double width = group->bounds().width();
    ASSERT_GT(width, 0);
    auto scroll = group->scrollView();
    // Opening the group has already reported page 0, and only the reports of the drag are to be
    // counted.
    recorder->answers().clear();
    scroll->setContentOffset(ui::Point(width * 0.49, 0));
    group->handleScroll(*scroll);
    EXPECT_EQ(group->currentIndex(), 0u);
    EXPECT_TRUE(recorder->answers().empty());
    scroll->setContentOffset(ui::Point(width * 0.5, 0));
    group->handleScroll(*scroll);
    EXPECT_EQ(group->currentIndex(), 1u);
    ASSERT_EQ(recorder->answers().size(), 1u);
    EXPECT_EQ(recorder->returns()[0], base::Value({ { "index", 1 }, { "name", "p1" } }));
}

// Embedded frames and groups are registered with root like opened ones, but the frame comes back
// without a superview, and both have their layout constraints disabled.
TEST_F(FramesTest, EmbeddedFramesAndGroupsOfNativePages)
{
    EXPECT_EQ(root->embeddedFrameWithAttribute(base::Value::object(), std::nullopt), nullptr);
    auto embedded
        = root->embeddedFrameWithAttribute({ { "name", "e" }, { "url", "frame.html" } }, std::nullopt);
    ASSERT_NE(embedded, nullptr);
    // The name alone identifies the frame: asking again, even without a url, returns the existing
    // one.
    EXPECT_EQ(root->embeddedFrameWithAttribute({ { "name", "e" } }, std::nullopt), embedded);
    EXPECT_EQ(embedded->viewType(), XQPageKind::Frame);
    EXPECT_TRUE(XQViewLayout::xq_constraintDisabled(*embedded));
    EXPECT_EQ(embedded->superview(), nullptr);
    root->removeFrame(embedded);
    EXPECT_EQ(root->getFrame(base::Value("e")), nullptr);
    EXPECT_TRUE(embedded->haveDispose());

    auto first = root->embeddedFrameGroupWithBaseUrl(pageURL("index.html"));
    auto second = root->embeddedFrameGroupWithBaseUrl(std::nullopt);
    // Neither call gives a name, and groups are kept by name, so each must get one of its own;
    // equal names would leave a single entry where two are expected below.
    EXPECT_NE(first->name(), second->name());
    EXPECT_EQ(first->openBaseUrl(), pageURL("index.html"));
    EXPECT_TRUE(XQViewLayout::xq_constraintDisabled(*first));
    EXPECT_EQ(root->frameGroupDict().size(), 2u);
    root->removeFrameGroup(first);
    EXPECT_EQ(root->frameGroupDict().size(), 1u);
}
