// The "frame" and "frame-group" elements of a native page shown in a real window: the window's
// own frames and frame groups, WebKit pages answering the bridge.

#include "native/components/basic/QNTFrameComponent.h"
#include "native/components/basic/QNTFrameGroupComponent.h"
#include "tests/native/components/basic/periphery/NativeWindowPageTest.h"

#include "XQEngine/bridge/KIVWebView.h"
#include "XQEngine/widget/XQWidget.h"
#include "XQEngine/windows/XQFrameGroupView.h"
#include "XQEngine/windows/XQWebViewController.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTPageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TouchScript.h"
#include "platform/ui/Window.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/WidgetFiles.h"

#include <gtest/gtest.h>

namespace {

// A frame page that asks the bridge, once it is ready, for its window and frame names and for a
// preference it set itself, and keeps what came back in `answers`.
constexpr const char* bridgePage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>Bridge</title>
<script>
window.answers = [];
window.kivready = function () {
  answers.push(['names', kiv.winName, kiv.frameName]);
  kiv.setPrefs({ key: 'frame.k', value: 'from ' + kiv.frameName, sync: true });
  kiv.getPrefs({ key: 'frame.k' }, function (ret, err) { answers.push(['prefs', ret, err === undefined]); });
};
</script></head><body>bridge</body></html>)";

class FrameTest : public xqtest::NativeWindowPageTest {
protected:
    std::shared_ptr<QNTFrameComponent> frameComponent(const std::string& id) const
    {
        return std::dynamic_pointer_cast<QNTFrameComponent>(component(id));
    }
    std::shared_ptr<QNTFrameGroupComponent> groupComponent(const std::string& id) const
    {
        return std::dynamic_pointer_cast<QNTFrameGroupComponent>(component(id));
    }
    std::string title(XQWebView& page) { return evaluate(page, "document.title").get<std::string>(); }
    bool shows(XQWebView& page, const std::string& expected)
    {
        return until([&] { return page.loadFinished() && evaluate(page, "document.title") == expected; });
    }
};

} // namespace

TEST_F(FrameTest, AFrameIsAFrameOfTheWindowThatLoadsItsPageAndAnswersItsBridgeCalls)
{
    writePage("bridge.html", bridgePage);
    openNativePage("els.top = document.createElement('view', { style: 'height: 100px' });\n"
                   "els.f = document.createElement('frame', { id: 'f', name: 'f1', url: 'bridge.html',"
                   " style: 'height: 200px; padding: 10px' });\n"
                   "body.appendChild(els.top); body.appendChild(els.f);");
    auto element = frameComponent("f");
    ASSERT_TRUE(element);
    auto frame = element->webView();
    ASSERT_TRUE(frame) << "a named frame gets a frame of the window";
    EXPECT_EQ(root->getFrame(base::Value("f1"), true), frame) << "the window keeps it under its name";
    EXPECT_EQ(frame->viewType(), XQPageKind::Frame);
    EXPECT_TRUE(std::dynamic_pointer_cast<KIVWebView>(frame));
    // Placed by the layout at the element's content rectangle, inside the element.
    EXPECT_EQ(frame->superview(), element->view());
    EXPECT_EQ(element->view()->frame(), ui::Rect(0, 100, 375, 200));
    EXPECT_EQ(frame->frame(), ui::Rect(10, 10, 355, 180));
    EXPECT_TRUE(element->didLoad()) << "the first layout starts the load";

    // Its page is the widget's page, resolved against the native page, and its bridge answers.
    ASSERT_TRUE(shows(*frame, "Bridge"));
    ASSERT_TRUE(frame->url() && frame->url()->ends_with("/bridge.html")) << frame->url().value_or("none");
    ASSERT_TRUE(until([&] { return evaluate(*frame, "answers.length") == base::Value(2); }))
        << evaluate(*frame, "JSON.stringify(answers)").dump();
    base::Value answers = base::Value::parse(evaluate(*frame, "JSON.stringify(answers)").get<std::string>());
    EXPECT_EQ(answers[0], base::Value::parse(R"(["names", "root", "f1"])"));
    EXPECT_EQ(answers[1][0], "prefs");
    EXPECT_NE(answers[1][1].dump().find("from f1"), std::string::npos) << answers[1].dump();
    EXPECT_EQ(answers[1][2], true);

    // A new address loads the new page; "rect" is never the frame's: the layout places it.
    eval("els.f.setAttributes({ url: 'second.html', rect: { x: 50, y: 50, w: 10, h: 10 } })");
    ASSERT_TRUE(shows(*frame, "Second"));
    frame->superview()->layoutIfNeeded();
    EXPECT_EQ(frame->frame(), ui::Rect(10, 10, 355, 180));

    // Addresses go through the engine's confinement: a file outside the widget is not taken, so
    // the frame loads what it had.
    for (const char* refused : { "../../../../../../etc/passwd", "file:///etc/passwd" }) {
        SCOPED_TRACE(refused);
        eval(std::string("els.f.setAttribute('url', '") + refused + "')");
        ASSERT_TRUE(shows(*frame, "Second"));
        EXPECT_EQ(frame->url()->find("passwd"), std::string::npos) << *frame->url();
    }

    // Destroying the element has the window remove its frame.
    eval("els.f.destroy()");
    EXPECT_EQ(root->getFrame(base::Value("f1"), true), nullptr);
    EXPECT_EQ(frame->superview(), nullptr);
    EXPECT_FALSE(element->webView());
}

