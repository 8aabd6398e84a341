#pragma once

// What the element suites share: a fresh application with a shown key window on the manual clock
// (its root controller's view stands for a page), and no alert left over from another test.

#include "XQEngine/elements/XQAlertController.h"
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

namespace elementtest {

class ElementTest : public testing::Test {
protected:
    ElementTest()
    {
        ui::Screen::main().resetProfile();
        ui::Application::shared().resetForTesting();
        ui::ViewController::resetForTesting();
        ui::Keyboard::shared().resetForTesting();
        XQAlertController::resetForTesting();
        window = ui::Window::create();
        window->makeKeyAndVisible();
        root = ui::ViewController::create();
        window->setRootViewController(root);
        page = root->view();
        page->setBackgroundColor(ui::Color::white());
    }
    ~ElementTest() override
    {
        XQAlertController::resetForTesting();
        window->setRootViewController(nullptr);
        window->setHidden(true);
        ui::Keyboard::shared().resetForTesting();
        ui::ViewController::resetForTesting();
        ui::Application::shared().resetForTesting();
        ui::Screen::main().resetProfile();
    }

    // A PNG of the screen under the build tree, for a person to look at.
    static std::string renderPath(const std::string& name)
    {
        return std::string(XQ_BINARY_DIR) + "/elements-renders/" + name + ".png";
    }

    xqtest::ManualClock clock;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::View> page;
};

} // namespace elementtest
