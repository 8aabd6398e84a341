// Elements of tags that native modules registered, in a native page of a real window: a module
// of the test that records what its element hands it, one without a view, and the player kit's
// "mo-videzorezerur".

#include "native/components/basic/QNTUIModuleComponent.h"
#include "tests/native/components/basic/periphery/NativeWindowPageTest.h"

#include "XQEngine/bridge/XQModule.h"
#include "XQEngine/bridge/XQModuleComponentSupport.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "modules/media/superplayer/SuperPlayerView.h"
#include "modules/media/superplayer/VLSuperPlayer.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTPageView.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::string>& hookLog()
{
    static std::vector<std::string> log;
    return log;
}

// Records every hook its element calls; "echo" answers its parameter at once, "later" through the
// callback, "fire" fires "ping" on the element with its parameter.
class RecordingTagModule : public XQModule, public XQModuleComponentSupport {
public:
    using Context = std::shared_ptr<XQModuleMethodContext>;

    std::shared_ptr<ui::View> loadViewWithAttribute(const base::Value& attributes) override
    {
        hookLog().push_back("load " + attributes.dump());
        view = ui::View::create();
        return view;
    }
    void setAttribute(const base::Value& changed) override { hookLog().push_back("set " + changed.dump()); }
    void addEvent(const base::Value& event) override { hookLog().push_back("event " + event.dump()); }
    void onResize(const ui::Size& size) override
    {
        char text[64];
        std::snprintf(text, sizeof text, "resize %gx%g", size.width, size.height);
        hookLog().push_back(text);
    }
    void dispose() override { hookLog().push_back("dispose"); }

    base::Value jsmethod_sync_echo(const Context& context) { return context->param(); }
    void jsmethod_later(const Context& context)
    {
        context->callbackWithRet(base::Value { { "got", context->param() } }, std::nullopt, true);
        context->callbackWithRet(base::Value("dropped"), std::nullopt, true);
    }
    void jsmethod_fire(const Context& context)
    {
        if (auto element = component())
            element->fireEvent("ping", std::optional<base::Value>(context->param()));
    }

    std::shared_ptr<ui::View> view;
};

// A module class registered as a tag without a view to show.
class ViewlessTagModule : public XQModule {
public:
    base::Value jsmethod_sync_echo(const std::shared_ptr<XQModuleMethodContext>& context)
    {
        return context->param();
    }
    void jsmethod_later(const std::shared_ptr<XQModuleMethodContext>& context)
    {
        context->callbackWithRet(base::Value("unreachable"), std::nullopt, true);
    }
};

} // namespace

XQ_REGISTER_CLASS(RecordingTagModule, XQModule)
{
    cls.instanceMethod("jsmethod_sync_echo:", &RecordingTagModule::jsmethod_sync_echo);
    cls.instanceMethod("jsmethod_later:", &RecordingTagModule::jsmethod_later);
    cls.instanceMethod("jsmethod_fire:", &RecordingTagModule::jsmethod_fire);
}

XQ_REGISTER_CLASS(ViewlessTagModule, XQModule)
{
    cls.instanceMethod("jsmethod_sync_echo:", &ViewlessTagModule::jsmethod_sync_echo);
    cls.instanceMethod("jsmethod_later:", &ViewlessTagModule::jsmethod_later);
}

QNT_REGISTER_COMPONENT("test-recording-module", RecordingTagModule);
QNT_REGISTER_COMPONENT("test-viewless-module", ViewlessTagModule);

namespace {

class UIModuleTest : public xqtest::NativeWindowPageTest {
protected:
    void SetUp() override
    {
        hookLog().clear();
        NativeWindowPageTest::SetUp();
    }
    std::shared_ptr<QNTUIModuleComponent> element(const std::string& id) const
    {
        return std::dynamic_pointer_cast<QNTUIModuleComponent>(component(id));
    }
    std::vector<std::string> takeLog() { return std::exchange(hookLog(), {}); }
    std::string json(const std::string& script)
    {
        return eval("JSON.stringify(" + script + ")").get<std::string>();
    }
};

} // namespace