// The widget's access list decides for a frame of a native page as for any page: a page from a host
// it names answers its bridge calls, one from another host gets no answer.
TEST_F(FrameTest, AFramesBridgeCallsAnswerOnlyForAddressesTheAccessListAllows)
{
    xqtest::HttpTestServer server;
    ASSERT_TRUE(server.isListening());
    server.serve("/bridge.html", xqtest::HttpTestServer::Response::text(200, bridgePage, "text/html"));
    ASSERT_TRUE(xqtest::writeFiles(folder.path(),
        { { "config.xml",
            xqtest::widgetConfigXML("A0000000000077", "Windows",
                "<access origin=\"local\"/>\n<access origin=\"http://localhost\"/>") } }));
    widget = XQWidget::widgetWithPath(folder.path());
    ASSERT_TRUE(widget);
    openNativePage("body.appendChild(document.createElement('frame', { id: 'a', name: 'allowed', url: '"
        + server.url("/bridge.html", "localhost") + "', style: 'height: 200px' }));\n"
        + "body.appendChild(document.createElement('frame', { id: 'r', name: 'refused', url: '"
        + server.url("/bridge.html") + "', style: 'height: 200px' }));");
    auto allowed = frameComponent("a")->webView();
    auto refused = frameComponent("r")->webView();
    ASSERT_TRUE(allowed && refused);
    ASSERT_TRUE(shows(*allowed, "Bridge"));
    ASSERT_TRUE(shows(*refused, "Bridge"));
    ASSERT_TRUE(until([&] { return evaluate(*allowed, "answers.length") == base::Value(2); }))
        << evaluate(*allowed, "JSON.stringify(answers)").dump();
    // The refused page's script ran and asked; its bridge call got no answer.
    ASSERT_TRUE(until([&] { return evaluate(*refused, "answers.length") == base::Value(1); }));
    xqtest::runFor(0.5);
    base::Value answers
        = base::Value::parse(evaluate(*refused, "JSON.stringify(answers)").get<std::string>());
    ASSERT_EQ(answers.size(), 1u) << answers.dump();
    EXPECT_EQ(answers[0][0], "names");
}

