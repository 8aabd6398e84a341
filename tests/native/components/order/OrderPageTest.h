#pragma once

// The order suite's driver: one scenario of a component (its tag, attributes, child tree, a method
// call, the events a page listens to, what the user or the page then does) written as the .qnt
// page script of each order of the page's calls, rendered, and snapshotted as the page would see
// it: the component tree (types and the attributes the engine holds, the laid-out frames), the
// window's views (kind, frame, hidden, alpha), the rendered pixels, the events the page heard
// (with their details, from the end of the page's build on: the first layout's events reach only
// the listeners added before it) and the method's answers. Every order must give the canonical snapshot.

#include "native/core/QNTComponent.h"
#include "native/core/QNTComponentManager.h"
#include "tests/native/components/ComponentPageTest.h"
#include "tests/support/ViewControllerPageWindow.h"
#include "tests/support/Waiting.h"

#include "platform/base/DisplayLink.h"
#include "platform/base/FileUtils.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TouchScript.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace xqtest {

class OrderPageTest;

// What a page does with one component. The component is made with id "c" (the script's `el`,
// also `els.c`); `children` are statements that build its child tree on `el` with
// `make(tag, attributes)` (which keeps each element as els[id]) before it joins the body.
struct OrderScenario {
    std::string tag;
    // A script object literal: the component's attributes (its id aside).
    std::string attributes = "{}";
    // Other values of some of the attributes (a script object literal, its keys among theirs),
    // given at creation and replaced by the attributes: the replaced orders are played only
    // for a scenario that has them.
    std::string earlierAttributes;
    // Attributes the component reads only as its view loads (a picker's "mode"): given at
    // creation in every order, since a later change is not read.
    std::string loadAttributes = "{}";
    std::string children;
    // Statements that build the rest of the page first (on `body`), and the element the
    // component joins (a script expression; the body by default).
    std::string host;
    std::string parent = "body";
    // The method the page calls on the component (none when empty), with its parameter (a
    // script expression).
    std::string method;
    std::string params = "null";
    // Statements run right after the call, in the same place (`el` in scope).
    std::string then;
    // The events the page listens to on the component; with a listener added during an update
    // the first of them is the one inside whose handler the rest are added.
    std::vector<std::string> listen;
    // Script run before the page starts (style sheets, helpers).
    std::string prelude;
    // The page shown by a window controller (what sheets present over) rather than in a bare
    // window.
    bool hosted = false;
    // Done on each order's fresh page before its script runs (files of the widget).
    std::function<void(OrderPageTest&)> prepare;
    // What happens once the page is built: a script (with `el` in scope), then a native action
    // (touches), then the time that passes.
    std::string script;
    std::function<void(OrderPageTest&)> act;
    double settle = 1;
    // Work the component does off the main thread (a rich text's conversion): the snapshot waits,
    // frame after frame, until this holds.
    std::function<bool(OrderPageTest&)> ready;
};

// The orders of a page's calls. The canonical one: create with the attributes, append, content
// loaded, listen, call.
enum class PageCallOrder {
    Canonical,
    AttributesAfterAppend, // create, append, set the attributes, content loaded, listen, call
    AttributesAfterContentLoaded, // create, append, content loaded, set the attributes, listen, call
    MethodBeforeAppend, // create with the attributes, listen, call, append, content loaded
    MethodBeforeContentLoaded, // create with the attributes, append, listen, call, content loaded
    ListenerBeforeAttributes, // create, listen, set the attributes, append, content loaded, call
    ListenerDuringUpdate, // canonical, the listeners added inside the handler of the first event
    CreatedAfterContentLoaded, // content loaded, then create with the attributes, append, listen, call
    AttributesAfterLateAppend, // content loaded, create, append, set the attributes, listen, call
    // With earlier values (OrderScenario::earlierAttributes) at creation, replaced by the
    // scenario's own ones before the view loads / after it loaded.
    AttributesReplacedBeforeLoad, // create with the earlier ones, listen, set, append, content loaded, call
    AttributesReplacedAfterLoad, // create with the earlier ones, append, content loaded, set, listen, call
};

