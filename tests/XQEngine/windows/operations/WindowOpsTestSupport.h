/*
 * Sets up and takes down the state the window-operation suites run in. The fixture clears the
 * process-wide application, view controller, keyboard and window cache state before and after a
 * test, so that one test's windows cannot turn up in the next. Tests work through `opening`, which
 * shares `manager` with them, so the lock an operation takes can be read directly. Transitions and
 * locks end when a test moves `clock` on.
 */
#pragma once

// What the window-operation suites share: a fresh application with a shown key window on the
// manual clock, a widget read from a config.xml in a temporary folder, and a widget controller
// whose root window is a window container of that widget.

#include "XQEngine/widget/XQWidget.h"
#include "XQEngine/windows/KIVWindowContainer.h"
#include "XQEngine/windows/XQWidgetController.h"
#include "XQEngine/windows/XQWindowCache.h"
#include "XQEngine/windows/XQWindowOpening.h"
#include "XQEngine/windows/XQWindowOperationManager.h"
#include "platform/base/FileUtils.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/ManualClock.h"
#include "tests/support/SandboxScope.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace xqtest {

// A widget folder with config.xml naming `startPage`; `files` are written beside it.
inline std::shared_ptr<XQWidget> makeWidget(const TemporaryDirectory& folder, const std::string& widgetId,
    const std::string& startPage = "index.html",
    const std::vector<std::pair<std::string, std::string>>& files = {})
{
    // The id and page go into the XML unescaped, so pass text that needs no escaping. An empty id
    // is allowed and gives a widget whose widgetId() is empty.
    std::string config = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<widget id=\"" + widgetId
        + "\" version=\"1.0\">\n<content src=\"" + startPage + "\"/>\n</widget>\n";
    base::FileUtils::writeAtomically(folder.file("config.xml"), config);
    // Written whatever `startPage` names, because newWindow() loads index.html.
    base::FileUtils::writeAtomically(folder.file("index.html"), "<html><body>page</body></html>");
    for (const auto& [name, content] : files)
        base::FileUtils::writeAtomically(folder.file(name), content);
    return XQWidget::initWithConfigPath(folder.file("config.xml"));
}

class WindowStackTest : public testing::Test {
protected:
    WindowStackTest()
    {
        ui::Application::shared().resetForTesting();
        ui::ViewController::resetForTesting();
        ui::Keyboard::shared().resetForTesting();
        // The cache is static and holds its windows strongly, so a window left there would be
        // found again by name.
        XQWindowCache::cleanAllCachedWindow();
        widget = makeWidget(folder, "A0000000000081");
        screen = ui::Window::create();
        screen->makeKeyAndVisible();
        navigation = XQWidgetController::create();
        navigation->setWidget(widget);
        // newWindow() hands `widget` and `navigation` to the window, so both must be set by now.
        root = newWindow("root");
        navigation->setViewControllers({ root });
        screen->setRootViewController(navigation);
        root->startLoad();
        clock.drain();
    }
    ~WindowStackTest() override
    {
        XQWindowCache::cleanAllCachedWindow();
        screen->setRootViewController(nullptr);
        screen->setHidden(true);
        ui::Keyboard::shared().resetForTesting();
        ui::ViewController::resetForTesting();
        ui::Application::shared().resetForTesting();
    }

    // The new window is not on the stack: until a test pushes it, the returned pointer is what the
    // test keeps it alive with.
    std::shared_ptr<KIVWindowContainer> newWindow(const std::string& name)
    {
        auto window = KIVWindowContainer::windowContainerWithAttribute(
            base::Value { { "name", name }, { "url", "index.html" } }, widget);
        window->setWgtCtrl(navigation);
        return window;
    }

    // The names of the stack's windows, bottom first.
    std::vector<std::string> stackNames() const
    {
        std::vector<std::string> names;
        for (const auto& controller : navigation->viewControllers()) {
            auto window = std::dynamic_pointer_cast<XQWebViewController>(controller);
            // A controller of another type still takes a place in the list, so a comparison fails
            // instead of passing over it.
            names.push_back(window ? window->ctrlName() : "?");
        }
        return names;
    }
    std::shared_ptr<XQWebViewController> top() const
    {
        return std::dynamic_pointer_cast<XQWebViewController>(navigation->topViewController());
    }

    // Members are destroyed in reverse order, so the sandbox, clock and folder outlast the windows
    // and widget that use them.
    SandboxScope sandbox;
    ManualClock clock;
    TemporaryDirectory folder;
    std::shared_ptr<XQWidget> widget;
    std::shared_ptr<ui::Window> screen;
    std::shared_ptr<XQWidgetController> navigation;
    std::shared_ptr<KIVWindowContainer> root;
    std::shared_ptr<XQWindowOperationManager> manager = std::make_shared<XQWindowOperationManager>();
    // Must stay below `manager`, which initialises it.
    XQWindowOpening opening { manager };
};

} // namespace xqtest
