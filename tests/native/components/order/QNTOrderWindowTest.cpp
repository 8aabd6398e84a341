// The components that live on the engine's windows (frame, frame-group, a module's tag) reach the
// same page in every order of the page's calls: each order is played in a window of its own whose
// page is the native page, and its frames are WebKit pages.

#include "tests/native/components/basic/periphery/NativeWindowPageTest.h"
#include "tests/native/components/order/OrderPageTest.h"

#include "XQEngine/bridge/XQModule.h"
#include "XQEngine/bridge/XQModuleComponentSupport.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/bridge/XQWKWebView.h"
#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/foundation/XQColor.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/windows/XQWebViewController.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTPageView.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// A module that is an element: its view takes the colour of "shade" and the size its element
// gives it; "shade" asks for the colour it shows, "pulse" fires "pulsed" on the element.
class ShadeTagModule : public XQModule, public XQModuleComponentSupport {
public:
    using Context = std::shared_ptr<XQModuleMethodContext>;

    std::shared_ptr<ui::View> loadViewWithAttribute(const base::Value& attributes) override
    {
        m_view = ui::View::create();
        applyShade(attributes);
        return m_view;
    }
    void setAttribute(const base::Value& changed) override { applyShade(changed); }
    void onResize(const ui::Size& size) override { m_size = size; }

    void jsmethod_shade(const Context& context)
    {
        context->callbackWithRet(
            base::Value { { "shade", m_shade }, { "width", m_size.width }, { "height", m_size.height } },
            std::nullopt, true);
    }
    void jsmethod_pulse(const Context& context)
    {
        if (auto element = component())
            element->fireEvent("pulsed", std::optional<base::Value>(context->param()));
        context->callbackWithRet(base::Value { { "pulsed", true } }, std::nullopt, true);
    }

private:
    void applyShade(const base::Value& attributes)
    {
        auto shade = stringValueForKey(attributes, "shade");
        if (!shade || !m_view)
            return;
        m_shade = *shade;
        m_view->setBackgroundColor(XQColor::colorFromNSString(*shade).value_or(ui::Color::clear()));
    }

    std::shared_ptr<ui::View> m_view;
    std::string m_shade;
    ui::Size m_size;
};

} // namespace

XQ_REGISTER_CLASS(ShadeTagModule, XQModule)
{
    cls.instanceMethod("jsmethod_shade:", &ShadeTagModule::jsmethod_shade);
    cls.instanceMethod("jsmethod_pulse:", &ShadeTagModule::jsmethod_pulse);
}

QNT_REGISTER_COMPONENT("order-shade-module", ShadeTagModule);

namespace {

// The pages the frames show: each says its name in its title.
const char* const windowOrderPages[] = { "one", "two", "three", "zero" };

class WindowOrderTest : public xqtest::NativeWindowPageTest {
protected:
    void SetUp() override
    {
        NativeWindowPageTest::SetUp();
        if (IsSkipped())
            return;
        for (const char* name : windowOrderPages) {
            writePage(std::string(name) + ".html",
                std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>") + name
                    + "</title></head><body style=\"background: #88aacc\">" + name + "</body></html>");
        }
    }

    // The snapshot of the scenario played in `order`, in a window of its own.
    xqtest::OrderSnapshot play(const xqtest::OrderScenario& scenario, xqtest::PageCallOrder order)
    {
        xqtest::startOnTheFrameGrid(clock);
        std::string page = "order" + std::to_string(++m_played) + ".qnt";
        writePage(page, xqtest::OrderPageTest::pageScript(scenario, order));
        root = makeWindow("root", { { "name", "root" }, { "url", pageURL(page) } }, 0);
        root->startLoadWithCompletion([](bool, const auto&) {});
        showRoot(root);
        EXPECT_TRUE(until([&] {
            auto shown = native();
            return shown && shown->loadFinished() && shown->componentManager()->rootComponent()
                && shown->componentManager()->rootComponent()->frameDidCalculate();
        })) << "the native page loads in the window";
        framesSettle();
        eval("events = []");
        if (!scenario.script.empty())
            eval("(function () { var el = els.c;\n" + scenario.script + "\n})()");
        frame();
        clock.advance(scenario.settle);
        framesSettle();

        xqtest::OrderSnapshot snapshot;
        if (auto body = native()->componentManager()->rootComponent())
            snapshot.tree = xqtest::OrderPageTest::describeComponent(*body, 0);
        snapshot.views = xqtest::OrderPageTest::describeView(*window, 0) + describeFrames();
        snapshot.events = eval(xqtest::orderEventsScript).get<std::string>();
        // A method that waited for the element's module is answered after its call returned, on
        // the turn after the load; made once the module is there, before: the return values come
        // first here, so that the answers compare.
        snapshot.answers
            = eval("JSON.stringify(answers.filter(function (a) { return a[0] === 'returned'; })"
                   ".concat(answers.filter(function (a) { return a[0] !== 'returned'; })), null, 1)")
                  .get<std::string>();
        if (std::getenv("XQ_ORDER_DUMP"))
            std::printf("== %s, %s\n%s\n%s\n%s\n%s\n", scenario.tag.c_str(), xqtest::orderName(order),
                snapshot.tree.c_str(), snapshot.views.c_str(), snapshot.events.c_str(),
                snapshot.answers.c_str());
        return snapshot;
    }