inline const char* orderName(PageCallOrder order)
{
    switch (order) {
    case PageCallOrder::Canonical:
        return "canonical";
    case PageCallOrder::AttributesAfterAppend:
        return "attributes after append";
    case PageCallOrder::AttributesAfterContentLoaded:
        return "attributes after contentLoaded";
    case PageCallOrder::MethodBeforeAppend:
        return "method before append";
    case PageCallOrder::MethodBeforeContentLoaded:
        return "method before contentLoaded";
    case PageCallOrder::ListenerBeforeAttributes:
        return "listener before the creation-time attributes";
    case PageCallOrder::ListenerDuringUpdate:
        return "listener added during an update";
    case PageCallOrder::CreatedAfterContentLoaded:
        return "created after contentLoaded";
    case PageCallOrder::AttributesAfterLateAppend:
        return "attributes after an append to the loaded page";
    case PageCallOrder::AttributesReplacedBeforeLoad:
        return "earlier attributes replaced before the view loads";
    case PageCallOrder::AttributesReplacedAfterLoad:
        return "earlier attributes replaced after the view loaded";
    }
    return "?";
}

inline const std::vector<PageCallOrder>& permutedOrders()
{
    static const std::vector<PageCallOrder> orders = {
        PageCallOrder::AttributesAfterAppend,
        PageCallOrder::AttributesAfterContentLoaded,
        PageCallOrder::MethodBeforeAppend,
        PageCallOrder::MethodBeforeContentLoaded,
        PageCallOrder::ListenerBeforeAttributes,
        PageCallOrder::ListenerDuringUpdate,
        PageCallOrder::CreatedAfterContentLoaded,
        PageCallOrder::AttributesAfterLateAppend,
        PageCallOrder::AttributesReplacedBeforeLoad,
        PageCallOrder::AttributesReplacedAfterLoad,
    };
    return orders;
}

// The permuted orders but the `known` ones (which a test of their own skips, naming the fault).
inline std::vector<PageCallOrder> ordersBut(std::initializer_list<PageCallOrder> known)
{
    std::vector<PageCallOrder> orders;
    for (PageCallOrder order : permutedOrders()) {
        if (std::find(known.begin(), known.end(), order) == known.end())
            orders.push_back(order);
    }
    return orders;
}

// What the page and its window show after a scenario.
struct OrderSnapshot {
    std::string tree;
    std::string views;
    std::string events;
    std::string answers;
    std::vector<uint8_t> pixels;
};

// The lines of `actual` that differ from `expected`, a few around the first.
inline std::string firstDifference(const std::string& expected, const std::string& actual)
{
    auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    };
    auto a = lines(expected);
    auto b = lines(actual);
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    std::string report = "first difference at line " + std::to_string(at + 1) + "\n";
    for (size_t i = at; i < at + 4; ++i) {
        if (i < a.size())
            report += "  canonical: " + a[i] + "\n";
        if (i < b.size())
            report += "  this order: " + b[i] + "\n";
    }
    return report;
}

// The tree, views, events and answers of an order are the canonical order's.
inline void expectSnapshotsAgree(const OrderSnapshot& canonical, const OrderSnapshot& other)
{
    EXPECT_EQ(other.tree, canonical.tree) << firstDifference(canonical.tree, other.tree);
    EXPECT_EQ(other.views, canonical.views) << firstDifference(canonical.views, other.views);
    EXPECT_EQ(other.events, canonical.events) << firstDifference(canonical.events, other.events);
    EXPECT_EQ(other.answers, canonical.answers) << firstDifference(canonical.answers, other.answers);
}

// The page's events as a text, numbers to a thousandth: an animation's steps carry the last digits
// of the moment its frames came, which no order decides.
inline const char* const orderEventsScript
    = "JSON.stringify(events, function (key, value) {"
      " return typeof value === 'number' ? Math.round(value * 1000) / 1000 : value; }, 1)";

