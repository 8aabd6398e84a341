/*
 * Turns controller callbacks into text entries such as "a.viewDidLoad", so a test can compare a
 * whole sequence with one list of strings. The fixture and the controllers it makes append to one
 * shared vector, which keeps the relative order of events from several controllers. A test makes
 * controllers, puts them in the window, drives them, and drains the log between steps.
 * Application, controller and keyboard state is shared by the process, so it is reset both before
 * the window is created and after it is hidden.
 */
#pragma once

// What the view-controller suites share: a fresh application with a shown key window on
// the manual clock, and a controller that writes its life cycle into a log.

#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace xqtest {

using Log = std::vector<std::string>;

class RecordingController : public ui::ViewController {
public:
    RecordingController(std::string name, std::shared_ptr<Log> log)
        : m_name(std::move(name))
        , m_log(std::move(log))
    {
    }
    static std::shared_ptr<RecordingController> make(std::string name, std::shared_ptr<Log> log)
    {
        return std::make_shared<RecordingController>(std::move(name), std::move(log));
    }

    void viewDidLoad() override { add("viewDidLoad"); }
    void viewWillAppear(bool animated) override { add("willAppear", animated); }
    void viewDidAppear(bool animated) override { add("didAppear", animated); }
    void viewWillDisappear(bool animated) override { add("willDisappear", animated); }
    void viewDidDisappear(bool animated) override { add("didDisappear", animated); }
    void willMoveToParentViewController(ui::ViewController* parent) override
    {
        add(parent ? "willMoveTo(parent)" : "willMoveTo(null)");
    }
    void didMoveToParentViewController(ui::ViewController* parent) override
    {
        // The base implementation runs before the entry is added, so anything it logs on the way
        // comes ahead of this entry.
        ui::ViewController::didMoveToParentViewController(parent);
        add(parent ? "didMoveTo(parent)" : "didMoveTo(null)");
    }
    void didReceiveMemoryWarning() override { add("memoryWarning"); }

    bool prefersStatusBarHidden() const override { return hidesStatusBar; }
    ui::StatusBarStyle preferredStatusBarStyle() const override { return statusBarStyle; }
    unsigned supportedInterfaceOrientations() const override { return orientations; }

    // These fields answer the three queries above. Changing one alters the next answer but
    // notifies nobody.
    bool hidesStatusBar = false;
    ui::StatusBarStyle statusBarStyle = ui::StatusBarStyle::Default;
    unsigned orientations = ui::InterfaceOrientationMaskAllButUpsideDown;

private:
    void add(const char* what) { m_log->push_back(m_name + "." + what); }
    void add(const char* what, bool animated)
    {
        // For a controller named "a", an animated willAppear gives "a.willAppear(animated)";
        // without animation the suffix is simply absent.
        m_log->push_back(m_name + "." + what + (animated ? "(animated)" : ""));
    }

    std::string m_name;
    std::shared_ptr<Log> m_log;
};

// A shown key window on a fresh application, the run loop on its manual clock.
class ControllerTest : public testing::Test {
protected:
    ControllerTest()
    {
        ui::Application::shared().resetForTesting();
        ui::ViewController::resetForTesting();
        ui::Keyboard::shared().resetForTesting();
        window = ui::Window::create();
        window->makeKeyAndVisible();
    }
    ~ControllerTest() override
    {
        // Members outlive the destructor body, so callbacks set off by this detaching can still
        // write to the log.
        window->setRootViewController(nullptr);
        window->setHidden(true);
        ui::Keyboard::shared().resetForTesting();
        ui::ViewController::resetForTesting();
        ui::Application::shared().resetForTesting();
    }

    std::shared_ptr<RecordingController> make(const std::string& name)
    {
        return RecordingController::make(name, log);
    }
    // The log since the last call.
    Log take() { return std::exchange(*log, {}); }

    ManualClock clock;
    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::shared_ptr<ui::Window> window;
};

} // namespace xqtest
