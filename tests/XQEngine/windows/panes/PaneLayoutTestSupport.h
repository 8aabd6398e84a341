#pragma once

// What the drawer and slide layout suites share: the engine started on a main widget whose root
// page has its bridge (the kiv suites' page fixture), pages for the panes, kiv calls from a page,
// a finger on the application's window, and the pause that lets a layout's 0.3 s animations end.

#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/windows/KIVWidgetContainer.h"
#include "platform/ui/TouchScript.h"
#include "platform/ui/Window.h"
#include "tests/XQEngine/operations/KIVPageTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace panetest {

class PaneLayoutTest : public kivtest::KIVPageTest {
protected:
    void SetUp() override
    {
        KIVPageTest::SetUp();
        if (IsSkipped())
            return;
        root = startWithBridge();
        ASSERT_TRUE(root);
        container = rootContainer();
        ASSERT_TRUE(container);
        window = m_delegate->window();
        ASSERT_TRUE(window);
        const char* colours[] = { "#fde", "#dfe", "#def" };
        for (int i = 0; i < 3; ++i) {
            std::string name = "page" + std::to_string(i);
            writeBundleFile("widget/" + name + ".html",
                "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + name
                    + "</title></head><body style=\"margin:0;background:" + colours[i] + "\"><h1>" + name
                    + "</h1></body></html>");
        }
    }

    // Runs kiv calls in the page, waits until they have run and lays the window out.
    void call(XQWebView& page, const std::string& script)
    {
        runCalls(page, script);
        window->layoutIfNeeded();
    }
    // A kiv method call with a parameter dictionary, as script text.
    static std::string kivCall(const std::string& method, const base::Value& param = base::Value::object())
    {
        return "kiv." + method + "(" + param.dump() + ")";
    }
    // The window on top of the widget's stack as a T.
    template <class T> std::shared_ptr<T> top() const
    {
        return std::dynamic_pointer_cast<T>(container->topViewController());
    }
    // Waits until the page has loaded and its bridge is ready.
    bool ready(const std::shared_ptr<XQWebView>& page)
    {
        return page && xqtest::waitFor([&] { return page->loadFinished(); }) && waitForBridge(*page);
    }
    // Whether the page's address is the widget page of that name.
    static bool shows(const XQWebView& page, const std::string& name)
    {
        return page.url().value_or("").ends_with("/widget/" + name);
    }
    // Lets the running pane animations finish and lays the window out.
    void settle()
    {
        m_clock.advance(0.4);
        window->layoutIfNeeded();
    }
    ui::TouchScript finger() { return ui::TouchScript(window); }
    // A horizontal drag of `distance` points from `start`, then the finger lifts; the animation
    // that follows is left to settle().
    void dragBy(const ui::Point& start, double distance)
    {
        finger().drag(start, { start.x + distance, start.y }, 0.2, 10);
    }
    double screenWidth() const { return window->bounds().width(); }
    double screenHeight() const { return window->bounds().height(); }

    std::shared_ptr<XQWebView> root;
    std::shared_ptr<KIVWidgetContainer> container;
    std::shared_ptr<ui::Window> window;
};

} // namespace panetest