// Each order starts half a frame after a whole second of the loop clock, so that an animation's
// frames fall at the same moments of it in every order and every run (the manual clock starts at
// the real time of the test).
inline void startOnTheFrameGrid(ManualClock& clock)
{
    double now = base::RunLoop::main().now();
    clock.advance(std::ceil(now) - now + 0.5 / base::DisplayLink::framesPerSecond);
}

class OrderPageTest : public ComponentPageTest {
public:
    ~OrderPageTest() override { closeWindow(); }

    // For the scenarios' actions.
    using ComponentPageTest::component;
    using NativePageTest::eval;
    using NativePageTest::frame;
    using NativePageTest::widgetFile;

    std::shared_ptr<ui::Window> m_window;
    std::shared_ptr<ViewControllerPageWindow> m_host;

    // Touches on the component's views.
    void tap(const std::shared_ptr<ui::View>& view)
    {
        ui::TouchScript(m_window).tap(ui::TouchScript::centerOf(*view)).wait(0.5);
        frame();
    }
    void tap(const std::string& id) { tap(component(id)->view()); }

    // The snapshot of the scenario played in `order`, on a page and window of its own.
    OrderSnapshot play(const OrderScenario& scenario, PageCallOrder order)
    {
        closeWindow();
        startOnTheFrameGrid(m_clock);
        makePage();
        m_window = std::make_shared<ui::Window>(ui::Rect(0, 0, 375, 600));
        if (scenario.hosted) {
            m_host = std::make_shared<ViewControllerPageWindow>();
            showPageInWindow(m_host, m_window, m_widget);
        } else {
            m_window->makeKeyAndVisible();
            m_window->addSubview(m_page->pageView());
        }
        if (scenario.prepare)
            scenario.prepare(*this);
        load(pageScript(scenario, order));
        frame();
        // What the component fired while the page was built is heard only where a listener came
        // before it (the canonical order listens after contentLoaded): the events compared are
        // those from here on.
        eval("events = []");
        if (!scenario.script.empty())
            eval("(function () { var el = els.c;\n" + scenario.script + "\n})()");
        frame();
        if (scenario.act)
            scenario.act(*this);
        m_clock.advance(scenario.settle);
        frame();
        if (scenario.ready) {
            EXPECT_TRUE(xqtest::waitFor([&] {
                frame();
                return scenario.ready(*this);
            })) << "the component's own work never ended";
            frame();
        }
        OrderSnapshot snapshot;
        if (auto root = body())
            snapshot.tree = describeComponent(*root, 0);
        snapshot.views = describeView(*m_window, 0);
        snapshot.events = eval(orderEventsScript).get<std::string>();
        snapshot.answers = eval("JSON.stringify(answers, null, 1)").get<std::string>();
        if (auto image = ui::Renderer::render(*m_window, 1))
            snapshot.pixels = image->pngData();
        for (const auto& exception : m_delegate->exceptions)
            snapshot.answers += "\nexception: " + exception;
        m_delegate->exceptions.clear();
        if (std::getenv("XQ_ORDER_DUMP"))
            std::printf("== %s, %s\n%s\n%s\n%s\n%s\n", scenario.tag.c_str(), orderName(order),
                snapshot.tree.c_str(), snapshot.views.c_str(), snapshot.events.c_str(),
                snapshot.answers.c_str());
        return snapshot;
    }