TEST_F(FrameTest, ANameTheWindowHasTakesOverItsFrameAndNoNameGivesNoFrame)
{
    openNativePage("");
    root->openFrame(
        windowtest::callFrom(root->webView(), { { "name", "shared" }, { "url", pageURL("frame.html") } }));
    auto opened = root->getFrame(base::Value("shared"), true);
    ASSERT_TRUE(opened);
    ASSERT_TRUE(shows(*opened, "Frame"));
    std::size_t frames = root->frameDict().size();

    // An address set before the element's first layout only sets the frame up; that layout loads it.
    eval("els.s = document.createElement('frame', { id: 's', name: 'shared', style: 'height: 150px' });\n"
         "els.s.setAttribute('url', 'page1.html');\n"
         "els.n = document.createElement('frame', { id: 'n', url: 'page2.html', style: 'height: 150px' });\n"
         "els.body.appendChild(els.s); els.body.appendChild(els.n);");
    auto shared = frameComponent("s");
    auto nameless = frameComponent("n");
    ASSERT_TRUE(shared && nameless);
    EXPECT_EQ(shared->webView(), opened) << "the window's frame of that name is taken over";
    EXPECT_FALSE(shared->didLoad());
    ASSERT_TRUE(until([&] { return shared->didLoad(); }));
    ASSERT_TRUE(shows(*opened, "Page 1"));
    EXPECT_EQ(opened->superview(), shared->view());

    EXPECT_FALSE(nameless->webView());
    EXPECT_FALSE(nameless->contentView());
    EXPECT_EQ(root->frameDict().size(), frames) << "a frame without a name makes no frame";
    // A name that comes later gets the frame then (see below).
    eval("els.n.setAttribute('name', 'late'); els.n.setAttribute('url', 'page0.html')");
    ASSERT_TRUE(until([&] { return nameless->didLoad(); }));
    EXPECT_EQ(root->getFrame(base::Value("late"), true), nameless->webView());
    ASSERT_TRUE(shows(*nameless->webView(), "Page 0"));
}

// A frame element whose "name" comes after its view loaded (after contentLoaded, alone or with its
// style, or on an element appended to the loaded page) gets its frame then: placed at its content
// rectangle, kept by the window under that name, loading the element's address once it is laid
// out, as an element named from the start.
TEST_F(FrameTest, ANameGivenAfterTheViewLoadedGetsTheFrameThen)
{
    struct LateNameCase {
        const char* what;
        const char* build; // before contentLoaded
        const char* later; // after it
    };
    const LateNameCase cases[] = {
        { "named at creation",
            "els.f = document.createElement('frame', { id: 'f', name: 'named', url: 'page1.html',"
            " style: 'height: 150px; padding: 5px' }); body.appendChild(els.f);",
            "" },
        { "the name alone later",
            "els.f = document.createElement('frame', { id: 'f', url: 'page1.html',"
            " style: 'height: 150px; padding: 5px' }); body.appendChild(els.f);",
            "els.f.setAttribute('name', 'named');" },
        { "the name and the style later",
            "els.f = document.createElement('frame', { id: 'f' }); body.appendChild(els.f);",
            "els.f.setAttributes({ name: 'named', url: 'page1.html', style: 'height: 150px; padding: 5px' "
            "});" },
        { "appended to the loaded page, named then", "",
            "els.f = document.createElement('frame', { id: 'f', url: 'page1.html',"
            " style: 'height: 150px; padding: 5px' }); els.body.appendChild(els.f);"
            " els.f.setAttribute('name', 'named');" },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        openNativePage(entry.build);
        if (*entry.later)
            eval(std::string("void function () {") + entry.later + "}()");
        auto element = frameComponent("f");
        ASSERT_TRUE(element);
        ASSERT_TRUE(until([&] { return element->didLoad(); })) << "the layout starts the load";
        auto frame = element->webView();
        ASSERT_TRUE(frame);
        EXPECT_EQ(root->getFrame(base::Value("named"), true), frame);
        EXPECT_EQ(frame->superview(), element->view());
        EXPECT_EQ(element->view()->frame(), ui::Rect(0, 0, 375, 150));
        EXPECT_EQ(frame->frame(), ui::Rect(5, 5, 365, 140));
        ASSERT_TRUE(shows(*frame, "Page 1"));
        eval("els.f.destroy()");
        EXPECT_EQ(root->getFrame(base::Value("named"), true), nullptr);
    }
}