    void expectOrdersAgree(const xqtest::OrderScenario& scenario, const std::string& look = {})
    {
        xqtest::OrderSnapshot canonical = play(scenario, xqtest::PageCallOrder::Canonical);
        if (!look.empty()) {
            const char* keep = std::getenv("XQ_ORDER_LOOK");
            std::string path = keep ? std::string(keep) + "/" + look + ".png" : folder.file(look + ".png");
            // A fresh picture of each frame's page, which the renderer then draws.
            size_t pending = 0;
            for (const auto& page : pagesOfFrames()) {
                if (!page->wkWebView())
                    continue;
                ++pending;
                page->wkWebView()->takeSnapshot([&pending](std::shared_ptr<ui::Image>) { --pending; });
            }
            EXPECT_TRUE(until([&] { return pending == 0; }));
            ui::Renderer::writePNG(*window, path, 1);
            std::printf(
                "order suite: the canonical %s page is drawn in %s\n", scenario.tag.c_str(), path.c_str());
        }
        for (xqtest::PageCallOrder order : xqtest::permutedOrders()) {
            if (scenario.earlierAttributes.empty()
                && (order == xqtest::PageCallOrder::AttributesReplacedBeforeLoad
                    || order == xqtest::PageCallOrder::AttributesReplacedAfterLoad))
                continue;
            SCOPED_TRACE(scenario.tag + ", " + xqtest::orderName(order));
            xqtest::OrderSnapshot other = play(scenario, order);
            xqtest::expectSnapshotsAgree(canonical, other);
        }
    }

private:
    // The web pages of the native page's frames, as the page tree holds them.
    std::vector<std::shared_ptr<XQWebView>> pagesOfFrames()
    {
        std::vector<std::shared_ptr<XQWebView>> pages;
        std::function<void(const std::shared_ptr<ui::View>&)> walk
            = [&](const std::shared_ptr<ui::View>& view) {
                  if (auto page = std::dynamic_pointer_cast<XQWebView>(view); page && page != root->webView())
                      pages.push_back(page);
                  for (const auto& child : view->subviews())
                      walk(child);
              };
        if (auto shown = native())
            walk(shown->pageView());
        return pages;
    }

    // Display frames until every frame that has an address has loaded it.
    void framesSettle()
    {
        EXPECT_TRUE(until([&] {
            for (const auto& page : pagesOfFrames()) {
                if (page->url() && !page->loadFinished())
                    return false;
            }
            return true;
        })) << "the frames load";
        frame();
    }

    // What each frame shows: the page's name of the window, its address in the widget and its
    // title.
    std::string describeFrames()
    {
        std::string lines;
        for (const auto& page : pagesOfFrames()) {
            std::string address = page->url().value_or("none");
            address = address.substr(address.find_last_of('/') + 1);
            std::string title
                = page->loadFinished() ? evaluate(*page, "document.title").get<std::string>() : "";
            lines += "frame " + (page->viewName().empty() ? std::string("-") : page->viewName()) + " "
                + address + " \"" + title + "\"\n";
        }
        return lines;
    }

    int m_played = 0;
};

} // namespace

TEST_F(WindowOrderTest, AFrameOfTheWindow)
{
    xqtest::OrderScenario scenario;
    scenario.tag = "frame";
    scenario.attributes = "{ name: 'f1', url: 'one.html', style: 'height: 200px; padding: 10px' }";
    scenario.earlierAttributes = "{ name: 'f1', url: 'zero.html' }";
    scenario.host = "body.appendChild(make('view', { id: 'top', style: 'height: 100px' }));";
    scenario.script = "el.setAttribute('url', 'two.html');";
    expectOrdersAgree(scenario, "frame");
}

TEST_F(WindowOrderTest, AFrameGroupLoadedByItsMethod)
{
    xqtest::OrderScenario scenario;
    scenario.tag = "frame-group";
    scenario.attributes = "{ index: '1', preload: '1', scrollEnabled: 'false', style: 'height: 300px' }";
    scenario.earlierAttributes = "{ index: '0', preload: '0' }";
    scenario.method = "load";
    scenario.params = "{ frames: [{ name: 'g0', url: 'one.html' }, { name: 'g1', url: 'two.html' },"
                      " { name: 'g2', url: 'three.html' }] }";
    scenario.listen = { "change" };
    scenario.script = "el.call('setIndex', { index: 2 });";
    expectOrdersAgree(scenario, "frame-group");
}

TEST_F(WindowOrderTest, AModulesTag)
{
    xqtest::OrderScenario scenario;
    scenario.tag = "order-shade-module";
    scenario.attributes = "{ shade: '#cc3366', style: 'width: 200px; height: 100px; padding: 10px' }";
    scenario.earlierAttributes = "{ shade: '#33cc66' }";
    scenario.method = "pulse";
    scenario.params = "{ n: 1 }";
    scenario.listen = { "pulsed" };
    scenario.script = "el.call('shade', {}, function (ret) { answer('shade', ret); });";
    expectOrdersAgree(scenario, "module");
}