    // Every order of `orders` reaches the canonical snapshot. `look` names a PNG written of the
    // canonical page (in the test's temporary folder, its path printed) to look at.
    void expectOrdersAgree(
        const OrderScenario& scenario, const std::vector<PageCallOrder>& orders, const std::string& look = {})
    {
        OrderSnapshot canonical = play(scenario, PageCallOrder::Canonical);
        if (!look.empty()) {
            const char* keep = std::getenv("XQ_ORDER_LOOK");
            std::string path
                = keep ? std::string(keep) + "/" + look + ".png" : m_directory.file(look + ".png");
            ui::Renderer::writePNG(*m_window, path, 1);
            std::printf(
                "order suite: the canonical %s page is drawn in %s\n", scenario.tag.c_str(), path.c_str());
        }
        for (PageCallOrder order : orders) {
            if (scenario.earlierAttributes.empty()
                && (order == PageCallOrder::AttributesReplacedBeforeLoad
                    || order == PageCallOrder::AttributesReplacedAfterLoad))
                continue;
            SCOPED_TRACE(std::string(scenario.tag) + ", " + orderName(order));
            OrderSnapshot other = play(scenario, order);
            expectSnapshotsAgree(canonical, other);
            if (other.pixels != canonical.pixels) {
                // (XQ_ORDER_LOOK names a folder that outlives the test.)
                const char* keep = std::getenv("XQ_ORDER_LOOK");
                std::string name = scenario.tag + "-" + std::to_string(static_cast<int>(order));
                std::string stem = keep ? std::string(keep) + "/" + name : m_directory.file(name);
                (void)base::FileUtils::writeAtomically(stem + "-canonical.png", canonical.pixels);
                (void)base::FileUtils::writeAtomically(stem + ".png", other.pixels);
                ADD_FAILURE() << "the rendered pages differ: " << stem << "-canonical.png, " << stem
                              << ".png";
            }
        }
    }
    void expectOrdersAgree(const OrderScenario& scenario, const std::string& look = {})
    {
        expectOrdersAgree(scenario, permutedOrders(), look);
    }

private:
    void closeWindow()
    {
        m_page.reset();
        if (m_window)
            m_window->setHidden(true);
        m_window.reset();
        m_host.reset();
        ui::Keyboard::shared().resetForTesting();
    }

public:
    // The page script of a scenario in an order, and the lines a snapshot describes the page by
    // (also for the orders played in the engine's windows).
    static std::string listenNames(const OrderScenario& scenario)
    {
        std::string names = "[";
        for (const auto& name : scenario.listen)
            names += (names.size() > 1 ? ", '" : "'") + name + "'";
        return names + "]";
    }