TEST_F(FrameTest, AFrameGroupPagesItsFramesWithTheWindowsBehaviour)
{
    openNativePage("els.g = watch(document.createElement('frame-group', { id: 'g', index: '1', scrollEnabled:"
                   " 'false', style: 'height: 300px' }), ['change']);\n"
                   "body.appendChild(els.g);\n"
                   "els.frames = [{ name: 'p0', url: 'page0.html' }, { name: 'p1', url: 'page1.html' },"
                   " { url: 'page2.html' }];\n"
                   "els.g.call('load', { frames: els.frames });");
    auto element = groupComponent("g");
    ASSERT_TRUE(element);
    auto group = element->frameGroup();
    ASSERT_TRUE(group);
    ASSERT_EQ(root->frameGroupDict().size(), 1u) << "the window keeps the group";
    EXPECT_EQ(root->frameGroupDict().begin()->second, group);
    EXPECT_EQ(group->superview(), element->view());
    EXPECT_EQ(group->frame(), ui::Rect(0, 0, 375, 300));
    EXPECT_FALSE(group->scrollEnabled());

    // "load" starts at "index" and reports the frame shown; the group's frames are its own.
    EXPECT_EQ(events(), R"([["g","change",{"index":1,"name":"p1"}]])");
    EXPECT_EQ(group->currentIndex(), 1u);
    auto second = group->getFrameAtIndex(1);
    ASSERT_TRUE(second);
    ASSERT_TRUE(shows(*second, "Page 1"));
    EXPECT_EQ(root->getFrame(base::Value("p1"), true), nullptr);
    EXPECT_EQ(root->getFrame(base::Value("p1"), false), second);

    // Without "scroll" it jumps and reports at once; a record without a name reports none.
    clearEvents();
    eval("els.g.call('setIndex', { index: 2 })");
    EXPECT_EQ(events(), R"([["g","change",{"index":2}]])");
    EXPECT_EQ(group->scrollView()->contentOffset().x, 750);

    // With "scroll" it scrolls and reports when the scrolling ends.
    clearEvents();
    eval("els.g.call('setIndex', { index: 0, scroll: true })");
    EXPECT_EQ(events(), "[]");
    ASSERT_TRUE(until([&] { return events() != "[]"; }));
    EXPECT_EQ(events(), R"([["g","change",{"index":0,"name":"p0"}]])");
    EXPECT_EQ(group->scrollView()->contentOffset().x, 0);

    // The current index with a new address loads it in place, without a change.
    clearEvents();
    eval("els.g.call('setIndex', { index: 0, url: 'second.html' })");
    ASSERT_TRUE(shows(*group->getFrameAtIndex(0), "Second"));
    // Out of range, or without an index: nothing.
    eval("els.g.call('setIndex', { index: 3 }); els.g.call('setIndex', { index: -1 });"
         " els.g.call('setIndex', {}); els.g.call('load', { frames: 'none' }); els.g.call('load')");
    EXPECT_EQ(events(), "[]");
    EXPECT_EQ(group->currentIndex(), 0u);
    EXPECT_EQ(group->pageCount(), 3u);
    // A callback hears once whether the call was taken.
    eval("window.answers = []; function record(ret, err) { answers.push([ret, err]); }"
         " els.g.call('setIndex', { index: 0 }, record); els.g.call('setIndex', { index: 9 }, record);"
         " els.g.call('load', {}, record)");
    EXPECT_EQ(eval("JSON.stringify(answers)").get<std::string>(),
        R"([[{},null],[null,{"code":-1,"msg":"param error"}],[null,{"code":-1,"msg":"param error"}]])");
    // An index of any size past the frames is refused, each call answered once; so are
    // preloads and start indexes of any size taken without harm.
    eval("answers = []; [NaN, Infinity, -Infinity, -1, 1e39, 1e300, '1e19', '1e999'].forEach(function (n) {"
         " els.g.call('setIndex', { index: n }, record); });"
         " [NaN, -1, 1e39, 1e300, '1e19'].forEach(function (n) { els.g.setAttribute('preload', n); });");
    EXPECT_EQ(eval("answers.length"), 8);
    EXPECT_EQ(eval("answers.filter(function (a) { return a[1] && a[1].code === -1; }).length"), 8);
    EXPECT_EQ(group->currentIndex(), 0u);
    EXPECT_EQ(group->preload(), 3) << "a preload is lowered to the frames the group holds";
    eval("els.g.setAttribute('preload', 0)");

    // A swipe pages the group once the user may swipe.
    eval("els.g.setAttribute('scrollEnabled', 'true')");
    EXPECT_TRUE(group->scrollEnabled());
    ui::TouchScript(window)
        .drag(ui::TouchScript::pointIn(*group, { 300, 150 }), ui::TouchScript::pointIn(*group, { 20, 150 }),
            0.3)
        .wait(1.0);
    ASSERT_TRUE(until([&] { return events() != "[]"; }));
    EXPECT_EQ(events(), R"([["g","change",{"index":1,"name":"p1"}]])");

    // "index" does not move a group that shows frames; the next "load" starts there.
    clearEvents();
    eval("els.g.setAttribute('index', '2')");
    frame();
    EXPECT_EQ(events(), "[]");
    EXPECT_EQ(group->scrollView()->contentOffset().x, 375);
    auto earlier = group->getFrameAtIndex(0);
    ASSERT_TRUE(earlier);
    eval("els.g.setAttribute('preload', '1'); els.g.call('load', { frames: els.frames })");
    EXPECT_EQ(events(), R"([["g","change",{"index":2}]])");
    EXPECT_EQ(group->scrollView()->contentOffset().x, 750);
    // The frames were made again, with the one after the current one (wrapping round) preloaded.
    EXPECT_EQ(group->frameDict().size(), 2u);
    ASSERT_TRUE(group->getFrameAtIndex(0));
    EXPECT_NE(group->getFrameAtIndex(0), earlier);

    // Destroying the element has the window remove the group with its frames.
    auto shown = group->getFrameAtIndex(2);
    ASSERT_TRUE(shown);
    eval("els.g.destroy()");
    EXPECT_TRUE(root->frameGroupDict().empty());
    EXPECT_TRUE(group->isDisposed());
    EXPECT_TRUE(group->frameDict().empty());
    EXPECT_EQ(group->superview(), nullptr);
    EXPECT_FALSE(element->frameGroup());
}