TEST_F(UIModuleTest, AModuleTagHostsItsModulesViewAttributesSizeEventsAndMethods)
{
    openNativePage("els.m = document.createElement('test-recording-module', { id: 'm', title: 'first',"
                   " style: 'width: 200px; height: 100px; padding: 10px' });\n"
                   "watch(els.m, ['ping']);\n"
                   "body.appendChild(els.m);");
    auto host = element("m");
    ASSERT_TRUE(host) << "a module's tag is served by the module host";
    auto module = std::dynamic_pointer_cast<RecordingTagModule>(host->module());
    ASSERT_TRUE(module);
    EXPECT_EQ(host->moduleClass(), XQRuntime::getClass("RecordingTagModule"));
    EXPECT_EQ(module->component(), host);
    EXPECT_EQ(module->xqWebView(), std::dynamic_pointer_cast<XQWebViewSupportLayer>(root->webView()))
        << "the module belongs to the page container that shows the native page";
    EXPECT_EQ(module->viewController(), std::static_pointer_cast<XQPageWindow>(root));

    // The first attributes come once, through the view; the listened event; the content size.
    std::vector<std::string> log = takeLog();
    ASSERT_EQ(log.size(), 3u) << testing::PrintToString(log);
    base::Value first = base::Value::parse(log[0].substr(5));
    EXPECT_EQ(log[0].substr(0, 5), "load ");
    EXPECT_EQ(first["title"], "first");
    EXPECT_EQ(first["id"], "m");
    EXPECT_EQ(log[1], R"(event "ping")");
    EXPECT_EQ(log[2], "resize 180x80");
    EXPECT_EQ(host->contentView(), module->view);
    EXPECT_EQ(module->view->superview(), host->view());
    EXPECT_EQ(module->view->frame(), ui::Rect(10, 10, 180, 80));

    // A later change is forwarded alone; a layout that resizes the element resizes the module.
    eval("els.m.setAttribute('title', 'second')");
    EXPECT_EQ(takeLog(), std::vector<std::string> { R"(set {"title":"second"})" });
    eval("els.m.setStyle('width: 300px; height: 100px; padding: 10px')");
    ASSERT_TRUE(until([&] { return hookLog().size() == 2; }));
    EXPECT_EQ(takeLog(),
        (std::vector<std::string> {
            R"(set {"style":"width: 300px; height: 100px; padding: 10px"})", "resize 280x80" }));
    EXPECT_EQ(module->view->frame(), ui::Rect(10, 10, 280, 80));
    // Removing a listener is not forwarded.
    eval("els.m.removeEventListener('ping')");
    eval("els.m.getAttribute('title')");
    EXPECT_TRUE(takeLog().empty());

    // Methods: the module's own, answered once; its events reach the page through the element.
    eval("window.answers = [];"
         "answers.push(['echo', els.m.call('echo', { a: 1 })]);"
         "els.m.call('later', { b: 2 }, function (ret, err) { answers.push(['later', ret, err]); });"
         "watch(els.m, ['ping']); els.m.call('fire', { n: 3 });"
         "var rect = els.m.call('getBoundingClientRect');"
         "answers.push(['rect', rect.x, rect.y, rect.width, rect.height]);"
         "answers.push(['unknown', els.m.call('noSuchMethod', {}) === undefined]);");
    ASSERT_TRUE(until([&] { return eval("answers.length") == base::Value(4); })) << json("answers");
    EXPECT_EQ(json("answers"),
        R"([["echo",{"a":1}],["later",{"got":{"b":2}},null],["rect",0,0,300,100],["unknown",true]])");
    EXPECT_EQ(events(), R"([["m","ping",{"n":3}]])");
    EXPECT_EQ(takeLog(), std::vector<std::string> { R"(event "ping")" }) << "listening again is forwarded";

    // Destroying the element disposes the module and lets it go.
    std::weak_ptr<RecordingTagModule> weakModule = module;
    module.reset();
    eval("els.m.destroy()");
    EXPECT_EQ(takeLog(), std::vector<std::string> { "dispose" });
    EXPECT_FALSE(host->module());
    EXPECT_TRUE(weakModule.expired());
}