    static std::string pageScript(const OrderScenario& scenario, PageCallOrder order)
    {
        const std::string names = listenNames(scenario);
        const std::string create = "var el = make('" + scenario.tag + "', Object.assign({ id: 'c' }, "
            + scenario.loadAttributes + "));\n" + scenario.children + "\n";
        const std::string createWithAttributes = "var el = make('" + scenario.tag
            + "', Object.assign({ id: 'c' }, " + scenario.loadAttributes + ", attributes));\n"
            + scenario.children + "\n";
        const std::string setAttributes = "el.setAttributes(attributes);\n";
        const std::string createWithEarlier = "var el = make('" + scenario.tag
            + "', Object.assign({ id: 'c' }, " + scenario.loadAttributes + ", " + scenario.earlierAttributes
            + "));\n" + scenario.children + "\n";
        const std::string append = scenario.parent + ".appendChild(el);\n";
        const std::string loaded = "document.contentLoaded();\n";
        const std::string listen = scenario.listen.empty() ? "" : "watch(el, " + names + ");\n";
        const std::string listenDuring = scenario.listen.empty() ? "" : "watchDuring(el, " + names + ");\n";
        const std::string call = (scenario.method.empty() ? "" : "callMethod(el);\n") + scenario.then + "\n";
        std::string steps;
        switch (order) {
        case PageCallOrder::Canonical:
            steps = createWithAttributes + append + loaded + listen + call;
            break;
        case PageCallOrder::AttributesAfterAppend:
            steps = create + append + setAttributes + loaded + listen + call;
            break;
        case PageCallOrder::AttributesAfterContentLoaded:
            steps = create + append + loaded + setAttributes + listen + call;
            break;
        case PageCallOrder::MethodBeforeAppend:
            steps = createWithAttributes + listen + call + append + loaded;
            break;
        case PageCallOrder::MethodBeforeContentLoaded:
            steps = createWithAttributes + append + listen + call + loaded;
            break;
        case PageCallOrder::ListenerBeforeAttributes:
            steps = create + listen + setAttributes + append + loaded + call;
            break;
        case PageCallOrder::ListenerDuringUpdate:
            steps = createWithAttributes + append + loaded + listenDuring + call;
            break;
        case PageCallOrder::CreatedAfterContentLoaded:
            steps = loaded + createWithAttributes + append + listen + call;
            break;
        case PageCallOrder::AttributesAfterLateAppend:
            steps = loaded + create + append + setAttributes + listen + call;
            break;
        case PageCallOrder::AttributesReplacedBeforeLoad:
            steps = createWithEarlier + listen + setAttributes + append + loaded + call;
            break;
        case PageCallOrder::AttributesReplacedAfterLoad:
            steps = createWithEarlier + append + loaded + setAttributes + listen + call;
            break;
        }
        return "window.events = []; window.answers = []; window.els = {};\n"
               "function watch(el, names) { names.forEach(function (name) {\n"
               "  el.addEventListener(name, function (e) { events.push([e.target.id, name, e.detail]); });\n"
               "}); return el; }\n"
               // The first event's handler takes itself off and puts the page's listeners on, all
               // while the component fires it (the framework sends those changes as it returns).
               "function watchDuring(el, names) {\n"
               "  var first = function (e) {\n"
               "    events.push([e.target.id, names[0], e.detail]);\n"
               "    el.removeEventListener(names[0], first);\n"
               "    watch(el, names);\n"
               "  };\n"
               "  el.addEventListener(names[0], first);\n"
               "}\n"
               "function make(tag, attributes) {\n"
               "  var made = document.createElement(tag, attributes);\n"
               "  if (attributes && attributes.id) els[attributes.id] = made;\n"
               "  return made;\n"
               "}\n"
               "function answer(kind, value) { answers.push([kind, value === undefined ? null : value]); }\n"
               "function callMethod(el) {\n"
               "  answer('returned', el.call('"
            + scenario.method + "', " + scenario.params
            + ", function (ret, err) { answer('answered', [ret === undefined ? null : ret,\n"
              "      err === undefined ? null : err]); }));\n"
              "}\n"
            + scenario.prelude
            + "\npage.onStart(function () {\n"
              "var body = document.createElement('body', { style: 'width: 375px; height: 600px; "
              "background-color: #ffffff' });\n"
              "els.body = body;\n"
              "var attributes = "
            + scenario.attributes + ";\n" + scenario.host + "\n" + steps + "});\n";
    }

    static std::string demangled(const char* name)
    {
        int status = 0;
        char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
        std::string out = status == 0 && readable ? readable : name;
        std::free(readable);
        return out;
    }

    static std::string rect(const ui::Rect& frame)
    {
        char text[128];
        std::snprintf(text, sizeof text, "(%g, %g, %g, %g)", frame.origin.x, frame.origin.y, frame.size.width,
            frame.size.height);
        return text;
    }

    static std::string describeComponent(QNTComponent& component, int depth)
    {
        std::string line = std::string(2 * depth, ' ') + component.type() + " "
            + base::toJSON(component.attributes()) + " " + rect(component.calculatedFrame()) + "\n";
        for (const auto& child : component.subcomponents())
            line += describeComponent(*child, depth + 1);
        return line;
    }

    static std::string describeView(const ui::View& view, int depth)
    {
        ui::Point origin = view.bounds().origin;
        std::string line = std::string(2 * depth, ' ') + demangled(typeid(view).name()) + " "
            + rect(view.frame()) + (origin.x != 0 || origin.y != 0 ? " at " + rect({ origin, {} }) : "")
            + (view.isHidden() ? " hidden" : "")
            + (view.alpha() != 1 ? " alpha " + std::to_string(view.alpha()) : "") + "\n";
        for (const auto& child : view.subviews())
            line += describeView(*child, depth + 1);
        return line;
    }
};

} // namespace xqtest