TEST_F(FrameTest, ElementsAndPagesThatGoTakeTheirFramesAndGroupsWithThem)
{
    openNativePage("");
    std::size_t frames = root->frameDict().size();
    std::size_t groups = root->frameGroupDict().size();
    for (int round = 0; round < 3; ++round) {
        eval("els.f = document.createElement('frame', { name: 'loop', url: 'page1.html',"
             " style: 'height: 100px' });"
             " els.g = document.createElement('frame-group', { style: 'height: 100px' });"
             " els.body.appendChild(els.f); els.body.appendChild(els.g);"
             " els.g.call('load', { frames: [{ name: 'in', url: 'page0.html' }] });");
        EXPECT_EQ(root->frameDict().size(), frames + 1);
        EXPECT_EQ(root->frameGroupDict().size(), groups + 1);
        eval("els.f.destroy(); els.g.destroy()");
        EXPECT_EQ(root->frameDict().size(), frames);
        EXPECT_EQ(root->frameGroupDict().size(), groups);
    }

    // The page reloads with a frame and a group in it: the old page's go.
    eval("els.f = document.createElement('frame', { name: 'kept', url: 'page1.html',"
         " style: 'height: 100px' });"
         " els.g = document.createElement('frame-group', { id: 'g', style: 'height: 100px' });"
         " els.body.appendChild(els.f); els.body.appendChild(els.g);"
         " els.g.call('load', { frames: [{ name: 'in', url: 'page0.html' }] });");
    auto group = groupComponent("g") ? groupComponent("g")->frameGroup() : nullptr;
    EXPECT_EQ(root->frameDict().size(), frames + 1);
    ASSERT_TRUE(native());
    root->webView()->reload();
    ASSERT_TRUE(until([&] {
        auto now = native();
        return now && now->loadFinished() && now->componentManager()->rootComponent()
            && now->componentManager()->rootComponent()->frameDidCalculate() && !component("g");
    }));
    EXPECT_EQ(root->frameDict().size(), frames);
    EXPECT_EQ(root->frameGroupDict().size(), groups);
    ASSERT_TRUE(group);
    EXPECT_TRUE(group->isDisposed());
}