// Calls of the module's methods made before the element's view loads (before it is appended, or
// before the page's contentLoaded) wait for the module and reach it in their order, each answered
// once; those still waiting when the element goes, or made on an element of a module without a
// view, are answered once without it.
TEST_F(UIModuleTest, MethodsCalledBeforeTheViewLoadsReachTheModuleInOrder)
{
    openNativePage(
        "window.answers = [];\n"
        "function keep(name) { return function (ret, err) { answers.push([name, ret, err]); }; }\n"
        "els.m = document.createElement('test-recording-module', { id: 'm', style: 'height: 40px' });\n"
        "watch(els.m, ['ping']);\n"
        "els.m.call('later', { n: 1 }, keep('before append'));\n"
        "els.m.call('fire', { n: 2 });\n"
        "body.appendChild(els.m);\n"
        "els.m.call('later', { n: 3 }, keep('before contentLoaded'));\n"
        "els.k = document.createElement('test-recording-module', { id: 'k' });\n"
        "els.k.call('later', { n: 4 }, keep('never loaded'));\n"
        "els.k.destroy();\n"
        "els.v = document.createElement('test-viewless-module', { id: 'v' });\n"
        "els.v.call('later', {}, keep('viewless 1')); els.v.call('later', {}, keep('viewless 2'));\n"
        "body.appendChild(els.v);");
    ASSERT_TRUE(until([&] { return eval("answers.length") == base::Value(5); })) << json("answers");
    EXPECT_EQ(json("answers"),
        R"([["never loaded",{},null],["before append",{"got":{"n":1}},null],)"
        R"(["before contentLoaded",{"got":{"n":3}},null],["viewless 1",{},null],["viewless 2",{},null]])");
    EXPECT_EQ(events(), R"([["m","ping",{"n":2}]])");
    frame();
    EXPECT_EQ(eval("answers.length"), base::Value(5)) << "each answered once";
}

TEST_F(UIModuleTest, AModuleWithoutAViewGivesAnEmptyElement)
{
    openNativePage(
        "els.v = document.createElement('test-viewless-module', { id: 'v', style: 'height: 40px' });\n"
        "body.appendChild(els.v);");
    auto host = element("v");
    ASSERT_TRUE(host);
    EXPECT_FALSE(host->module());
    EXPECT_FALSE(host->contentView());
    EXPECT_EQ(host->view()->frame().size.height, 40);
    // The module's methods reach no module; the element's own still answer.
    EXPECT_EQ(
        json("[els.v.call('echo', { a: 1 }) === undefined, els.v.call('getBoundingClientRect').height]"),
        "[true,40]");
}

TEST_F(UIModuleTest, ThePlayerKitsElementShowsItsPlayerInTheNativePage)
{
    openNativePage("els.v = document.createElement('mo-videzorezerur', { id: 'v', src: 'ignored.mp4',"
                   " style: 'width: 100%; height: 200px' });\n"
                   "body.appendChild(els.v);");
    auto host = element("v");
    ASSERT_TRUE(host);
    auto player = std::dynamic_pointer_cast<VLSuperPlayer>(host->module());
    ASSERT_TRUE(player) << "the player kit's module hosts the element";
    auto render = player->playerRender();
    ASSERT_TRUE(render);
    EXPECT_EQ(host->contentView(), render);
    EXPECT_EQ(render->superview(), host->view());
    EXPECT_EQ(render->frame(), ui::Rect(0, 0, 375, 200));

    // Its methods answer through the element: the player goes into the element's view.
    eval("window.answers = []; els.v.call('initPlayer', {});"
         "els.v.call('getPlayerState', {}, function (ret, err) { answers.push(ret); });");
    ASSERT_TRUE(until([&] { return eval("answers.length") == base::Value(1); }));
    EXPECT_EQ(json("answers[0]"), R"({"state":"stopped"})");
    ASSERT_TRUE(player->playerView());
    EXPECT_TRUE(player->playerView()->isDescendantOf(host->view().get()));

    // It follows the layout.
    eval("els.v.setStyle({ height: '150px' })");
    ASSERT_TRUE(until([&] { return render->frame().size.height == 150; }));
    EXPECT_EQ(render->frame().size.width, 375);

    eval("els.v.destroy()");
    EXPECT_FALSE(host->module());
    EXPECT_FALSE(player->playerView()) << "the element's end closes the player";
    EXPECT_EQ(render->superview(), nullptr);
}
